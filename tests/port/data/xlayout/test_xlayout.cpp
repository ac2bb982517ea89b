// The runtime on hand-made descriptors, without generated tables.
#include "port/data/om_units.h"
#include "port/data/om_xlayout.h"

#include <gtest/gtest.h>

#include <string.h>

// No unit maps in this test.
const om_funcmap_unit *const om_funcmap_units[1] = {nullptr};
// With a count of 0 the null element above is never a valid unit; it is there because C++ has no
// zero-length arrays.
const uint32_t om_funcmap_unit_count = 0;
const om_data_unit *const om_data_units[1] = {nullptr};
const uint32_t om_data_unit_count = 0;

namespace {

// Counts converter calls; a test resets it before use.
int calls;
// Stands in for both converters of each descriptor here. It writes 4 bytes whatever the type's
// size, so a destination needs only that much room.
void scribble(void *d, const void *, om_xctx *) { calls++; memset(d, 0x55, 4); }

// inner: 4 bytes, then a pointer (retail 8/4, host 16/8)
const om_xspan inner_spans[] = {{0, 0, 4, 4, 1, OM_XSPAN_BYTES, nullptr}, {4, 8, 4, 8, 1, OM_XSPAN_POINTER, nullptr}};
const om_xdesc inner = {"struct inner_s", 8, 4, 16, 8, 0, scribble, scribble, inner_spans, 2};
// outer: 2 bytes, padding, 3 x inner at 4 -> 8, then 4 bytes
const om_xspan outer_spans[] = {{0, 0, 2, 2, 1, OM_XSPAN_BYTES, nullptr},
                                {4, 8, 8, 16, 3, OM_XSPAN_NESTED, &inner},
                                {28, 56, 4, 4, 1, OM_XSPAN_BYTES, nullptr}};
// Retail size is 4 + 3 * 8 + 4 = 32. On the host, 8 + 3 * 16 + 4 = 60 is rounded up to 64 by the
// alignment of 8.
const om_xdesc outer = {"struct outer_s", 32, 4, 64, 8, 0, scribble, scribble, outer_spans, 3};
const om_xdesc plain = {"struct plain_s", 4, 4, 4, 4, OM_XDESC_PLAIN, scribble, scribble, nullptr, 0};
// Neither plain nor described by spans, so only its end offset can be translated.
const om_xdesc nospans = {"struct nospans_s", 4, 4, 8, 8, 0, scribble, scribble, nullptr, 0};

} // namespace

TEST(XLayout, OffsetsThroughNestedArrays)
{
    struct Row {
        const om_xdesc *d;
        uint32_t retail;
        bool ok;
        uint32_t host;
    };
    // Retail 24 is 4 + 2 * 8 + 4, the pointer of element 2, and becomes 8 + 2 * 16 + 8 = 48. An
    // offset equal to the size maps to the host size; one past it fails.
    const Row rows[] = {
        {&outer, 0, true, 0},    {&outer, 1, true, 1},   {&outer, 2, false, 0},  // padding
        {&outer, 4, true, 8},    {&outer, 12, true, 24}, {&outer, 20 + 4, true, 40 + 8},
        {&outer, 20 + 5, false, 0},                         // inside element 2's pointer
        {&outer, 30, true, 58},  {&outer, 32, true, 64}, {&outer, 33, false, 0},
        {&plain, 2, true, 2},    {&nospans, 0, false, 0}, {&nospans, 4, true, 8},
    };
    for (const Row &r : rows) {
        uint32_t out = 0;
        EXPECT_EQ(om_xoff(r.d, r.retail, &out), r.ok) << r.d->name << " " << r.retail;
        if (r.ok) {
            EXPECT_EQ(out, r.host) << r.d->name << " " << r.retail;
        }
    }
    uint32_t back = 0;
    EXPECT_TRUE(om_xoff_host(&outer, 40 + 8, &back));
    EXPECT_EQ(back, 24u);
    EXPECT_FALSE(om_xoff_host(&outer, 40 + 9, &back));
}

TEST(XLayout, ElementDispatch)
{
    om_xctx ctx{};
    // Far smaller than outer's 32 and 64 bytes, which works only because scribble stands in for
    // its converter.
    uint8_t src[8] = {1, 2, 3, 4}, dst[8] = {};
    calls = 0;
    om_x(&ctx, &plain, dst, src, "P"); // plain: a copy, its converters are not called
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(memcmp(dst, src, 4), 0);
    om_xr_elem(&ctx, &outer, dst, src, "O", 2);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ctx.depth, 0);
    // A death test runs its statement in a child process, so the abort does not end this test.
    EXPECT_DEATH(om_x_elem(&ctx, &om_type_void, dst, src, "V", 7), "convert: V\\[7\\]: void cannot be converted \\(opaque\\)");
    // The literal's four bytes are read as the little-endian address 0x10.
    EXPECT_DEATH(x_fnptr(dst, "\x10\0\0\0", &ctx), "no host function for code address 0x00000010");
}

TEST(XLayout, FixedDescriptors)
{
    const om_xdesc *prims[] = {&om_type_u8,  &om_type_s8,  &om_type_u16,  &om_type_s16, &om_type_u32, &om_type_s32,
                               &om_type_u64, &om_type_s64, &om_type_u128, &om_type_f32, &om_type_f64};
    const uint32_t sizes[] = {1, 1, 2, 2, 4, 4, 8, 8, 16, 4, 8};
    for (int i = 0; i < 11; i++) {
        EXPECT_EQ(prims[i]->retail_size, sizes[i]);
        EXPECT_EQ(prims[i]->host_align, sizes[i]);
        EXPECT_EQ(prims[i]->flags, (uint32_t)OM_XDESC_PLAIN);
    }
    EXPECT_EQ(om_type_fnptr.host_size, 8u);
    EXPECT_EQ(om_type_fnptr.spans, &om_fnptr_span);
    EXPECT_EQ(om_type_void.flags, (uint32_t)OM_XDESC_OPAQUE);
    uint32_t zero = 0;
    // Starts non-null, so the null below proves that the converter wrote it.
    void *fn = (void *)1;
    om_xctx ctx{};
    x_fnptr(&fn, &zero, &ctx);
    EXPECT_EQ(fn, nullptr);
    EXPECT_EQ(ctx.code_ptrs, 0u);
}

// Converters generated from a fixture header, run against a recording context.
#include "port/data/om_layouts_gen.h"
#include "port/data/om_units.h"
#include "tests/port/data/layouts/fixture/records.h"

#include <gtest/gtest.h>

#include <random>
#include <setjmp.h>
#include <string>
#include <vector>

namespace {

struct Rec {
    om_xctx ctx{};
    jmp_buf back;
    std::string error;
    std::vector<std::string> calls; // "in path 0x..", "out path"
};

Rec *rec_of(om_xctx *c) { return (Rec *)c->user; }

// Logs the call and returns the console address with 0xAB above its low 32 bits: 0x401230 becomes
// 0xAB00401230. The marker shows that the whole 8-byte host pointer was written and that the value
// came through this callback.
void *ptr_in(om_xctx *c, uint32_t v, const om_xdesc *d, const char *field)
{
    char buf[128];
    snprintf(buf, sizeof buf, "in %s %s 0x%x", field ? field : "-", d ? d->name : "-", v);
    rec_of(c)->calls.push_back(buf);
    return (void *)(uintptr_t)(0xAB00000000ull | v);
}
// Keeps the low 32 bits, which removes the marker that ptr_in added, so a round trip gives the
// first address back.
uint32_t ptr_out(om_xctx *c, const void *p, const om_xdesc *d, const char *field)
{
    char buf[128];
    snprintf(buf, sizeof buf, "out %s %s", field ? field : "-", d ? d->name : "-");
    rec_of(c)->calls.push_back(buf);
    return (uint32_t)(uintptr_t)p;
}
// For fields that hold either an integer or an address. With sign set, 0xFFFFFFFF becomes 64 one
// bits; otherwise the upper half is zero.
uint64_t addr_in(om_xctx *c, uint32_t v, int sign, const char *field)
{
    rec_of(c)->calls.push_back(std::string("addr ") + field + (sign ? " signed" : ""));
    return sign ? (uint64_t)(int64_t)(int32_t)v : v;
}
uint32_t addr_out(om_xctx *c, uint64_t v, const char *field)
{
    rec_of(c)->calls.push_back(std::string("addr out ") + field);
    return (uint32_t)v;
}
// Marks code addresses with 0xCD, so they cannot be mistaken for data pointers. These calls are
// not logged, which keeps them out of the call counts.
om_hostfn code_in(om_xctx *, uint32_t a, const char *) { return (om_hostfn)(uintptr_t)(0xCD00000000ull | a); }
uint32_t code_out(om_xctx *, om_hostfn f, const char *) { return (uint32_t)(uintptr_t)f; }
// Must not return, since the converter cannot go on after a failure. The text is copied into error
// before the jump, because the jump abandons the stack frames of the conversion.
void fatal(om_xctx *c, const char *text)
{
    rec_of(c)->error = text;
    longjmp(rec_of(c)->back, 1);
}

void setup(Rec &r)
{
    r.ctx.ptr_in = ptr_in;
    r.ctx.ptr_out = ptr_out;
    r.ctx.addr_in = addr_in;
    r.ctx.addr_out = addr_out;
    r.ctx.code_in = code_in;
    r.ctx.code_out = code_out;
    r.ctx.fatal = fatal;
    // Lets the callbacks find their Rec again through rec_of.
    r.ctx.user = &r;
}

// Runs one conversion; returns the fatal text, or "" when it finished.
template <typename F> std::string run(Rec &r, F f)
{
    r.error.clear();
    // setjmp returns 0 the first time, so f runs. If fatal jumps back it returns 1, f is skipped
    // and the stored text is returned. The context's depth is not reset here.
    if (setjmp(r.back) == 0)
        f();
    return r.error;
}

// memcpy reads at whatever alignment the byte buffers happen to have.
uint32_t rd32(const uint8_t *p) { uint32_t v; memcpy(&v, p, 4); return v; }
uint64_t rd64(const uint8_t *p) { uint64_t v; memcpy(&v, p, 8); return v; }

} // namespace

TEST(Layouts, GameSoundSpansAndPointers)
{
    // Eight bytes of growth: the pointer at 24 widens from 4 to 8, and 4 bytes of padding bring
    // the host size from 52 to 56.
    EXPECT_EQ(om_type_GameSound.retail_size, 48u);
    EXPECT_EQ(om_type_GameSound.host_size, 56u);
    EXPECT_STREQ(om_type_GameSound.name, "GameSound");
    ASSERT_EQ(om_type_GameSound.span_count, 3u);
    EXPECT_EQ(om_type_GameSound.spans[1].kind, (uint32_t)OM_XSPAN_POINTER);

    Rec r;
    setup(r);
    uint8_t retail[48], host[56], back[48];
    // The values 1 to 48 are distinct and nonzero, so a byte that is moved wrongly or cleared
    // shows up in the comparison.
    for (int i = 0; i < 48; i++)
        retail[i] = (uint8_t)(i + 1);
    memset(retail + 24, 0, 4); // a null path converts without a callback
    // Filled with a nonzero pattern, so zeros found later must have been written by the
    // conversion.
    memset(host, 0xEE, sizeof host);
    ASSERT_EQ(run(r, [&] { om_x_elem(&r.ctx, &om_type_GameSound, host, retail, "S", 0); }), "");
    EXPECT_TRUE(r.calls.empty());
    EXPECT_EQ(rd64(host + 24), 0u);
    EXPECT_EQ(memcmp(host, retail, 24), 0);
    // What follows the pointer moves up by four: retail bytes 28 to 47 land at host 32 to 51.
    EXPECT_EQ(memcmp(host + 32, retail + 28, 20), 0);
    EXPECT_EQ(rd32(host + 52), 0u); // host padding is zero whatever it held

    uint32_t path = 0x00401230;
    memcpy(retail + 24, &path, 4);
    ASSERT_EQ(run(r, [&] { om_x_elem(&r.ctx, &om_type_GameSound, host, retail, "S", 0); }), "");
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(r.calls[0], "in path s8 0x401230");
    EXPECT_EQ(rd64(host + 24), 0xAB00401230ull);
    ASSERT_EQ(run(r, [&] { om_xr_elem(&r.ctx, &om_type_GameSound, back, host, "S", 0); }), "");
    EXPECT_EQ(r.calls.back(), "out path s8");
    // Holds for all 48 bytes because ptr_out cuts 0xAB00401230 back to 0x00401230.
    EXPECT_EQ(memcmp(back, retail, 48), 0);
    r.calls.clear();
    memset(host + 24, 0, 8);
    ASSERT_EQ(run(r, [&] { om_xr_elem(&r.ctx, &om_type_GameSound, back, host, "S", 0); }), "");
    EXPECT_TRUE(r.calls.empty()); // a host null goes back as 0 without ptr_out
    EXPECT_EQ(rd32(back + 24), 0u);
}

TEST(Layouts, PointerArraysShareTheFieldName)
{
    Rec r;
    setup(r);
    // Sized with the host's sizeof for both sides; the retail record is smaller, so it fits as
    // well.
    uint8_t retail[sizeof(bigrec_s)] = {}, host[sizeof(bigrec_s)];
    memset(host, 0xEE, sizeof host);
    for (uint32_t i = 0; i < 12; i++) {
        uint32_t v = i % 3 ? 0x1000 + i : 0; // slots 0, 3, 6, 9 null
        // The names array starts at 576 in the retail record and at 608 in the host one, with
        // slots of 4 and 8 bytes.
        memcpy(retail + 576 + 4 * i, &v, 4);
    }
    ASSERT_EQ(run(r, [&] { om_x(&r.ctx, &om_type_bigrec_s, host, retail, "B"); }), "");
    // Twelve slots less the four nulls.
    ASSERT_EQ(r.calls.size(), 8u);
    // Array elements are reported under the plain field name, with no index.
    for (const std::string &c : r.calls)
        EXPECT_EQ(c.substr(0, 12), "in names s8 ");
    for (uint32_t i = 0; i < 12; i += 3)
        EXPECT_EQ(rd64(host + 608 + 8 * i), 0u);
    EXPECT_EQ(rd64(host + 608 + 8), 0xAB00001001ull);
}

TEST(Layouts, FailureNamesTheFieldPath)
{
    Rec r;
    setup(r);
    // Replaces the recording callbacks with ones that fail. om_xfatal puts the current path in
    // front of the text, which is what this test checks.
    r.ctx.ptr_in = [](om_xctx *c, uint32_t v, const om_xdesc *, const char *field) -> void * {
        om_xfatal(c, field, "no object at 0x%08x", v);
    };
    r.ctx.ptr_out = [](om_xctx *c, const void *, const om_xdesc *, const char *field) -> uint32_t {
        om_xfatal(c, field, "not in the image");
    };
    uint8_t retail[sizeof(room_s)] = {}, host[sizeof(room_s)] = {};
    uint32_t v = 0x1234;
    // The nested lights record begins at 4 in the retail room and at 8 in the host one; pDir1st
    // lies 120 bytes into it.
    memcpy(retail + 4 + 120, &v, 4);
    EXPECT_EQ(run(r, [&] { om_x_elem(&r.ctx, &om_type_room_s, host, retail, "R", 3); }),
              "R[3].lights.pDir1st: no object at 0x00001234");
    void *p = host;
    // pDir1st is still null on the host side and is skipped without a callback, so pDir2nd is the
    // first field to fail.
    memcpy(host + 8 + 128, &p, 8); // pDir2nd
    EXPECT_EQ(run(r, [&] { om_xr_elem(&r.ctx, &om_type_room_s, retail, host, "R", 3); }),
              "R[3].lights.pDir2nd: not in the image");
    // without a fatal callback the text goes to the standard error stream
    r.ctx.fatal = nullptr;
    // Stored again because the reverse conversion wrote into retail, where the null pDir1st went
    // back as 0.
    memcpy(retail + 4 + 120, &v, 4);
    EXPECT_DEATH(om_x_elem(&r.ctx, &om_type_room_s, host, retail, "R", 3),
                 "convert: R\\[3\\]\\.lights\\.pDir1st: no object at 0x00001234");
}

TEST(Layouts, NestedTooDeepNamesTheField)
{
    Rec r;
    setup(r);
    uint8_t retail[sizeof(room_s)] = {}, host[sizeof(room_s)] = {};
    // The path is filled by hand up to its limit, so entering lights is one level too many.
    r.ctx.depth = OM_XPATH_MAX;
    for (int i = 0; i < OM_XPATH_MAX; i++)
        r.ctx.path[i] = {"n", -1};
    // Calls the generated converter directly, as om_x and om_x_elem start a new path and would
    // discard the prepared depth.
    std::string e = run(r, [&] { om_x_room_s(host, retail, &r.ctx); });
    EXPECT_NE(e.find(".lights: nested too deep"), std::string::npos) << e;
    // One free level is enough, since lights is the only nesting this record needs on the way.
    // Setting depth again also undoes what the failed run left behind.
    r.ctx.depth = OM_XPATH_MAX - 1;
    EXPECT_EQ(run(r, [&] { om_x_room_s(host, retail, &r.ctx); }), "");
}

// console -> host -> console gives the input back but for padding and the
// bits of bit-field bytes that belong to no member.
TEST(Layouts, RandomRoundTrips)
{
    struct Case {
        const om_xdesc *desc;
        // Bytes shared by bit-fields and unused bits. For bits_s, byte 3 keeps its low six bits,
        // so 0xFF is expected back as 0x3F.
        std::vector<std::pair<uint32_t, uint8_t>> masked; // retail byte, bits kept
    };
    const Case cases[] = {
        {&om_type_GameSound, {}}, {&om_type_room_s, {}}, {&om_type_bits_s, {{3, 0x3F}}},
        {&om_type_creatcmd_s, {}}, {&om_type_fnrec_s, {}}, {&om_type_bigrec_s, {}},
        {&om_type_deep_s, {}},
    };
    // A fixed seed makes a failure repeat with the same bytes.
    std::mt19937 rng(12345);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.desc->name);
        // the bytes that some span covers
        std::vector<uint8_t> covered(c.desc->retail_size, 0);
        // Walks into nested records that are converted field by field, so their inner padding
        // stays unmarked. A plain nested record is copied whole and counts as covered from end to
        // end. It is a std::function because the lambda calls itself.
        std::function<void(const om_xdesc *, uint32_t)> mark = [&](const om_xdesc *d, uint32_t base) {
            for (uint32_t i = 0; i < d->span_count; i++) {
                const om_xspan &s = d->spans[i];
                for (uint32_t k = 0; k < s.count; k++) {
                    uint32_t at = base + s.retail_off + k * s.retail_elem;
                    if (s.kind == OM_XSPAN_NESTED && !(s.nested->flags & OM_XDESC_PLAIN))
                        mark(s.nested, at);
                    else
                        memset(&covered[at], 1, s.retail_elem);
                }
            }
        };
        mark(c.desc, 0);
        for (int round = 0; round < 50; round++) {
            std::vector<uint8_t> in(c.desc->retail_size), host(c.desc->host_size), out(c.desc->retail_size);
            for (auto &b : in)
                b = (uint8_t)rng();
            Rec r;
            setup(r);
            ASSERT_EQ(run(r, [&] { om_x_elem(&r.ctx, c.desc, host.data(), in.data(), "T", round); }), "");
            ASSERT_EQ(run(r, [&] { om_xr_elem(&r.ctx, c.desc, out.data(), host.data(), "T", round); }), "");
            // Covered bytes must return unchanged, apart from masked bits; padding must come back
            // as zero although the input there was random.
            for (uint32_t i = 0; i < c.desc->retail_size; i++) {
                uint8_t want = covered[i] ? in[i] : 0;
                for (auto &m : c.masked)
                    if (m.first == i)
                        want &= m.second;
                ASSERT_EQ(out[i], want) << "retail byte " << i;
            }
        }
    }
}

TEST(Layouts, OffsetTranslation)
{
    struct Row {
        const om_xdesc *desc;
        uint32_t from;
        bool ok;
        uint32_t to;
    };
    // Offset 26 lies inside the 4-byte pointer at 24 and has no host counterpart, while 28, just
    // behind it, maps to 32. The end offset 48 maps to 56, but 49 is outside. In bigrec_s, slot 5
    // of a pointer array goes from 64 + 20 to 64 + 40.
    const Row rows[] = {
        {&om_type_GameSound, 0, true, 0},     {&om_type_GameSound, 24, true, 24},
        {&om_type_GameSound, 26, false, 0},   {&om_type_GameSound, 28, true, 32},
        {&om_type_GameSound, 48, true, 56},   {&om_type_GameSound, 49, false, 0},
        {&om_type_room_s, 4 + 124, true, 8 + 128},  // lights.pDir2nd through the nested record
        {&om_type_room_s, 4 + 133, false, 0}, // the padding behind lights.flags
        {&om_type_bigrec_s, 64 + 4 * 5, true, 64 + 8 * 5},
        {&om_type_debchannel_u, 3, true, 3},  // plain: the same offset
        {&om_type_kaivec_s, 1, false, 0},
    };
    for (const Row &row : rows) {
        uint32_t out = 0xFFFF;
        EXPECT_EQ(om_xoff(row.desc, row.from, &out), row.ok) << row.desc->name << " " << row.from;
        // A refused offset has no host value to translate back, so the reverse check is made for
        // accepted rows.
        if (row.ok) {
            EXPECT_EQ(out, row.to) << row.desc->name << " " << row.from;
            uint32_t back = 0xFFFF;
            EXPECT_TRUE(om_xoff_host(row.desc, row.to, &back));
            EXPECT_EQ(back, row.from);
        }
    }
}

TEST(Layouts, UnionsAndIntegerOrAddress)
{
    Rec r;
    setup(r);
    // kafx_u: 4 bytes into the low half of the 8-byte host union
    uint8_t fr[4] = {1, 2, 3, 4}, fh[8], fb[4];
    // The pattern shows that the upper half is cleared: the 4 input bytes must read as 0x04030201
    // across all 8.
    memset(fh, 0xEE, 8);
    om_x_kafx_u(fh, fr, &r.ctx);
    EXPECT_EQ(rd64(fh), 0x04030201ull);
    om_xr_kafx_u(fb, fh, &r.ctx);
    EXPECT_EQ(memcmp(fb, fr, 4), 0);
    EXPECT_TRUE(r.calls.empty());
    // variptr_u: its pointer member
    uint32_t v = 0x500;
    om_x_variptr_u(fh, &v, &r.ctx);
    EXPECT_EQ(r.calls.back(), "in voidptr void 0x500");
    // creatcmd_s: every value, zero included, goes to addr_in, sign-extended here
    uint8_t cr[12] = {}, ch[24];
    // Unlike a null pointer, a zero here may be an ordinary integer, so it is not skipped and the
    // callback sees it.
    ASSERT_EQ(run(r, [&] { om_x(&r.ctx, &om_type_creatcmd_s, ch, cr, "C"); }), "");
    EXPECT_EQ(r.calls.back(), "addr i signed");
    memset(cr + 4, 0xFF, 4);
    ASSERT_EQ(run(r, [&] { om_x(&r.ctx, &om_type_creatcmd_s, ch, cr, "C"); }), "");
    EXPECT_EQ(rd64(ch + 8), ~0ull);
    // a plain union converts by a copy even though it has converters
    EXPECT_TRUE(om_type_debchannel_u.flags & OM_XDESC_PLAIN);
    EXPECT_NE(om_type_debchannel_u.to_host, nullptr);
    uint32_t a = 0x11223344, b = 0;
    om_x(&r.ctx, &om_type_debchannel_u, &b, &a, "D");
    EXPECT_EQ(b, a);
    // Finished conversions have to leave the path as they found it, or depth would creep up to the
    // limit.
    EXPECT_EQ(r.ctx.depth, 0);
}

TEST(Layouts, OpaqueAndRootPaths)
{
    Rec r;
    setup(r);
    uint8_t buf[8] = {};
    EXPECT_EQ(run(r, [&] { om_x(&r.ctx, &om_type_void, buf, buf, "V"); }), "V: void cannot be converted (opaque)");
    EXPECT_EQ(run(r, [&] { om_xr(&r.ctx, &om_type_kaivec_s, buf, buf, "K"); }),
              "K: struct kaivec_s cannot be converted (opaque)");

    char text[600];
    // The path is set by hand to test its text alone. Index -1 means no brackets are printed,
    // while 0 is a real index and gives [0].
    r.ctx.depth = 1;
    r.ctx.path[0] = {"R", -1};
    om_xpath(&r.ctx, nullptr, text, sizeof text);
    EXPECT_STREQ(text, "R");
    r.ctx.path[0] = {"R", 0};
    om_xpath(&r.ctx, "x", text, sizeof text);
    EXPECT_STREQ(text, "R[0].x");
    // a path of 509 characters keeps ": " and as much message as fits; 510 drops it
    std::string n509(509, 'a'), n510(510, 'a');
    r.ctx.path[0] = {n509.c_str(), -1};
    std::string e = run(r, [&] { om_xfatal(&r.ctx, nullptr, "message"); });
    EXPECT_EQ(e, n509 + ": ");
    r.ctx.path[0] = {n510.c_str(), -1};
    e = run(r, [&] { om_xfatal(&r.ctx, nullptr, "message"); });
    EXPECT_EQ(e, n510);
}

TEST(Layouts, HooksRefuseBothWays)
{
    Rec r;
    setup(r);
    // eduimenu_s: every span first, even with all pointers null, then titlebuf
    uint8_t mr[sizeof(eduimenu_s)] = {}, mh[sizeof(eduimenu_s)] = {};
    EXPECT_TRUE(om_type_eduimenu_s.flags & OM_XDESC_HOOKED);
    EXPECT_EQ(run(r, [&] { om_x(&r.ctx, &om_type_eduimenu_s, mh, mr, "M"); }),
              "M.titlebuf: editor-only, not in the retail data image");
    EXPECT_EQ(run(r, [&] { om_xr(&r.ctx, &om_type_eduimenu_s, mr, mh, "M"); }),
              "M.titlebuf: editor-only, not in the retail data image");

    // eduiitem_s: next and prev are converted, then the first union stops it
    uint8_t ir[sizeof(eduiitem_s)] = {}, ih[sizeof(eduiitem_s)] = {};
    // Nonzero, so next and prev both reach ptr_in; null pointers would be skipped and the count
    // below would be 0.
    uint32_t p = 0x700;
    memcpy(ir, &p, 4);
    memcpy(ir + 4, &p, 4);
    EXPECT_EQ(run(r, [&] { om_x(&r.ctx, &om_type_eduiitem_s, ih, ir, "I"); }),
              "I.data: editor-only, not in the retail data image");
    EXPECT_EQ(r.calls.size(), 2u);
    r.calls.clear();
    // The host record already holds the two pointers converted before the refusal, which is why
    // the way back also makes two calls.
    EXPECT_EQ(run(r, [&] { om_xr(&r.ctx, &om_type_eduiitem_s, ir, ih, "I"); }),
              "I.data: editor-only, not in the retail data image");
    EXPECT_EQ(r.calls.size(), 2u);

    // kadathdr_s: its pointers go to the context before the directory refuses
    uint8_t dr[sizeof(kadathdr_s)] = {}, dh[sizeof(kadathdr_s)] = {};
    // Two pointer fields are set in the retail header, and the count of 2 shows that both were
    // handled before the refusal.
    memcpy(dr + 8, &p, 4);
    memcpy(dr + 16, &p, 4);
    r.calls.clear();
    EXPECT_EQ(run(r, [&] { om_x(&r.ctx, &om_type_kadathdr_s, dh, dr, "H"); }),
              "H.data: a .DAT directory, built when its archive opens");
    EXPECT_EQ(r.calls.size(), 2u);
    r.calls.clear();
    EXPECT_EQ(run(r, [&] { om_xr(&r.ctx, &om_type_kadathdr_s, dr, dh, "H"); }),
              "H.data: a .DAT directory, built when its archive opens");
    EXPECT_EQ(r.calls.size(), 2u);

    // kaanimcurve2_u: the whole union, with no pointer callback
    uint8_t cr[4] = {1, 0, 0, 0}, ch[8] = {};
    r.calls.clear();
    EXPECT_EQ(run(r, [&] { om_x(&r.ctx, &om_type_kaanimcurve2_u, ch, cr, "K"); }),
              "K: needs its curve flags (the .cut loader converts it)");
    EXPECT_EQ(run(r, [&] { om_xr(&r.ctx, &om_type_kaanimcurve2_u, cr, ch, "K"); }),
              "K: needs its curve flags (the .cut loader converts it)");
    EXPECT_TRUE(r.calls.empty());
}

// Code pointers with no unit maps: code_in and code_out decide.
TEST(Layouts, CodePointersThroughTheContext)
{
    Rec r;
    setup(r);
    uint8_t fr[32] = {}, fh[64] = {};
    uint32_t a = 0x00100040;
    // The function pointer is at 4 in the retail record and at 8 in the host one.
    memcpy(fr + 4, &a, 4);
    ASSERT_EQ(run(r, [&] { om_x(&r.ctx, &om_type_fnrec_s, fh, fr, "F"); }), "");
    EXPECT_EQ(rd64(fh + 8), 0xCD00100040ull);
    // With no callback to fall back on, an address that no unit map knows is a fatal error naming
    // the field.
    r.ctx.code_in = nullptr;
    EXPECT_EQ(run(r, [&] { om_x(&r.ctx, &om_type_fnrec_s, fh, fr, "F"); }),
              "F.func: no host function for code address 0x00100040");
    r.ctx.code_out = nullptr;
    uint64_t fn = 0xCD00100040ull; // a function no unit map holds
    // Written afresh, so the way back starts from a known function value whatever the failed
    // conversion left there.
    memcpy(fh + 8, &fn, 8);
    EXPECT_EQ(run(r, [&] { om_xr(&r.ctx, &om_type_fnrec_s, fr, fh, "F"); }),
              "F.func: no PS2 address for a host function");
}

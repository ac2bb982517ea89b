// Unit maps generated from fixture units, a fixture port list and a fixture
// address table.
#include "port/data/om_units.h"
#include "port/host/om_stubs.h"

#include <gtest/gtest.h>

#include <string>

int KaFileOpen(const char *path);
int KaFileRead(int fd);
#include "game/bug.h"
float edcamGetDist(void);
double om_fixture_cos(double x) { return x; }

TEST(Units, TablesInAddressOrder)
{
    ASSERT_EQ(om_funcmap_unit_count, 4u);
    const char *want[] = {"kacore/kafile", "edtools/edcam", "game/bug", "sdk/newlib/libm/math/s_cos"};
    for (uint32_t i = 0; i < om_funcmap_unit_count; i++)
        EXPECT_STREQ(om_funcmap_units[i]->name, want[i]);
    const om_funcmap_unit *k = om_funcmap_units[0];
    ASSERT_EQ(k->count, 4u);
    EXPECT_STREQ(k->entries[3].name, "ReadHeader"); // the unit's suffix is not part of the name
    EXPECT_EQ(k->entries[2].status, (uint32_t)OM_FN_PORT);
    EXPECT_EQ(k->entries[2].host, (om_hostfn)&KaFileRead); // the port function, not the console body
}

TEST(Units, FindByRetailAddress)
{
    struct Row {
        uint32_t addr;
        const char *name; // null: not found
        uint32_t status;
    };
    const Row rows[] = {
        {0x00100000, "KaFileOpen", OM_FN_UNIT},
        {0x00100004, nullptr, 0}, // inside a function, not its entry
        {0x000fffff, nullptr, 0}, // below every unit
        {0x00000000, nullptr, 0},
        {0x001000c4, nullptr, 0}, // beyond the unit's last entry
        {0x00180000, "edcamGetDist", OM_FN_STUB},
        {0x00200100, "BugEdit", OM_FN_STUB},
        {0x00300000, "cos", OM_FN_PORT},
        {0x00300004, nullptr, 0}, // above every unit
        {0xffffffff, nullptr, 0},
    };
    for (const Row &r : rows) {
        const om_funcmap_entry *e = om_funcmap_find(r.addr);
        if (!r.name) {
            EXPECT_EQ(e, nullptr) << std::hex << r.addr;
            continue;
        }
        ASSERT_NE(e, nullptr) << std::hex << r.addr;
        EXPECT_STREQ(e->name, r.name);
        EXPECT_EQ(e->status, r.status);
        EXPECT_EQ(e->retail_addr, r.addr);
    }
    EXPECT_EQ(om_funcmap_find(0x00300000)->host, (om_hostfn)&om_fixture_cos);
}

TEST(Units, FindByHostFunction)
{
    const om_funcmap_entry *e = om_funcmap_find_host((om_hostfn)&BugUpdate);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->retail_addr, 0x00200000u);
    e = om_funcmap_find_host((om_hostfn)&edcamGetDist);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->status, (uint32_t)OM_FN_STUB);
    EXPECT_EQ(om_funcmap_find_host((om_hostfn)&om_fixture_cos)->retail_addr, 0x00300000u);
    // a stub whose unit header gives it C linkage
    e = om_funcmap_find_host((om_hostfn)&BugEdit);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->retail_addr, 0x00200100u);
    EXPECT_EQ(om_funcmap_find_host(nullptr), nullptr);
}

TEST(Units, CodePointersCountStubs)
{
    om_xctx ctx{};
    uint32_t words[3] = {0x00100000, 0x00180000, 0};
    om_hostfn fns[3];
    for (int i = 0; i < 3; i++)
        x_fnptr(&fns[i], &words[i], &ctx);
    EXPECT_EQ(fns[0], (om_hostfn)&KaFileOpen);
    EXPECT_EQ(fns[1], (om_hostfn)&edcamGetDist);
    EXPECT_EQ(fns[2], nullptr); // 0 needs no lookup
    EXPECT_EQ(ctx.code_ptrs, 2u);
    EXPECT_EQ(ctx.stub_ptrs, 1u);
    uint32_t back = 1;
    xr_fnptr(&back, &fns[1], &ctx);
    EXPECT_EQ(back, 0x00180000u);
    uint32_t odd = 0x00100004;
    EXPECT_DEATH(x_fnptr(&fns[0], &odd, &ctx), "convert: : no host function for code address 0x00100004");
}

TEST(Units, DataMaps)
{
    ASSERT_EQ(om_data_unit_count, 2u);
    const om_data_unit *k = om_data_units[0];
    EXPECT_STREQ(k->name, "kacore/kafile");
    ASSERT_EQ(k->count, 4u);
    const om_data_object &count = k->objects[0], &buf = k->objects[1], &vec = k->objects[2],
                         &cache = k->objects[3];
    EXPECT_STREQ(count.name, "KaFileCount");
    EXPECT_EQ(count.retail_addr, 0x00400000u);
    EXPECT_EQ(count.flags, (uint32_t)OM_DATA_RAW);
    EXPECT_EQ(count.desc, &om_type_s32);
    EXPECT_EQ(*(int *)count.host, 3);
    EXPECT_EQ(buf.count, 64u);
    EXPECT_EQ(buf.host_size, 64u);
    EXPECT_EQ(buf.desc, &om_type_u8);
    // a global the table does not list has no retail counterpart yet
    EXPECT_STREQ(vec.name, "KaFileVec");
    EXPECT_EQ(vec.retail_size, 0u);
    EXPECT_EQ(vec.flags, 0u);
    ASSERT_NE(vec.desc, nullptr);
    EXPECT_STREQ(vec.desc->name, "struct kavec_s *");
    EXPECT_EQ(vec.desc->spans[0].kind, (uint32_t)OM_XSPAN_POINTER);
    // a record only its unit defines: the object is the unit's own array
    EXPECT_STREQ(cache.name, "KaFileCache");
    EXPECT_EQ(cache.count, 2u);
    EXPECT_EQ(cache.host_size, 32u);
    EXPECT_EQ(cache.desc, nullptr);
    const om_data_object &fnt = om_data_units[1]->objects[0];
    EXPECT_STREQ(fnt.name, "ariel16_fnt");
    EXPECT_EQ(fnt.flags, (uint32_t)(OM_DATA_RAW | OM_DATA_FROM_EXE));
}

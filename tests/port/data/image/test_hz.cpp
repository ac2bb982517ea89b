// The 60 Hz value patches over the rows the release's table is known to hold.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#define OM_TEST_SERVICES_DATA
#include "tests/support/om_test_services.h"
#include "om_image_fixture.h"
#include "port/data/om_image.h"
#include "port/host/om_hz.h"

extern int32_t ImgCount;
extern node_s ImgNode;

namespace {

// The data image's fields come from the data layer itself.
const bool wired = [] {
    om_test_services_doubles();
    om_test_services_real_data();
    return true;
}();

const om_hz_row_s rows[] = {
    {"TarkoAnim_GLIDER+0x6", 0x55C106, 2, 0x1905, 0x1E06, 0, 0},
    {"CMD_CLAM+0x58", 0x5C1D28, 1, 0x47, 0x11, 0, 0},
    {"CMD_BAT+0x7c", 0x5C466C, 2, 0x1000, 0x0CCC, 0, 0},
    {"TarkoMoveInfo+0x0", 0x5F2660, OM_HZ_FLOAT, 0, 0, 0x3BF5C28F, 0x3BCCCCCE},
    {"TarkoMoveInfo+0x2c", 0x5F268C, 4, 0x000A0005, 0x000C0006, 0, 0},
    {"TarkoMoveInfo+0x36", 0x5F2696, 1, 16, 20, 0, 0},
    {"menu_language_wait+0x0", 0x630C40, 1, 25, 30, 0, 0},
    {"GRAVITY+0x0", 0x632990, OM_HZ_FLOAT, 0, 0, 0xBBEBEDFB, 0xBBA3D70B},
    {"TERMINALVELOCITY+0x0", 0x632994, OM_HZ_FLOAT, 0, 0, 0x3E75C28F, 0x3E4CCCCE},
    {"TUBWAIT+0x0", 0x6329FC, OM_HZ_FLOAT, 0, 0, 0x41400000, 0x41700000},
    {"plr_tub_tiltlock+0x0", 0x632A0C, 1, 10, 12, 0, 0},
};
const uint32_t nrows = sizeof rows / sizeof rows[0];

// A stand-in for the data image: console addresses 0x55C100 onwards.
const uint32_t base = 0x55C100;
std::vector<uint8_t> memory(0x632A20 - base, 0xEE);

void *lookup(uint32_t addr, const om_hz_row_s *)
{
    return addr >= base && addr - base < memory.size() ? &memory[addr - base] : nullptr;
}

void put(const om_hz_row_s &r, uint32_t v)
{
    uint32_t n = r.width == OM_HZ_FLOAT ? 4 : r.width;
    for (uint32_t k = 0; k < n; k++)
        memory[r.addr - base + k] = (uint8_t)(v >> (8 * k));
}

uint32_t get(const om_hz_row_s &r)
{
    uint32_t n = r.width == OM_HZ_FLOAT ? 4 : r.width, v = 0;
    for (uint32_t k = 0; k < n; k++)
        v |= (uint32_t)memory[r.addr - base + k] << (8 * k);
    return v;
}

} // namespace

TEST(Hz, RateAndScanline)
{
    EXPECT_EQ(om_hz, 50);
    EXPECT_TRUE(om_demos());
    EXPECT_EQ(om_hz_set(59), 50);
    EXPECT_EQ(om_hz_line_ns(), 64000);
    EXPECT_EQ(om_hz_set(60), 60);
    EXPECT_EQ(om_hz, 60);
    EXPECT_EQ(om_hz_line_ns(), 63556);
    EXPECT_FALSE(om_demos());
    om_hz_set(50);
}

TEST(Hz, PatchesRetailValuesOnceAndLeavesTheRest)
{
    for (const om_hz_row_s &r : rows)
        put(r, r.width == OM_HZ_FLOAT ? r.float50 : r.int50);
    EXPECT_EQ(memory[0x55C106 - base], 5);
    EXPECT_EQ(memory[0x55C107 - base], 25);
    std::vector<uint8_t> untouched = memory;
    EXPECT_EQ(om_hz_apply(rows, nrows, lookup), 0);
    EXPECT_EQ(memory[0x55C106 - base], 6);
    EXPECT_EQ(memory[0x55C107 - base], 30);
    EXPECT_EQ(memory[0x55C108 - base], 0xEE) << "only the row's width is written";
    for (const om_hz_row_s &r : rows)
        EXPECT_EQ(get(r), r.width == OM_HZ_FLOAT ? r.float60 : r.int60) << r.label;
    // Every byte outside the rows is as it was.
    for (size_t i = 0; i < memory.size(); i++) {
        bool in_row = false;
        for (const om_hz_row_s &r : rows)
            in_row |= i >= r.addr - base && i < r.addr - base + (r.width == OM_HZ_FLOAT ? 4 : r.width);
        if (!in_row) {
            ASSERT_EQ(memory[i], untouched[i]) << i;
        }
    }
    // A second apply finds no retail value and changes nothing.
    std::vector<uint8_t> once = memory;
    EXPECT_EQ(om_hz_apply(rows, nrows, lookup), (int)nrows);
    EXPECT_EQ(memory, once);
}

TEST(Hz, RowsWithoutRetailValueOrHostBytesStay)
{
    for (const om_hz_row_s &r : rows)
        put(r, r.width == OM_HZ_FLOAT ? r.float50 : r.int50);
    put(rows[2], 0x1001); // not retail's
    om_hz_row_s nowhere = {"nowhere+0x0", 0x100, 1, 1, 2, 0, 0};
    std::vector<om_hz_row_s> all(rows, rows + nrows);
    all.push_back(nowhere);
    EXPECT_EQ(om_hz_apply(all.data(), (uint32_t)all.size(), lookup), 2);
    EXPECT_EQ(get(rows[2]), 0x1001u);
    EXPECT_EQ(get(rows[1]), 0x11u);
}

// Over the data image, a row is patched only where its bytes are one run of
// host bytes in one object: never the low half of a host pointer whose
// retail word happens to hold the 50 Hz value, nor bytes past an object.
TEST(Hz, ImageRowsPatchOnlyWholeHostFields)
{
    std::vector<uint8_t> elf = fx_elf(false);
    om_image_stats_s st;
    char err[512];
    ASSERT_TRUE(om_image_load(fx_tables(), elf.data(), elf.size(), &st, err, sizeof err)) << err;
    // ImgMirror's last two bytes and the two after it, as the mirror holds them.
    uint32_t across = 0;
    memcpy(&across, om_image_host(FX_MIRROR + 2), 4);
    const om_hz_row_s image_rows[] = {
        {"ImgCount+0x0", FX_COUNT, 4, 7, 8, 0, 0},
        {"ImgNode+0x4", FX_NODE + 4, 4, 0, 1, 0, 0},
        {"ImgMirror+0x2", FX_MIRROR + 2, 4, across, across + 1, 0, 0},
        {"ImgMirror+0x0", FX_MIRROR, 2, 0x3344, 0x3355, 0, 0},
    };
    node_s *next = ImgNode.next;
    EXPECT_EQ(om_hz_apply(image_rows, 4, om_hz_image_lookup), 2);
    EXPECT_EQ(ImgCount, 8);
    EXPECT_EQ(ImgNode.next, next) << "half of a host pointer is never written";
    uint32_t after = 0;
    memcpy(&after, om_image_host(FX_MIRROR + 2), 4);
    EXPECT_EQ(after, across) << "a row that runs past its object stays";
    EXPECT_EQ(*(uint16_t *)om_image_host(FX_MIRROR), 0x3355);
    ImgCount = 7;
    om_image_free();
}

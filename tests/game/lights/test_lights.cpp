// The level lights: the light file read within its own buffer, the rolling
// search of the nearest lights, their blend by distance, and the default
// lights' turn.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "game/chase.h"
#include "game/lights.h"
#include "game/main.h"
#include "kamath/katrig.h"
#include "kamath/kavec.h"
#include "port/host/om_stubs.h"
#include "tests/support/om_console_float.h"
#include "tests/support/om_test_memfile.h"
#include "tests/support/om_test_services.h"

namespace {

// ------------------------------------------------------------ light files

struct light_row_s {
    int32_t type;
    kavec_s pos;
    float radius;
    uint8_t r, g, b;
    kavec_s dir;
    int32_t scope, brightness;
};

void put_i32(std::vector<uint8_t> &v, int32_t x)
{
    for (int i = 0; i < 4; i++)
        v.push_back((uint8_t)((uint32_t)x >> (8 * i)));
}
void put_f32(std::vector<uint8_t> &v, float f)
{
    int32_t x;
    memcpy(&x, &f, 4);
    put_i32(v, x);
}
void put_vec(std::vector<uint8_t> &v, kavec_s a)
{
    put_f32(v, a.x);
    put_f32(v, a.y);
    put_f32(v, a.z);
}

// The file's layout: a header of four counts, then per light its type,
// position, a spare vector, radius, colour bytes, a spare vector, the
// direction of directional and point lights only, scope and brightness.
std::vector<uint8_t> light_file(int32_t count, const std::vector<light_row_s> &rows)
{
    std::vector<uint8_t> v;
    put_i32(v, count);
    put_i32(v, 11);
    put_i32(v, 22);
    put_i32(v, 33);
    for (const light_row_s &l : rows) {
        put_i32(v, l.type);
        put_vec(v, l.pos);
        put_vec(v, {-1, -2, -3});
        put_f32(v, l.radius);
        v.push_back(l.r);
        v.push_back(l.g);
        v.push_back(l.b);
        put_vec(v, {-4, -5, -6});
        if (l.type == 1 || l.type == 2)
            put_vec(v, l.dir);
        put_i32(v, l.scope);
        put_i32(v, l.brightness);
    }
    return v;
}

light_row_s numbered(int i, int type)
{
    return {type, {(float)i, 2.0f * (float)i, -(float)i}, 10.0f + (float)i, (uint8_t)i, (uint8_t)(i + 1),
            (uint8_t)(i + 2), {0.0f, (float)i, 1.0f}, 0x100 + i % 5, 0x200 + 6 + i % 2};
}

std::vector<light_row_s> numbered_rows(int n, int type_cycle)
{
    std::vector<light_row_s> rows;
    for (int i = 0; i < n; i++)
        rows.push_back(numbered(i, type_cycle < 0 ? i % 5 : type_cycle));
    return rows;
}

class LightFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        om_test_services_doubles();
        omtest::memdisc_install("lev.lgt");
        om_stub_set_continue(true);
        strcpy(LevelFileName, "levels\\l\\lev");
    }
    void load(const std::vector<uint8_t> *bytes)
    {
        omtest::memdisc.present = bytes != nullptr;
        if (bytes)
            omtest::memdisc.bytes = *bytes;
        LIGHTCOUNT = 77;
        LoadLights();
    }
};

TEST_F(LightFile, LoadsWholeRecordsWithinItsOwnBufferAndAtMost256)
{
    std::vector<uint8_t> tail_cut = light_file(3, numbered_rows(3, 1));
    tail_cut.resize(tail_cut.size() - 5);
    std::vector<uint8_t> header_cut = light_file(2, {});
    header_cut.resize(10);
    struct row_s {
        const char *what;
        std::vector<uint8_t> bytes;
        bool present;
        int count;  // LIGHTCOUNT afterwards
        int loaded; // rows filled
    } rows[] = {
        {"missing", {}, false, 0, 0},
        {"empty", {}, true, 0, 0},
        {"cut in the header", header_cut, true, 0, 0},
        {"three of every type", light_file(3, numbered_rows(3, -1)), true, 3, 3},
        {"all five types, 55 or 67 bytes each", light_file(10, numbered_rows(10, -1)), true, 10, 10},
        {"count 300", light_file(300, numbered_rows(300, 0)), true, 256, 256},
        // 300 aimed lights: longer than the buffer; its head still holds 256.
        {"count 300, longer than the buffer", light_file(300, numbered_rows(300, 2)), true, 256, 256},
        {"count -5", light_file(-5, numbered_rows(2, 0)), true, -5, 0},
        {"count 0", light_file(0, numbered_rows(2, 0)), true, 0, 0},
        {"the last record cut short", tail_cut, true, 2, 2},
        {"a count the file does not hold", light_file(9, numbered_rows(4, 3)), true, 4, 4},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        // What lies in the chase table must stay, whatever the file holds.
        memset(Chase, 0x5A, sizeof Chase);
        for (lights_s &l : Lights)
            l.type = 99;
        load(r.present ? &r.bytes : nullptr);
        EXPECT_EQ(LIGHTCOUNT, r.count);
        for (int i = 0; i < r.loaded; i++) {
            SCOPED_TRACE(i);
            const lights_s &l = Lights[i];
            light_row_s want = numbered(i, l.type);
            ASSERT_GE(l.type, 0);
            EXPECT_EQ(l.pos.x, want.pos.x);
            EXPECT_EQ(l.pos.y, want.pos.y);
            EXPECT_EQ(l.pos.z, want.pos.z);
            EXPECT_EQ(l.radius, want.radius);
            EXPECT_EQ(l.rgb[0], want.r);
            EXPECT_EQ(l.rgb[2], want.b);
            EXPECT_EQ(l.spare2.z, -6.0f);
            if (l.type == 1 || l.type == 2)
                EXPECT_EQ(l.dir.y, want.dir.y);
            EXPECT_EQ(l.scope, (uint8_t)want.scope) << "the low byte of the 32-bit field";
            ASSERT_EQ(l.brightness, (uint8_t)want.brightness);
        }
        for (int i = r.loaded; i < LIGHTS_LOADED; i++)
            ASSERT_EQ(Lights[i].type, LIGHT_FREE) << i;
        EXPECT_EQ(Lights[LIGHTS_LOADED].type, 99) << "rows past 256 are not the file's";
        const uint8_t *c = (const uint8_t *)Chase;
        for (size_t i = 0; i < sizeof Chase; i++)
            ASSERT_EQ(c[i], 0x5A) << "chase table byte " << i;
    }
    std::vector<uint8_t> three = light_file(3, numbered_rows(3, 1));
    load(&three);
    EXPECT_EQ(AMBIENTCOUNT, 11);
    EXPECT_EQ(DIRECTCOUNT, 22);
    EXPECT_EQ(POINTCOUNT, 33);
}

// ------------------------------------------------------ search and blend

class NearestLights : public ::testing::Test {
protected:
    om_test::ConsoleMode console;
    Nearest_Light_s nl;
    kavec_s at = {0, 0, 0};
    void SetUp() override
    {
        for (lights_s &l : Lights)
            memset(&l, 0, sizeof l);
        LIGHTCOUNT = 0;
    }
    lights_s &add(int type, kavec_s pos, float radius, uint8_t r, uint8_t g, uint8_t b, int brightness = 7,
                  int scope = 0, kavec_s dir = {0, 0, 1})
    {
        lights_s &l = Lights[LIGHTCOUNT++];
        l.type = type;
        l.pos = pos;
        l.radius = radius;
        l.rgb[0] = r;
        l.rgb[1] = g;
        l.rgb[2] = b;
        l.brightness = (uint8_t)brightness;
        l.scope = (uint8_t)scope;
        l.dir = dir;
        return l;
    }
    void reset()
    {
        memset(&nl, 0xEE, sizeof nl);
        ResetLights(&nl);
        nl.cursor = 0;
    }
};

TEST_F(NearestLights, FortyLightsAreAllSeenAfterThreeLimitedSearches)
{
    // The nearest three are the table's last, which only the third frame
    // reaches (16 + 16 + 8 lights; that frame then wraps to the first 8).
    for (int i = 0; i < 40; i++)
        add(1, {100.0f - 2.0f * (float)i, 0, 0}, 1000.0f, 10, 10, 10);
    reset();
    const int cursor_after[] = {16, 32, 8, 24};
    const int nearest_after[] = {15, 31, 39, 39};
    for (int frame = 0; frame < 4; frame++) {
        SCOPED_TRACE(frame);
        ASSERT_EQ(FindNearestLights(&at, &nl, 1), 1);
        EXPECT_EQ(nl.cursor, cursor_after[frame]);
        EXPECT_EQ(nl.pDir1st->index, nearest_after[frame]);
        EXPECT_EQ(nl.pDir2nd->index, nearest_after[frame] - 1);
        EXPECT_EQ(nl.pDir3rd->index, nearest_after[frame] - 2);
    }
    reset();
    FindNearestLights(&at, &nl, 0);
    EXPECT_EQ(nl.pDir1st->index, 39) << "a full search sees them all at once";
    EXPECT_EQ(nl.cursor, 40);
}

TEST_F(NearestLights, ReachIsFullAtTheLightAndNoneAtItsRadius)
{
    struct row_s {
        const char *what;
        float dist, radius;
        float want; // share of the colour 255 / 255
    } rows[] = {
        {"at the light", 0.0f, 8.0f, 1.0f},
        {"half way", 4.0f, 8.0f, 0.5f},
        {"at the radius", 8.0f, 8.0f, 0.0f},
        {"past the radius", 8.5f, 8.0f, 0.0f},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        LIGHTCOUNT = 0;
        add(1, {r.dist, 0, 0}, r.radius, 255, 255, 255);
        reset();
        GetLights(&at, &nl, 1);
        EXPECT_EQ(nl.pDir1st->index, 0);
        EXPECT_FLOAT_EQ(nl.pDir1st->col.x, r.want);
        EXPECT_EQ(nl.pDir2nd->col.x, 0.0f) << "empty slots without a global light stay dark";
    }
}

TEST_F(NearestLights, PointLightsShineFromTheirPositionDirectionalOnesAlongTheirField)
{
    add(2, {0, 3, 4}, 100.0f, 255, 0, 0);
    add(1, {0, 0, 20}, 100.0f, 0, 255, 0, 6, 0, {1, 0, 0});
    reset();
    GetLights(&at, &nl, 1);
    ASSERT_EQ(nl.pDir1st->index, 0);
    EXPECT_FLOAT_EQ(nl.pDir1st->dir.y, 0.6f);
    EXPECT_FLOAT_EQ(nl.pDir1st->dir.z, 0.8f);
    ASSERT_EQ(nl.pDir2nd->index, 1);
    EXPECT_EQ(nl.pDir2nd->dir.x, 1.0f);
    EXPECT_FLOAT_EQ(nl.pDir2nd->col.y, 2.0f * 0.8f) << "brightness 6 doubles the colour";
}

TEST_F(NearestLights, ANegativeLightDarkensToBlackAtItsPositionAndNotAtItsRadius)
{
    struct row_s {
        const char *what;
        float dist;
        float want; // share left of the ambient and slot colours
    } rows[] = {
        {"at the negative light", 0.0f, 0.0f},
        {"half way", 5.0f, 0.5f},
        {"at its radius", 10.0f, 1.0f},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        LIGHTCOUNT = 0;
        add(0, {0, 0, 0}, 1000.0f, 255, 255, 255);
        add(1, {0, 0, 1}, 1000.0f, 255, 255, 255);
        add(3, {r.dist, 0, 0}, 10.0f, 0, 0, 0);
        reset();
        GetLights(&at, &nl, 1);
        EXPECT_EQ(nl.neg_index, 2);
        EXPECT_NEAR(nl.amb_col.x, r.want, 1e-5f);
        EXPECT_NEAR(nl.pDir1st->col.x, r.want * 0.999f, 1e-5f);
    }
}

TEST_F(NearestLights, GlobalLightsAreNeverTakenAsNearestAndFillEmptySlotsAtAThird)
{
    add(1, {0, 0, 1}, 100.0f, 200, 100, 50, 7, 4, {0, 1, 0});
    add(0, {0, 0, 1}, 100.0f, 30, 60, 90, 7, 4);
    reset();
    EXPECT_EQ(nl.glb_dir_index, 0);
    EXPECT_EQ(nl.glb_amb_index, 1);
    GetLights(&at, &nl, 1);
    EXPECT_EQ(nl.amb_index, -1) << "the global ambient light is not the nearest one";
    EXPECT_FLOAT_EQ(nl.amb_col.y, 60.0f / 255.0f);
    const pdir_s *slots[] = {nl.pDir1st, nl.pDir2nd, nl.pDir3rd};
    for (const pdir_s *s : slots) {
        EXPECT_EQ(s->index, -1) << "the global directional light is not put in a slot";
        EXPECT_NEAR(s->col.x, 200.0f * 0.33f / 255.0f, 1e-6f);
        EXPECT_NEAR(s->col.z, 50.0f * 0.33f / 255.0f, 1e-6f);
        EXPECT_EQ(s->dir.y, 1.0f);
    }
}

TEST_F(NearestLights, LightsAtTheSameDistanceKeepTheOrderTheyWereFound)
{
    add(1, {5, 0, 0}, 100.0f, 1, 0, 0);
    add(1, {-5, 0, 0}, 100.0f, 2, 0, 0);
    add(1, {0, 5, 0}, 100.0f, 3, 0, 0);
    reset();
    for (int frame = 0; frame < 3; frame++) {
        SCOPED_TRACE(frame);
        FindNearestLights(&at, &nl, 1);
        EXPECT_EQ(nl.pDir1st->index, 0);
        EXPECT_EQ(nl.pDir2nd->index, 1);
        EXPECT_EQ(nl.pDir3rd->index, 2);
    }
}

TEST_F(NearestLights, NoLightsLeaveTheRecordAlone)
{
    reset();
    nl.amb_col = {0.25f, 0.5f, 0.75f};
    LIGHTCOUNT = 0;
    EXPECT_EQ(FindNearestLights(&at, &nl, 1), 0);
    LIGHTCOUNT = -5;
    EXPECT_EQ(FindNearestLights(&at, &nl, 1), 1) << "a negative count examines nothing";
    EXPECT_EQ(nl.cursor, 0);
    FindLightProportion(&at, &nl);
    EXPECT_EQ(nl.amb_col.y, 0.5f);
}

TEST(RotateDirectionalLight, TurnsTheBaseDirectionAboutXThenAboutY)
{
    KaTrigInit();
    const float h = 0.70710678f;
    struct row_s {
        int x, y;
        kavec_s want;
    } rows[] = {
        {0, 0, {0, 0, 1}},
        {-0x2000, 0, {0, h, h}},           // tilted an eighth of a turn up
        {0, 0x4000, {1, 0, 0}},            // swung a quarter turn round
        {-0x2000, 0x4000, {h, h, 0}},      // the tilt is swung with it
        {0x4000, 0x4000, {0, -1, 0}},      // X first: straight down stays down
        {0x4000 + 0x10000, -0x4000 - 0x20000, {0, -1, 0}}, // only the low 16 bits count
        {-0x2000, 0x8000, {0, h, -h}},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(testing::Message() << "x " << r.x << " y " << r.y);
        kavec_s d = {9, 9, 9};
        RotateDirectionalLight(&d, r.x, r.y);
        EXPECT_NEAR(d.x, r.want.x, 1e-6f);
        EXPECT_NEAR(d.y, r.want.y, 1e-6f);
        EXPECT_NEAR(d.z, r.want.z, 1e-6f);
    }
    EXPECT_EQ(ZVec.x, 0.0f);
    EXPECT_EQ(ZVec.y, 0.0f);
    EXPECT_EQ(ZVec.z, 1.0f) << "the base direction is left as it was";
}

} // namespace

// The level lights: the light file read within its own buffer, the rolling
// search of the nearest lights, their blend by distance, and the default
// lights' turn.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "game/chase.h"
#include "game/creature.h"
#include "game/cut.h"
#include "game/game.h"
#include "game/lights.h"
#include "game/main.h"
#include "kamath/katrig.h"
#include "kamath/kavec.h"
#include "port/host/om_hz.h"
#include "port/host/om_stubs.h"
#include "port/render/front/om_draw.h"
#include "tests/support/om_console_float.h"
#include "tests/support/om_test_memfile.h"
#include "tests/support/om_test_services.h"

namespace {

// ------------------------------------------------------------ light files

struct light_row_s {
    // Types 1 and 2 are the ones that carry dir in the file. In the searches below, type 0 ends up
    // as the ambient light, 1 and 2 as directional slots and 3 as the negative light.
    int32_t type;
    kavec_s pos;
    float radius;
    uint8_t r, g, b;
    kavec_s dir;
    // Both are written as 32-bit fields, but the loaded row keeps only their low byte, so 0x103
    // comes back as 3.
    int32_t scope, brightness;
};

// Emits the low byte first by shifting, so the result does not depend on the host's byte order: -5
// becomes FB FF FF FF. The unsigned cast keeps the shift well defined for negative counts.
void put_i32(std::vector<uint8_t> &v, int32_t x)
{
    for (int i = 0; i < 4; i++)
        v.push_back((uint8_t)((uint32_t)x >> (8 * i)));
}
void put_f32(std::vector<uint8_t> &v, float f)
{
    // The float's bit pattern is copied, not its value converted, so the reader gets back exactly
    // the same float.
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
    // The count is passed separately from the rows so that a file can claim more, fewer or
    // negative lights than it holds. The other three numbers are distinct markers that the loader
    // puts in AMBIENTCOUNT, DIRECTCOUNT and POINTCOUNT.
    put_i32(v, count);
    put_i32(v, 11);
    put_i32(v, 22);
    put_i32(v, 33);
    for (const light_row_s &l : rows) {
        put_i32(v, l.type);
        put_vec(v, l.pos);
        // The spare vectors hold values no other field uses, so a reader that slips by one field
        // shows up in the comparisons.
        put_vec(v, {-1, -2, -3});
        put_f32(v, l.radius);
        v.push_back(l.r);
        v.push_back(l.g);
        v.push_back(l.b);
        put_vec(v, {-4, -5, -6});
        // The record length depends on the type: 55 bytes without the direction, 67 with it. A
        // reader must therefore walk the records in order and cannot jump to the n-th by
        // multiplying.
        if (l.type == 1 || l.type == 2)
            put_vec(v, l.dir);
        put_i32(v, l.scope);
        put_i32(v, l.brightness);
    }
    return v;
}

// Derives every field from the index, so a loaded row can be checked without keeping the source.
// Row 3 has position 3, 6, -3, radius 13, colour 3, 4, 5, scope 0x103 and brightness 0x207. The
// high bits of the last two are there to be dropped on loading. Colours wrap past 255, as row 299
// does.
light_row_s numbered(int i, int type)
{
    return {type, {(float)i, 2.0f * (float)i, -(float)i}, 10.0f + (float)i, (uint8_t)i, (uint8_t)(i + 1),
            (uint8_t)(i + 2), {0.0f, (float)i, 1.0f}, 0x100 + i % 5, 0x200 + 6 + i % 2};
}

// A negative type_cycle runs through types 0 to 4 in turn, which mixes both record lengths in one
// file. Otherwise all rows get that one type.
std::vector<light_row_s> numbered_rows(int n, int type_cycle)
{
    std::vector<light_row_s> rows;
    for (int i = 0; i < n; i++)
        rows.push_back(numbered(i, type_cycle < 0 ? i % 5 : type_cycle));
    return rows;
}

// Serves the light file from memory instead of a disc. The installed name, lev.lgt, has to agree
// with the last part of LevelFileName set in SetUp, so change the two together.
class LightFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        om_test_services_doubles();
        omtest::memdisc_install("lev.lgt");
        om_stub_set_continue(true);
        strcpy(LevelFileName, "levels\\l\\lev");
    }
    // A null pointer means the file is absent, which differs from a present file of zero bytes.
    void load(const std::vector<uint8_t> *bytes)
    {
        omtest::memdisc.present = bytes != nullptr;
        if (bytes)
            omtest::memdisc.bytes = *bytes;
        // Starts from a count no case expects, so a final 0 proves that LoadLights wrote it even
        // when there was no file.
        LIGHTCOUNT = 77;
        LoadLights();
    }
};

TEST_F(LightFile, LoadsWholeRecordsWithinItsOwnBufferAndAtMost256)
{
    // Five bytes off the end remove the third record's brightness and the top byte of its scope.
    // The first two records stay whole, so the expected count is 2.
    std::vector<uint8_t> tail_cut = light_file(3, numbered_rows(3, 1));
    tail_cut.resize(tail_cut.size() - 5);
    // Ten of the header's sixteen bytes remain. The count of 2 is still readable in them, yet a
    // header that is not whole must give no lights.
    std::vector<uint8_t> header_cut = light_file(2, {});
    header_cut.resize(10);
    struct row_s {
        const char *what;
        std::vector<uint8_t> bytes;
        bool present;
        // Kept apart from loaded because a negative count is stored as it stands, -5, while no row
        // is filled. Code that loops up to LIGHTCOUNT then simply does nothing.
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
        // Marks each row of the table, including those past LIGHTS_LOADED, so that rows the loader
        // filled, freed or left alone can be told apart afterwards.
        for (lights_s &l : Lights)
            l.type = 99;
        load(r.present ? &r.bytes : nullptr);
        EXPECT_EQ(LIGHTCOUNT, r.count);
        for (int i = 0; i < r.loaded; i++) {
            SCOPED_TRACE(i);
            const lights_s &l = Lights[i];
            // The wanted row is rebuilt from the index. The type is taken from the loaded row
            // because the cases use different type cycles.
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
        // Rows without a record must be marked free, also when the file is missing, or lights of
        // an earlier level would linger in the table.
        for (int i = r.loaded; i < LIGHTS_LOADED; i++)
            ASSERT_EQ(Lights[i].type, LIGHT_FREE) << i;
        EXPECT_EQ(Lights[LIGHTS_LOADED].type, 99) << "rows past 256 are not the file's";
        const uint8_t *c = (const uint8_t *)Chase;
        for (size_t i = 0; i < sizeof Chase; i++)
            ASSERT_EQ(c[i], 0x5A) << "chase table byte " << i;
    }
    // Uses the marker counts from the header: 11, 22 and 33 must reach their own globals in file
    // order.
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
        // The table is global, so rows from another test, global ones among them, are wiped before
        // each case.
        for (lights_s &l : Lights)
            memset(&l, 0, sizeof l);
        LIGHTCOUNT = 0;
    }
    // Appends at LIGHTCOUNT, so a light's index is the order in which it was added; the tests rely
    // on that when they check indices. Brightness 7 is the plain colour scale and 6 the doubled
    // one. Scope 4 makes a light global.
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
        // Filled with junk first, so that anything the search reads without ResetLights having set
        // it gives a wrong result rather than a lucky zero. Call this after adding the lights,
        // because ResetLights is also what picks out the global ones.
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
    // Each limited search examines 16 lights and wraps at the end of the table: 32 + 16 = 48, less
    // the 40 lights, leaves the cursor at 8.
    const int cursor_after[] = {16, 32, 8, 24};
    // Light i stands at distance 100 - 2i, so the highest index seen so far is the nearest. The
    // fourth frame examines only 8 to 23 and must still keep 39 from the frame before.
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
    // With the last argument 0 the search runs over the whole table, and the cursor stops at the
    // count instead of wrapping to 0.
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
        // Makes add reuse row 0, so each case has exactly one light.
        LIGHTCOUNT = 0;
        add(1, {r.dist, 0, 0}, r.radius, 255, 255, 255);
        reset();
        GetLights(&at, &nl, 1);
        // A light past its radius still takes the slot. It is the colour that drops to zero,
        // through the share 1 - distance / radius: 4 of 8 gives 0.5, and 8.5 of 8 is held at 0.
        EXPECT_EQ(nl.pDir1st->index, 0);
        EXPECT_FLOAT_EQ(nl.pDir1st->col.x, r.want);
        EXPECT_EQ(nl.pDir2nd->col.x, 0.0f) << "empty slots without a global light stay dark";
    }
}

TEST_F(NearestLights, PointLightsShineFromTheirPositionDirectionalOnesAlongTheirField)
{
    // At distance 5 the unit vector towards the lamp is 0, 0.6, 0.8. Its own direction field is 0,
    // 0, 1, so using that by mistake would fail. The second light, 20 away with radius 100, has a
    // share of 0.8.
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
        // The factor is distance / radius, the reverse of an ordinary light's share, so 5 of 10
        // halves both the ambient and the slot colours. The 0.999 below is the directional light's
        // own share, being 1 away with radius 1000.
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
    // Both global lights stand closer than their radius, so an ordinary search would have picked
    // them. They are kept out of the nearest lights and serve only as fill: a third for each empty
    // slot, but the full colour for the ambient.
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

// The colour scales as the unit holds them, made at start-up in the default
// rounding mode.
const float k_sf = 1.0f / 255.0f;
const float k_sf2 = 2.0f / 255.0f;

// Brightness 6 is the one value with the doubled scale; all others use 1 / 255.
float scale_of(int brightness) { return brightness == 6 ? k_sf2 : k_sf; }

// A share as the console's double-precision steps give it: each step
// rounded to nearest in 53 bits, then the nearest float.
float double_path(float d, float radius, bool share)
{
    mpfr_t t, x;
    mpfr_inits2(53, t, x, (mpfr_ptr)0);
    // The share is 1 - d * (1 / radius), with the reciprocal rounded before the multiplication.
    // Dividing d by radius directly could differ in the last bit, and the tests compare bits. The
    // other branch, used for negative lights, is a plain division.
    if (share) {
        mpfr_set_flt(x, radius, MPFR_RNDN);
        mpfr_ui_div(t, 1, x, MPFR_RNDN);
        mpfr_set_flt(x, d, MPFR_RNDN);
        mpfr_mul(t, t, x, MPFR_RNDN);
        mpfr_ui_sub(t, 1, t, MPFR_RNDN);
    } else {
        mpfr_set_flt(t, d, MPFR_RNDN);
        mpfr_set_flt(x, radius, MPFR_RNDN);
        mpfr_div(t, t, x, MPFR_RNDN);
    }
    // Narrowed to float once, at the end; narrowing between the steps would lose the difference
    // these tests look for.
    float f = mpfr_get_flt(t, MPFR_RNDN);
    mpfr_clears(t, x, (mpfr_ptr)0);
    return f;
}

// Takes 1 - p from the share after it was narrowed to float, not from the double before it, so the
// two shares need not add up to exactly 1.
float rest_of(float p)
{
    mpfr_t t;
    mpfr_init2(t, 53);
    mpfr_set_flt(t, p, MPFR_RNDN);
    mpfr_ui_sub(t, 1, t, MPFR_RNDN);
    float f = mpfr_get_flt(t, MPFR_RNDN);
    mpfr_clear(t);
    return f;
}

TEST_F(NearestLights, TheBlendTakesItsSharesInDoublesAndMixesInTheGlobalLightsStepByStep)
{
    // Radii and distances whose shares differ between single and double
    // steps; each colour then mixes in the game's own float mode.
    struct row_s {
        float radius, x;
        int bright, global_bright;
    } rows[] = {
        {7.3f, 2.9f, 7, 7},
        {7.3f, 5.1f, 6, 7},
        {13.7f, 0.77f, 7, 6},
        {3.3f, 3.1f, 6, 6},
        {9.1f, 6.7f, 7, 7},
    };
    const uint8_t lamp[3] = {201, 77, 13}, glb_dir[3] = {150, 91, 233};
    const uint8_t room[3] = {99, 140, 211}, glb_amb[3] = {61, 59, 173};
    for (const row_s &r : rows) {
        SCOPED_TRACE(testing::Message() << "radius " << r.radius << " at " << r.x);
        om_test::Rz rz;
        LIGHTCOUNT = 0;
        const kavec_s lamp_at = {r.x, 0.3f, 0.0f}, room_at = {r.x * 0.5f, 0.0f, 1.1f};
        // The order fixes the indices asserted below: the lamp is 0, the global directional light
        // 1, the room light 2 and the global ambient 3.
        add(1, lamp_at, r.radius, lamp[0], lamp[1], lamp[2], r.bright);
        add(1, {0, 0, 0}, 100.0f, glb_dir[0], glb_dir[1], glb_dir[2], r.global_bright, 4, {0, 1, 0});
        add(0, room_at, r.radius, room[0], room[1], room[2], r.bright);
        add(0, {0, 0, 0}, 100.0f, glb_amb[0], glb_amb[1], glb_amb[2], r.global_bright, 4);
        reset();
        GetLights(&at, &nl, 1);
        ASSERT_EQ(nl.pDir1st->index, 0);
        ASSERT_EQ(nl.amb_index, 2);

        auto mixed = [&](const kavec_s &pos, uint8_t own, uint8_t glb) {
            float p = double_path(KaVecDist(&at, &pos, nullptr), r.radius, true);
            // The rest is taken before either share is doubled; with p = 0.6 it is 0.4, whereas
            // doubling first would give -0.2. When mixed with a global light, a near light of
            // brightness 6 is doubled twice, in its colour scale and in its share, while the
            // global one is doubled only in its share.
            float q = rest_of(p);
            if (r.global_bright == 6)
                q *= 2.0f;
            if (r.bright == 6)
                p *= 2.0f;
            float c = rz.mul((float)own, scale_of(r.bright));
            return rz.add(rz.mul(c, p), rz.mul(rz.mul((float)glb, k_sf), q));
        };
        const float lamp_col[3] = {nl.pDir1st->col.x, nl.pDir1st->col.y, nl.pDir1st->col.z};
        const float room_col[3] = {nl.amb_col.x, nl.amb_col.y, nl.amb_col.z};
        for (int k = 0; k < 3; k++) {
            SCOPED_TRACE(k);
            // Compared bit by bit, since a float tolerance of a few units in the last place would
            // hide a step done in the wrong precision or order.
            EXPECT_EQ(om_test::bits(lamp_col[k]), om_test::bits(mixed(lamp_at, lamp[k], glb_dir[k]))) << "the lamp";
            EXPECT_EQ(om_test::bits(room_col[k]), om_test::bits(mixed(room_at, room[k], glb_amb[k]))) << "the room";
            // An empty slot: the global light's bytes, a third of them, then
            // its scale.
            const float empty = rz.mul(rz.mul((float)glb_dir[k], 0.33f), scale_of(r.global_bright));
            const float second[3] = {nl.pDir2nd->col.x, nl.pDir2nd->col.y, nl.pDir2nd->col.z};
            EXPECT_EQ(om_test::bits(second[k]), om_test::bits(empty)) << "an empty slot";
        }
    }
}

TEST_F(NearestLights, ANegativeLightScalesTheGlobalAmbientByItsShareInDoubles)
{
    const float radius = 7.3f;
    const float dists[] = {0.9f, 2.9f, 5.1f, 6.7f};
    for (float x : dists) {
        SCOPED_TRACE(x);
        om_test::Rz rz;
        LIGHTCOUNT = 0;
        add(1, {0, 0, 1}, 1000.0f, 201, 77, 13);
        // There is no near ambient light here, so the ambient starts as the full global colour,
        // and the negative light's factor is the only thing that scales it.
        add(0, {0, 0, 0}, 100.0f, 17, 31, 173, 7, 4);
        add(3, {x, 0, 0}, radius, 0, 0, 0);
        reset();
        GetLights(&at, &nl, 1);
        ASSERT_EQ(nl.neg_index, 2);
        // For example, 2.9 away with radius 7.3 leaves about 0.397 of the colour.
        const float f = double_path(KaVecDist(&at, &Lights[2].pos, nullptr), radius, false);
        EXPECT_EQ(om_test::bits(nl.amb_col.x), om_test::bits(rz.mul(rz.mul(17.0f, k_sf), f)));
        EXPECT_EQ(om_test::bits(nl.amb_col.y), om_test::bits(rz.mul(rz.mul(31.0f, k_sf), f)));
        EXPECT_EQ(om_test::bits(nl.amb_col.z), om_test::bits(rz.mul(rz.mul(173.0f, k_sf), f)));
    }
}

TEST_F(NearestLights, LightsAtTheSameDistanceKeepTheOrderTheyWereFound)
{
    add(1, {5, 0, 0}, 100.0f, 1, 0, 0);
    add(1, {-5, 0, 0}, 100.0f, 2, 0, 0);
    add(1, {0, 5, 0}, 100.0f, 3, 0, 0);
    reset();
    // The later frames meet the same three lights again, all 5 away. Neither the tie nor the
    // repeated sighting may reorder the slots or put one light in two of them.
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
    // Set by hand after the reset, so that any write to the ambient colour would show.
    nl.amb_col = {0.25f, 0.5f, 0.75f};
    LIGHTCOUNT = 0;
    EXPECT_EQ(FindNearestLights(&at, &nl, 1), 0);
    LIGHTCOUNT = -5;
    // The return value tells the two cases apart: 0 for an empty table, 1 for a negative count,
    // although no light is examined in either.
    EXPECT_EQ(FindNearestLights(&at, &nl, 1), 1) << "a negative count examines nothing";
    EXPECT_EQ(nl.cursor, 0);
    FindLightProportion(&at, &nl);
    EXPECT_EQ(nl.amb_col.y, 0.5f);
}

// Allows a small error because the turned directions come from trigonometry and are not exact.
void expect_vec(const kavec_s &got, kavec_s want, const char *what)
{
    EXPECT_NEAR(got.x, want.x, 1e-6f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-6f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-6f) << what;
}

TEST(LevelLights, TheFrameTakesTheCutsceneTitleCreditsOrGameplaySet)
{
    KaTrigInit();
    // There is no fixture to restore these globals, so they are put back at the end. The checks in
    // between are all EXPECT, which carry on after a failure; an ASSERT in this body would skip
    // the restoring.
    const int saved_mode = GameMode, saved_cut = gamecut, saved_movie = cutmovie, saved_level = Level;
    const uint32_t saved_frame = GameTimer.frame;
    const int saved_hz = om_hz;
    struct row_s {
        const char *what;
        // The rate and the frame belong together: frame 25 at 50 Hz and frame 30 at 60 Hz are both
        // half a second in, so they must give the same lights.
        int mode, cut, movie, level, hz;
        uint32_t frame;
        kavec_s dir0, col0, col2, ambient;
    } rows[] = {
        // A quarter of the cutscene lights' period: a quarter turn about X,
        // then about Y.
        {"a cutscene at 50 Hz", 1, 3, -1, 5, 50, 25, {0, -1, 0}, {1, 0, 2}, {0.5f, 0, 0.75f}, {0.45f, 0.25f, 0.45f}},
        {"a cutscene at 60 Hz", 1, 3, -1, 5, 60, 30, {0, -1, 0}, {1, 0, 2}, {0.5f, 0, 0.75f}, {0.45f, 0.25f, 0.45f}},
        {"cutscene 6 keeps the gameplay set", 1, 6, -1, 5, 50, 25, {0.7f, -0.7f, 0}, {0.7f, 0.7f, 0.7f},
         {0.7f, 0.7f, 0.7f}, {0.7f, 0.7f, 0.7f}},
        {"the title movie", 0, 0, 0, 5, 50, 0, {0, 0, 1}, {0.5f, 0.5f, 0.5f}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}},
        {"the credits", 0, 0, -1, 43, 50, 0, {0, 0, 1}, {0, 0, 0}, {0, 0, 1}, {0.25f, 0.25f, 0.25f}},
        {"gameplay", 0, 0, -1, 5, 50, 0, {0.7f, -0.7f, 0}, {0.7f, 0.7f, 0.7f}, {0.7f, 0.7f, 0.7f}, {0.7f, 0.7f, 0.7f}},
    };
    memset(creditsang, 0, sizeof creditsang);
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        GameMode = r.mode;
        gamecut = r.cut;
        cutmovie = r.movie;
        Level = r.level;
        om_hz = r.hz;
        GameTimer.frame = r.frame;
        // Cleared for each row, so a set that is not written cannot pass on the values of the row
        // before.
        memset(&om_lights, 0, sizeof om_lights);
        SetLevelLights();
        expect_vec(om_lights.dir[0], r.dir0, "first direction");
        expect_vec(om_lights.colour[0], r.col0, "first colour");
        expect_vec(om_lights.colour[2], r.col2, "third colour");
        expect_vec(om_lights.ambient, r.ambient, "ambient");
    }
    // One credits row ran from zeroed angles, so a single step of 256 is expected and the other
    // rows must add nothing.
    EXPECT_EQ(creditsang[0], 256) << "the credits' angles step each frame";
    GameMode = saved_mode;
    gamecut = saved_cut;
    cutmovie = saved_movie;
    Level = saved_level;
    GameTimer.frame = saved_frame;
    om_hz = saved_hz;
}

TEST(CreatureLights, ADyingCreatureFadesItsLightsOutOverItsDieTimer)
{
    const int saved_use = USELIGHTS, saved_creatures = LIGHTCREATURES;
    creature_s *c = new creature_s();
    Nearest_Light_s &nl = c->lights;
    // With no lights in the table, ResetLights finds no global ones, and the blend is just the
    // colours set by hand below.
    LIGHTCOUNT = 0;
    ResetLights(&nl);
    nl.amb_col = {0.4f, 0.4f, 0.4f};
    nl.slot[0].col = {0.8f, 0.2f, 0.2f};
    struct row_s {
        const char *what;
        // Death 17 is the one that fades, by 1 - elapsed / duration: a quarter in, 0.4 becomes 0.3
        // and 0.8 becomes 0.6. An unlit creature has no blend of its own, so the gameplay set's
        // 0.7 is faded instead, to 0.35 half way.
        int lit, dead;
        float elapsed;
        bool set;
        float ambient, first_red;
    } rows[] = {
        {"alive, its own blend", 1, 0, 0.25f, true, 0.4f, 0.8f},
        {"a quarter into the fade", 1, 17, 0.25f, true, 0.3f, 0.6f},
        {"the fade over", 1, 17, 1.0f, true, 0.0f, 0.0f},
        {"another death does not fade", 1, 5, 0.25f, true, 0.4f, 0.8f},
        {"unlit, dying: the gameplay set, faded", 0, 17, 0.5f, true, 0.35f, 0.35f},
        {"unlit, alive: nothing set", 0, 0, 0.5f, false, 0, 0},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        USELIGHTS = 1;
        LIGHTCREATURES = r.lit;
        c->obj.dead = (uint8_t)r.dead;
        c->obj.dietime = r.elapsed;
        c->obj.dieduration = 1.0f;
        memset(&om_lights, 0, sizeof om_lights);
        // A negative colour that none of the cases produces, so finding it untouched proves that
        // nothing was set.
        om_lights.ambient.x = -1.0f;
        SetCreatureLights(c);
        if (!r.set) {
            EXPECT_EQ(om_lights.ambient.x, -1.0f);
            continue;
        }
        EXPECT_FLOAT_EQ(om_lights.ambient.x, r.ambient);
        EXPECT_FLOAT_EQ(om_lights.colour[0].x, r.first_red);
    }
    USELIGHTS = saved_use;
    LIGHTCREATURES = saved_creatures;
    delete c;
}

TEST(RotateDirectionalLight, TurnsTheBaseDirectionAboutXThenAboutY)
{
    KaTrigInit();
    const float h = 0.70710678f;
    struct row_s {
        // Angles are 16-bit fractions of a turn: 0x10000 is a full turn, 0x4000 a quarter and
        // 0x2000 an eighth.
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
        // Filled with values that must vanish, since the result comes from the base direction and
        // not from what the vector held.
        kavec_s d = {9, 9, 9};
        RotateDirectionalLight(&d, r.x, r.y);
        // The order of the turns shows in the row with a quarter turn on both axes. X first takes
        // 0, 0, 1 to 0, -1, 0, which the Y turn leaves alone; Y first would end at 1, 0, 0.
        EXPECT_NEAR(d.x, r.want.x, 1e-6f);
        EXPECT_NEAR(d.y, r.want.y, 1e-6f);
        EXPECT_NEAR(d.z, r.want.z, 1e-6f);
    }
    // ZVec is shared by each call, so turning it in place would make every later light start from
    // an already turned direction.
    EXPECT_EQ(ZVec.x, 0.0f);
    EXPECT_EQ(ZVec.y, 0.0f);
    EXPECT_EQ(ZVec.z, 1.0f) << "the base direction is left as it was";
}

} // namespace

// Rope bridges made and run tick by tick: the sag under a body against a
// numpy working of the rule (bridge_ref.py), the planks' tilt and the
// fixed ends, the limits on sections and bridges, a body landing on a
// plank of a fixture level and carried down as the bridge gives, and the
// ropes drawn as tubes between the post tops.
#include "gamelib/kabridge.h"

#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>

#include <sstream>
#include <string>
#include <vector>

#include "ka3d/kacamera.h"
#include "ka3d/kagscn.h"
#include "kamath/katrig.h"
#include "port/host/om_decomp.h"
#include "port/host/om_log.h"
#include "tests/gamelib/debris/debris_fixture.h"
#include "tests/gamelib/terrain/terrain_fixture.h"
#include "tests/support/om_console_float.h"

namespace {

std::vector<std::string> g_log;
void keep_log(void *, int category, int priority, const char *message)
{
    if ((category == OM_LOG_GAME && priority == SDL_LOG_PRIORITY_WARN) ||
        (category == OM_LOG_DECOMP && priority == SDL_LOG_PRIORITY_DEBUG))
        g_log.push_back(message);
}

struct Params {
    kavec_s a = {0, 5, 0}, b = {6, 5, 0};
    float width = 1.2f;
    int16_t angle = 0;
    float tension = 0.12f, damping = 0.1f, gravity = -0.01f, weight = 4.0f;
    int sections = 7;
    float post_offset = 0.6f, post_height = 0.5f;
    uint8_t post_step = 3;
    int32_t colour = (int32_t)0x80003058;
};

bridge_s *make(const Params &p, kainstance_s **planks = nullptr, kainstance_s *post = nullptr)
{
    bridge_s *br = KaBridgeCreate(planks, post, &p.a, &p.b, p.width, p.angle, p.tension, p.damping, p.gravity,
                                  p.weight, p.sections, p.post_offset, p.post_height, p.post_step, p.colour);
    if (br)
        br->drawn = 1;
    return br;
}

// One tick with the body's weight acting (it stands on a plank) or none.
void tick(bridge_s *br, const kavec_s *body)
{
    if (body)
        br->sway = KABRIDGE_SWAY;
    kavec_s away = {0, -1000, 0};
    KaBridgeUpdate(body ? const_cast<kavec_s *>(body) : &away);
    br->drawn = 1;
}

void camera_at_origin(void)
{
    global_camera.mtx = kamtx_s{};
    for (int k = 0; k < 16; k += 5)
        global_camera.mtx.m[k] = 1.0f;
    global_camera.farclip = 10000.0f;
}

class Bridge : public ::testing::Test {
protected:
    void SetUp() override
    {
        static bool trig;
        if (!trig) {
            KaTrigInit();
            trig = true;
        }
        noterraininit();
        camera_at_origin();
        KaBridgeRegisterBaseScene(nullptr);
        KaBridgeInit();
        KaBridgeOn(0);
        g_log.clear();
        SDL_SetLogOutputFunction(keep_log, nullptr);
        SDL_SetLogPriority(OM_LOG_GAME, SDL_LOG_PRIORITY_WARN);
        SDL_SetLogPriority(OM_LOG_DECOMP, SDL_LOG_PRIORITY_DEBUG);
    }
};

std::string json_vec(const kavec_s &v)
{
    std::ostringstream o;
    o.precision(9);
    o << "[" << v.x << ", " << v.y << ", " << v.z << "]";
    return o.str();
}

// The numpy heights of every case, in order.
std::vector<std::vector<float>> reference(const std::string &cases)
{
    std::string script = std::string(OM_SOURCE_DIR) + "/tests/gamelib/kabridge/bridge_ref.py";
    std::string in = ::testing::TempDir() + "bridge_cases.json", out = ::testing::TempDir() + "bridge_heights.json";
    FILE *f = fopen(in.c_str(), "w");
    fwrite(cases.data(), 1, cases.size(), f);
    fclose(f);
    EXPECT_EQ(system(("/usr/bin/python3 '" + script + "' < '" + in + "' > '" + out + "'").c_str()), 0);
    std::string text = terfix::slurp(out);
    std::vector<std::vector<float>> all;
    std::vector<float> cur;
    std::string num;
    int depth = 0;
    for (char c : text) {
        if (c == '[') {
            depth++;
            cur.clear();
        } else if (c == ',' || c == ']') {
            if (!num.empty())
                cur.push_back(strtof(num.c_str(), nullptr));
            num.clear();
            if (c == ']' && depth-- == 2)
                all.push_back(cur);
        } else if (c != ' ') {
            num += c;
        }
    }
    return all;
}

} // namespace

TEST_F(Bridge, ABodySagsTheBridgeByTheRule)
{
    struct Case {
        const char *what;
        int sections;
        bool body;
        kavec_s at;
        int ticks;
    };
    const Case cases[] = {
        {"no body: the bridge settles under its own weight", 7, false, {}, 60},
        {"on a section's middle", 7, true, {3, 5, 0}, 60},
        {"between two sections", 7, true, {2.5f, 5, 0}, 60},
        {"off to the plus side", 7, true, {3.7f, 5, 0.6f}, 60},
        {"off to the minus side, farther out", 7, true, {1.2f, 5, -2.0f}, 40},
        {"on the first plank: the fixed end takes the weight", 7, true, {0.2f, 5, 0}, 30},
        {"past the far end", 7, true, {9, 5, 0}, 60},
        {"a long bridge, one tick", 17, true, {4.1f, 5, 0.1f}, 1},
        {"a long bridge", 17, true, {4.1f, 5, 0.1f}, 90},
        {"three sections", 3, true, {2.9f, 5, 0}, 50},
    };
    Params p;
    std::string json = "[";
    std::vector<std::vector<float>> got;
    for (const Case &c : cases) {
        KaBridgeInit();
        p.sections = c.sections;
        bridge_s *br = make(p);
        ASSERT_TRUE(br);
        for (int t = 0; t < c.ticks; t++)
            tick(br, c.body ? &c.at : nullptr);
        std::vector<float> h;
        for (int i = 0; i < c.sections; i++)
            h.push_back(br->mtx[i].m[13]);
        got.push_back(h);
        std::ostringstream o;
        o.precision(9);
        o << (json.size() > 1 ? ", " : "") << "{\"a\": " << json_vec(p.a) << ", \"b\": " << json_vec(p.b)
          << ", \"width\": " << p.width << ", \"tension\": " << p.tension << ", \"damping\": " << p.damping
          << ", \"gravity\": " << p.gravity << ", \"weight\": " << p.weight << ", \"sections\": " << c.sections
          << ", \"ticks\": " << c.ticks << ", \"body\": " << (c.body ? json_vec(c.at) : "null") << "}";
        json += o.str();
    }
    json += "]";
    std::vector<std::vector<float>> want = reference(json);
    ASSERT_EQ(want.size(), got.size());
    for (size_t k = 0; k < got.size(); k++) {
        SCOPED_TRACE(cases[k].what);
        ASSERT_EQ(want[k].size(), got[k].size());
        for (size_t i = 0; i < got[k].size(); i++)
            EXPECT_NEAR(got[k][i], want[k][i], 2e-4f) << "plank " << i;
    }
    // The body's weight shows: the plank under it sank below the unloaded one.
    EXPECT_LT(got[1][3], got[0][3] - 0.05f);
    EXPECT_EQ(got[6], got[0]) << "a body past the end weighs on the fixed end only";
}

TEST_F(Bridge, PlanksFollowTheRopesAndTheEndsStayPut)
{
    Params p;
    bridge_s *br = make(p);
    ASSERT_TRUE(br);
    const kabridgepair_s first = br->rope[0], last = br->rope[6];
    EXPECT_NEAR(first.left.z, -0.6f, 1e-6f) << "the ropes are the width apart";
    EXPECT_NEAR(first.right.z, 0.6f, 1e-6f);
    EXPECT_FLOAT_EQ(br->mtx[3].m[12], 3.0f) << "planks start evenly between the ends";
    EXPECT_FLOAT_EQ(br->reach, 3.0f * 3.0f + 1.0f);
    kavec_s body = {3, 5, 0.6f};
    for (int t = 0; t < 80; t++)
        tick(br, &body);
    EXPECT_EQ(memcmp(&first, &br->rope[0], sizeof first), 0);
    EXPECT_EQ(memcmp(&last, &br->rope[6], sizeof last), 0);
    for (int i = 1; i < 6; i++) {
        kabridgepair_s &r = br->rope[i];
        EXPECT_NEAR(br->mtx[i].m[13], (r.left.y + r.right.y) * 0.5f, 1e-6f) << i;
    }
    // Standing off to one side tilts the plank under the body down on that
    // side; the planks nearer the ends slope up toward them.
    const float *m = br->mtx[3].m;
    kavec_s edge_near = {m[8] * 0.6f + m[12], m[9] * 0.6f + m[13], 0};
    kavec_s edge_far = {-m[8] * 0.6f + m[12], -m[9] * 0.6f + m[13], 0};
    EXPECT_LT(edge_near.y, edge_far.y);
    EXPECT_LT(br->mtx[1].m[1], 0.0f) << "the plank after the near end slopes down toward the middle";
    EXPECT_GT(br->mtx[5].m[1], 0.0f) << "the plank before the far end slopes up to it";
    EXPECT_LT(br->mtx[0].m[13], 5.0f) << "the end plank hangs between the end and the next section";
    EXPECT_GT(br->mtx[0].m[13], br->mtx[1].m[13]);
    // The end planks tilt across with the section nearer the first end of
    // their pair: the first with its own fixed, level end, the last with
    // the inner section before it (the Z axis row is the cross tilt alone).
    EXPECT_NE(br->mtx[5].m[9], 0.0f);
    EXPECT_EQ(br->mtx[0].m[9], 0.0f);
    EXPECT_FLOAT_EQ(br->mtx[6].m[9], br->mtx[5].m[9]);
}

TEST_F(Bridge, SwayingAndItsLimits)
{
    Params p;
    // Two sections have no inner point: nothing sags, whatever the weight.
    p.sections = 2;
    bridge_s *two = make(p);
    kavec_s body = {3, 5, 0};
    for (int t = 0; t < 20; t++)
        tick(two, &body);
    EXPECT_FLOAT_EQ(two->mtx[0].m[13], 5.0f);
    EXPECT_FLOAT_EQ(two->mtx[1].m[13], 5.0f);
    EXPECT_FLOAT_EQ(two->mtx[1].m[12], 6.0f);
    EXPECT_EQ(two->sway, KABRIDGE_SWAY - 1) << "a weighed tick uses one update of sway";

    // A bridge not drawn last frame, or out of the camera's reach, rests.
    KaBridgeInit();
    p.sections = 7;
    bridge_s *br = make(p);
    br->drawn = 0;
    KaBridgeUpdate(&body);
    EXPECT_EQ(br->vel[3].left.y, 0.0f);
    EXPECT_EQ(br->visible, 1);
    br->drawn = 1;
    global_camera.mtx.m[12] = 20000.0f;
    KaBridgeUpdate(&body);
    EXPECT_EQ(br->visible, 0);
    EXPECT_EQ(br->vel[3].left.y, 0.0f);
    camera_at_origin();
    KaBridgeOn(0);
    KaBridgeUpdate(&body);
    EXPECT_EQ(br->vel[3].left.y, 0.0f) << "switched off";

    // Eight bridges at most; one section is refused; more than 24 are held
    // to 24 between the same two ends, with the game's message.
    KaBridgeInit();
    g_log.clear();
    p.sections = 1;
    EXPECT_FALSE(make(p));
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_NE(g_log[0].find("1 sections"), std::string::npos) << g_log[0];
    EXPECT_EQ(BridgeFree, 0);
    g_log.clear();
    p.sections = 30;
    bridge_s *longest = make(p);
    ASSERT_TRUE(longest);
    // The game's message has no line end of its own: the next line's ends it.
    om_decomp_printf("\n");
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_NE(g_log[0].find("to many sections/n"), std::string::npos) << g_log[0];
    EXPECT_EQ(longest->sections, 24);
    EXPECT_FLOAT_EQ(longest->mtx[23].m[12], 6.0f);
    for (int t = 0; t < 30; t++)
        tick(longest, &body);
    for (int i = 0; i < 24; i++)
        EXPECT_TRUE(isfinite(longest->mtx[i].m[13])) << i;
    p.sections = 5;
    for (int i = 1; i < KABRIDGE_BRIDGES; i++)
        EXPECT_TRUE(make(p)) << i;
    EXPECT_FALSE(make(p)) << "a ninth bridge";
    EXPECT_EQ(KaBridgeProc, 1);
}

namespace {

// A plank 0.6 long and 1.2 across as a turning platform of instance 0
// (kept far below, where its own slot is out of the way), copied onto
// every plank of the bridge.
const char *const kPlankLevel = R"({"blocks": [
  {"kind": "group", "type": 1, "instance": 0, "flags": 1, "pos": [0, -100, 0],
   "runs": [[{"v": [[-0.3, 0, -0.6], [0.3, 0, -0.6], [-0.3, 0, 0.6], [0.3, 0, 0.6]], "surface": 7}]]}]})";

struct Carry : terfix::TerrainTest {
    terfix::Scene sc{1};
};

} // namespace

TEST_F(Carry, APlankCarriesABodyAsTheBridgeGives)
{
    sc.inst[0].mtx.m[13] = -100.0f;
    ASSERT_TRUE(load("bridge", terfix::spec(kPlankLevel, tmp), &sc.scene));
    camera_at_origin();
    KaBridgeRegisterBaseScene(&sc.scene);
    KaBridgeInit();
    Params p;
    kainstance_s *planks[KABRIDGE_SECTIONS];
    for (kainstance_s *&k : planks)
        k = &sc.inst[0];
    om_test::on_console_thread([&] {
        TerrainPlatformOldUpdate();
        bridge_s *br = make(p, planks);
        ASSERT_TRUE(br);
        for (int i = 0; i < 7; i++) {
            ASSERT_GE(br->plat[i], 0) << i;
            EXPECT_EQ(CurTerr->platdata[br->plat[i]].flags & 1, 1) << "the planks turn with their matrices";
        }
        // A body dropped onto the middle plank: it lands, the bridge feels
        // its weight and gives, and the plank takes the body down with it.
        kavec_s pos = {3.0f, 5.3f, 0.1f};
        uint8_t st[2] = {0, 0};
        float lowest_plank = 5.0f;
        int landed_at = -1;
        for (int f = 0; f < 90; f++) {
            TerrainPlatformOldUpdate();
            KaBridgeUpdate(&pos);
            br->drawn = 1;
            TerrainPlatformNewUpdate();
            kavec_s mom = {0.0f, -0.05f, 0.0f};
            NewTerrainScaleY__retail(&pos, &mom, st, 0, 0.0f, 0.5f, 1.0f);
            if (st[1] && landed_at < 0)
                landed_at = f;
            lowest_plank = std::min(lowest_plank, br->mtx[3].m[13]);
        }
        ASSERT_GE(landed_at, 0) << "the body came to stand on a plank";
        EXPECT_EQ(br->sway, KABRIDGE_SWAY) << "standing refreshes the weight every tick";
        EXPECT_LT(br->mtx[3].m[13], 4.8f) << "the middle plank sank under the body";
        EXPECT_NEAR(pos.y, br->mtx[3].m[13], 0.05f) << "the body rides the plank down";
        EXPECT_NEAR(pos.x, 3.0f, 0.1f);
        // Once the body has gone (its last landing is still heard on the
        // next update) the weight acts for 5 more updates.
        kavec_s gone = {40.0f, 5.0f, 40.0f};
        int weighed = 0;
        for (int f = 0; f < 12; f++) {
            TerrainPlatformOldUpdate();
            weighed += br->sway != 0;
            KaBridgeUpdate(&gone);
            br->drawn = 1;
            TerrainPlatformNewUpdate();
        }
        EXPECT_EQ(weighed, 1 + KABRIDGE_SWAY);
        EXPECT_EQ(br->sway, 0);
    });
}

namespace {

class Draw : public debfix::DebrisTest {};

} // namespace

TEST_F(Draw, RopesAreTubesBetweenThePostTopsInTheFirstBridgesColour)
{
    camera_at_origin();
    KaBridgeInit();
    KaBridgeRegisterBaseScene(nullptr);
    // Posts at planks 0, 3 and 6 of the first bridge, and at 0 and 4 of a
    // second of another colour; a third bridge far off is not drawn.
    kainstance_s post{};
    post.gobj = -1;
    Params p;
    bridge_s *a = make(p, nullptr, &post);
    Params q;
    q.a = {0, 2, 10};
    q.b = {0, 2, 14};
    q.sections = 5;
    q.post_step = 4;
    q.colour = 0x10203040;
    bridge_s *b = make(q, nullptr, &post);
    Params r;
    r.a = {30000, 0, 0};
    r.b = {30004, 0, 0};
    r.colour = 0x11111111;
    bridge_s *far = make(r, nullptr, &post);
    // Not drawn yet: the update only finds them in view, nothing sags.
    a->drawn = b->drawn = far->drawn = 0;
    kavec_s body = {0, -1000, 0};
    KaBridgeUpdate(&body);
    ASSERT_TRUE(a->visible && b->visible && !far->visible);
    size_t before = debfix::records(rndrstream_fx).size();
    KaMtlInit();
    kamtl_s *mtl = KaMtlCreate(1);
    KaBridgeDraw(nullptr, mtl);
    EXPECT_EQ(a->drawn, 0) << "no plank object drew";
    std::vector<om_drawrec_s *> recs = debfix::records(rndrstream_fx);
    // Two ropes of 3 points and two of 2: (2 + 2 + 1 + 1) segments.
    ASSERT_EQ(recs.size() - before, 6u);
    const om_vert_s *v = recs[before]->verts;
    ASSERT_EQ(recs[before]->cmd.count, 24u);
    for (size_t r = before; r < recs.size(); r++)
        for (uint32_t k = 0; k < recs[r]->cmd.count; k++) {
            uint32_t c;
            memcpy(&c, &recs[r]->verts[k].r, 4);
            EXPECT_EQ(c, 0x80003058u) << "every rope has the first bridge's colour: segment " << r - before;
        }
    // The first segment of the first left rope: post tops of planks 0 and 3
    // at z = -0.6, raised by 0.5; the tube's corners 0.05 off the line.
    for (int k = 0; k < 24; k++) {
        EXPECT_NEAR(v[k].z, -0.6f, 0.0501f);
        EXPECT_NEAR(v[k].y, 5.5f, 0.0501f);
        EXPECT_TRUE(v[k].x > -0.06f && v[k].x < 3.06f) << k << " " << v[k].x;
    }
    const float us[2] = {1024.0f, 1520.0f}, ts[2] = {3072.0f, 4080.0f};
    // Quad corners 0, 1, 2 then 1, 2, 3: the first triangle's three corners.
    for (int c = 0; c < 3; c++) {
        EXPECT_EQ(v[c].u, us[c & 1]);
        EXPECT_EQ(v[c].v, ts[c >> 1]);
    }
    EXPECT_FLOAT_EQ(v[0].x, 0.0f);
    EXPECT_FLOAT_EQ(v[2].x, 3.0f) << "the corner at the segment's far end";
    EXPECT_FLOAT_EQ(v[0].z, -0.6f + 0.05f) << "the side offset, perpendicular to the first segment";
    EXPECT_FLOAT_EQ(v[1].y, 5.55f) << "the top corner";
    // Each of the four quads joins two neighbouring corners of the diamond
    // (side, up, -side, -up as offsets in z and y), once round.
    const float o = 0.05f;
    const float pairs[4][2][2] = {{{o, 0}, {0, o}}, {{0, -o}, {o, 0}}, {{-o, 0}, {0, -o}}, {{0, o}, {-o, 0}}};
    for (int q = 0; q < 4; q++)
        for (int c = 0; c < 2; c++) {
            SCOPED_TRACE(testing::Message() << "quad " << q << " corner " << c);
            EXPECT_NEAR(v[6 * q + c].z - -0.6f, pairs[q][c][0], 1e-5f);
            EXPECT_NEAR(v[6 * q + c].y - 5.5f, pairs[q][c][1], 1e-5f);
            EXPECT_FLOAT_EQ(v[6 * q + c].x, 0.0f);
        }
}

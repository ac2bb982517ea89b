// The protective mask on the stepped clock at 50 and 60 Hz: its three
// stages and the invincible time, hits and feathers, where it is worn and
// hovers, and the hint page that waits on it.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include "game/game_deb.h"
#include "game/mask.h"
#include "game/main.h"
#include "ka3d/kaanim.h"
#include "ka3d/kagobj.h"
#include "ka3d/kahgobj.h"
#include "ka3d/kamtl.h"
#include "ka3d/karndr.h"
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "port/render/front/om_rndr.h"
#include "port/render/om_key.h"
#include "port/render/om_vif.h"
#include "tests/game/main/world_fakes.h"
#include "tests/game/menu/menu_fixture.h"
#include "tests/port/render/support/front_fixture.h"

namespace {

int fake_model; // stands for a loaded model: only its address is used

// Puts the globals the mask code reads into a known state for one case. The member initialisers
// run before the constructor body, so hz, level and row hold the values from before the case, and
// the destructor writes them back. Inside a loop a new fixture per row therefore starts from no
// mask and no bursts.
struct mask_fixture_s {
    int hz = om_hz, level = Level;
    ldata_s *row = LDATA;
    kaanimdata_s feather_anim{};
    explicit mask_fixture_s(int rate = 60)
    {
        KaTrigInit();
        om_hz = rate;
        Level = 5;
        LDATA = &LData[5];
        Mask = MaskInfo{};
        ResetMaskFeathers();
        i_maskfeathers = 0;
        // Clearing the table also drops pointers an earlier case left in it, such as one to that
        // fixture's feather_anim, which died with the fixture.
        memset(CModel, 0, sizeof CModel);
        // Filling with 0xff bytes makes each entry -1, meaning no model; the next line then gives
        // the mask alone a model, in slot 0. Feathers stay without one until load_feathers.
        memset(CRemap, -1, sizeof CRemap);
        CRemap[MASK_CHARACTER] = 0;
        CModel[0].obj = (KAHGOBJ_s *)&fake_model;
        // The frame starts at 0, which the first UpdateMask of the drifting case relies on.
        GameTimer = gtimer_s{};
        player->obj = obj_s{};
        player->obj.parent = player;
        // The body points at the global Mask, so LoseMask, which is handed just the body, changes
        // the Mask the cases inspect.
        player->obj.mask = &Mask;
        for (int i = 0; i < GDEB_ROWS; i++)
            memset(GDeb[i].raw0, 0xff, 4); // no effect loaded
        world_clear_crates();
        // Cleared last, so a case that compares the whole list sees its own calls and none from
        // the set-up.
        world_calls.clear();
    }
    ~mask_fixture_s()
    {
        om_hz = hz;
        Level = level;
        LDATA = row;
        // Drops the pointer to Mask along with the rest of the body's state.
        player->obj = obj_s{};
        world_clear_crates();
    }
    // Gives the feathers a model and an animation of the given length. A burst ends at the last
    // frame, one less than the length: 11 gives an end of 10. The animation belongs to the
    // fixture, so it must outlive any use of CModel[1].
    void load_feathers(float length)
    {
        CRemap[MASK_FEATHER_CHARACTER] = 1;
        CModel[1].obj = (KAHGOBJ_s *)&fake_model;
        feather_anim.length = length;
        CModel[1].anmdata[0] = &feather_anim;
    }
};

// Matches a whole record, arguments included: "GameSfx 61" is found where plain "GameSfx" would
// not be.
bool called(const char *what)
{
    for (const std::string &c : world_calls)
        if (c == what)
            return true;
    return false;
}

// Length of the first three elements of row r in the flat 4 x 4 matrix. Rotation leaves it
// unchanged, so it gives the scale alone; the position sits apart in elements 12 to 14.
float row_length(const kamtx_s &m, int r)
{
    return sqrtf(m.m[4 * r] * m.m[4 * r] + m.m[4 * r + 1] * m.m[4 * r + 1] + m.m[4 * r + 2] * m.m[4 * r + 2]);
}

TEST(Mask, ThreeMasksMakeThePlayerInvincibleForElevenSecondsAtEitherRate)
{
    // The same time in ticks at each rate: 662 / 60 is about 11.03 seconds and 552 / 50 is 11.04,
    // both inside the bounds checked below.
    struct row_s {
        int hz, ticks;
    } rows[] = {{60, 662}, {50, 552}};
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.hz);
        mask_fixture_s f(r.hz);
        kavec_s at = {1.0f, 2.0f, 3.0f};
        NewMask(&Mask, &at);
        EXPECT_EQ(Mask.count, 1);
        EXPECT_EQ(Mask.type, MASK_CHARACTER);
        EXPECT_FLOAT_EQ(Mask.scale, 0.8f);
        EXPECT_FLOAT_EQ(Mask.pos.z, 3.0f);
        EXPECT_TRUE(called("ResetLights"));
        kavec_s elsewhere = {9.0f, 9.0f, 9.0f};
        NewMask(&Mask, &elsewhere);
        EXPECT_EQ(Mask.count, 2);
        EXPECT_FLOAT_EQ(Mask.pos.x, 1.0f) << "a second mask joins the first where it is";
        world_calls.clear();
        NewMask(&Mask, &at);
        // The third mask does not make the count 3: the field turns into the number of ticks left,
        // so any count above 2 means invincible.
        EXPECT_EQ(Mask.count, r.ticks);
        EXPECT_EQ(gamesfx_channel, 4);
        EXPECT_EQ(world_calls, (std::vector<std::string>{"GameSfx 162", "GameSfx 61"}));
        float seconds = (float)Mask.count / (float)r.hz;
        EXPECT_GE(seconds, 11.0f);
        EXPECT_LT(seconds, 11.1f);
        // The player's tick counts the time down; a further mask renews it.
        Mask.count = (int16_t)(Mask.count - 400);
        // With 400 ticks gone, 262 are left at 60 Hz and 152 at 50. The new mask sets the full
        // time again and does not add to the rest.
        NewMask(&Mask, &at);
        EXPECT_EQ(Mask.count, r.ticks);
    }
}

TEST(Mask, NoMaskIsGainedOnTheBossLevelsOrWithoutItsModel)
{
    // Levels 20 and 26 lie just outside the refusing range and must still give a mask. The last
    // row uses an ordinary level, so the lacking model is the sole reason for its 0.
    struct row_s {
        int level;
        bool model;
        int count;
    } rows[] = {{20, true, 1}, {21, true, 0}, {23, true, 0}, {25, true, 0}, {26, true, 1}, {5, false, 0}};
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.level);
        mask_fixture_s f;
        Level = r.level;
        if (!r.model)
            CRemap[MASK_CHARACTER] = -1;
        // No place is passed here: gaining a mask must work without one.
        NewMask(&Mask, nullptr);
        EXPECT_EQ(Mask.count, r.count);
        EXPECT_EQ(called("GameSfx 61"), r.count != 0);
    }
}

TEST(Mask, AHitCostsAMaskStopsThePlayerAndProtectsHim)
{
    // Ticks for equal times at both rates: 180 / 60 and 150 / 50 are 3 seconds of protection, 30 /
    // 60 and 25 / 50 half a second of buzz.
    struct row_s {
        int hz, safe, buzz;
    } rows[] = {{60, 180, 30}, {50, 150, 25}};
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.hz);
        mask_fixture_s f(r.hz);
        Mask.count = 2;
        Mask.shadow_y = 0.5f;
        // Element 13 is the height in the mask's matrix; the burst must copy it, as checked at the
        // end.
        Mask.mtx.m[13] = 1.25f;
        player->obj.mom = {0.1f, -0.2f, 0.3f};
        player->rumble = rumble_s{};
        LoseMask(&player->obj);
        EXPECT_EQ(Mask.count, 1);
        EXPECT_EQ(player->obj.safetime, r.safe);
        kavec_s mom = player->obj.mom;
        EXPECT_EQ(mom.x, 0.0f);
        EXPECT_EQ(mom.z, 0.0f);
        EXPECT_FLOAT_EQ(mom.y, -0.2f) << "a fall goes on";
        EXPECT_EQ(world_calls, (std::vector<std::string>{"GameSfx 1"}));
        EXPECT_EQ(player->rumble.buzz, r.buzz);
        EXPECT_EQ(player->rumble.power, 127);
        // The feathers start where the mask was; without their model they
        // last 30 frames.
        EXPECT_FLOAT_EQ(MaskFeathers[0].mtx.m[13], 1.25f);
        EXPECT_FLOAT_EQ(MaskFeathers[0].shadow_y, 0.5f);
        EXPECT_EQ(MaskFeathers[0].time, 0.0f);
        EXPECT_EQ(MaskFeathers[0].end, 30.0f);
    }
}

TEST(Mask, FeatherBurstsPlayToTheirEndAndAFifthReusesTheFirst)
{
    for (int hz : {60, 50}) {
        SCOPED_TRACE(hz);
        mask_fixture_s f(hz);
        f.load_feathers(11.0f);
        for (int i = 0; i < MASK_FEATHERS; i++) {
            // The x position tags each burst with its slot number, so the checks below can tell
            // which slot was reused.
            Mask.mtx.m[12] = (float)i;
            AddMaskFeathers(&Mask);
        }
        EXPECT_EQ(MaskFeathers[3].end, 10.0f) << "the animation's last frame";
        for (int t = 0; t < 3; t++)
            UpdateMaskFeathers();
        // Bursts advance 30 frames a second whatever the clock: 0.5 a tick at 60 Hz and 0.6 at 50,
        // so three ticks give 1.5 or 1.8.
        EXPECT_FLOAT_EQ(MaskFeathers[2].time, hz == 60 ? 1.5f : 1.8f);
        // With these, 43 ticks have passed, worth 21.5 or 25.8 frames, well over the end of 10, so
        // the time must have been held there.
        for (int t = 0; t < 40; t++)
            UpdateMaskFeathers();
        EXPECT_EQ(MaskFeathers[2].time, 10.0f) << "never past its end";
        Mask.mtx.m[12] = 7.0f;
        AddMaskFeathers(&Mask);
        EXPECT_EQ(MaskFeathers[0].mtx.m[12], 7.0f);
        EXPECT_EQ(MaskFeathers[0].time, 0.0f);
        // The second slot keeps its tag of 1: the new burst replaced the oldest one alone.
        EXPECT_EQ(MaskFeathers[1].mtx.m[12], 1.0f);
        ResetMaskFeathers();
        EXPECT_EQ(MaskFeathers[1].end, 0.0f);
    }
}

// A one-joint model whose layer 0 holds one rigid object of one material, on
// the render front end from cold with every box inside: what it draws is
// the records left on the material's stream.
struct drawn_model_s {
    struct alignas(16) mtl_rec {
        kamtl_s m;
    } mr{};
    om_mesh mesh{};
    kageom_s geom{};
    kagobj_s rigid{};
    kagobj_s *gobjs[1] = {&rigid};
    KALAYERDATA_s layer{};
    KAJOINTDATA_s joint{};
    kamtx_s rest = kamtx_identity;
    KAHGOBJ_s model{};

    // Stands in for the camera's box test and reports everything as inside, so no case needs a
    // camera set up for its model to be drawn.
    static int inside(const kavec_s *, const kavec_s *, const kamtx_s *) { return KARNDR_CLIP_IN; }

    // The front end is set up first, then the clip test is replaced. The model, layer, geometry
    // and material point at one another inside this object, so it must not be copied or moved once
    // built.
    drawn_model_s()
    {
        omtest::front_setup();
        om_rndr_clip = inside;
        uint8_t *p = (uint8_t *)&mr.m;
        p[288] = 1; // in use
        mr.m.rs.mtl = &mr.m;
        mr.m.rs.flags = 0x01;
        geom.mtl = &mr.m;
        geom.dmastream = &mesh;
        rigid.geom = &geom;
        layer.gobjs = gobjs;
        ((uint8_t *)&joint)[KAJOINT_PARENT] = KAJOINT_ROOT;
        model.numjoints = 1;
        model.numlayers = 1;
        model.layers = &layer;
        model.joints = &joint;
        model.T = &rest;
        model.noshadow = 1;
        model.box_min = {-1, -1, -1};
        model.box_max = {1, 1, 1};
    }
    ~drawn_model_s()
    {
        om_rndr_clip = KaCameraClipTestExtents;
        omtest::front_teardown();
        SDL_free(om_ik.occ_keys);
        SDL_free(om_ik.occ_counts);
        // The reset drops the freed pointers. Two of these models can be alive together, as in the
        // case below, and the second destructor must not free the same buffers again.
        om_ik = om_ik_s{};
    }
    // Walks the material's linked draw records and collects the x position of each local matrix.
    // Records pile up over successive draws, so a result covers every draw since the set-up.
    std::vector<float> drawn_x() const
    {
        std::vector<float> out;
        for (om_drawrec_s *r = (om_drawrec_s *)mr.m.rs.t_base.voidptr; r; r = r->next)
            out.push_back(r->cmd.m.local[12]);
        return out;
    }
};

// The mask and its feathers are one-layer models: each draw puts the
// object of their layer on the stream, at the mask's matrix (and its
// reflection) or at each live burst's.
TEST(Mask, TheMaskAndItsLiveFeatherBurstsDrawTheirLayer)
{
    mask_fixture_s f;
    drawn_model_s mask, feathers;
    CModel[0].obj = &mask.model;
    f.load_feathers(11.0f);
    CModel[1].obj = &feathers.model;

    Mask.count = 1;
    Mask.type = MASK_CHARACTER;
    Mask.mtx = kamtx_identity;
    Mask.mtx.m[12] = 2.0f;
    Mask.shadow_y = MASK_NO_GROUND;
    DrawMask(&Mask);
    EXPECT_EQ(mask.drawn_x(), std::vector<float>{2.0f});
    Mask.shadow_y = 0.0f;
    Mask.reflect = 1;
    DrawMask(&Mask);
    // One record is left from the first draw; the second adds two, the mask and its reflection,
    // both at x 2.
    EXPECT_EQ(mask.drawn_x(), (std::vector<float>{2.0f, 2.0f, 2.0f})) << "and its reflection";

    for (int i = 0; i < 2; i++) {
        Mask.mtx.m[12] = 3.0f + (float)i;
        AddMaskFeathers(&Mask);
    }
    // A burst whose time has reached its end is no longer live, so the one at x 4 must be missing
    // and the one at x 3 remain.
    MaskFeathers[1].time = MaskFeathers[1].end; // played out
    DrawMaskFeathers();
    EXPECT_EQ(feathers.drawn_x(), std::vector<float>{3.0f});
}

TEST(Mask, TheWornSlotFollowsTheLevelTheCharacterAndTheHold)
{
    struct row_s {
        const char *what;
        // The held rows step across the limit: with 4 and 3 the slot is 3, with 4 and 4 it is -1,
        // and with 4 and 9 it is 0. Level 6 turns a 3 into a 0, both floating and held.
        int level, character, count, a, b, f, slot;
    } rows[] = {
        {"another character", 5, 7, 1, 0, 0, 0, 2},
        {"another character, invincible", 5, 7, 600, 1, 0, 0, 2},
        {"floating, level 6", 6, 0, 2, 0, 0, 0, 0},
        {"floating, level 34", 34, 0, 1, 0, 0, 0, 0},
        {"floating, other levels", 5, 0, 1, 1, 0, 0, 3},
        {"invincible, no hold", 5, 0, 600, 0, 4, 9, 3},
        {"held, past the count", 5, 0, 600, 1, 4, 9, 0},
        {"held, no count", 5, 0, 600, 1, 0, 3, -1},
        {"held, within the count", 5, 0, 600, 1, 4, 3, 3},
        {"held, within the count, level 6", 6, 0, 600, 1, 4, 2, 0},
        {"held, at the count", 5, 0, 600, 1, 4, 4, -1},
    };
    // Every input is passed as an argument, so no fixture is needed.
    for (const row_s &r : rows)
        EXPECT_EQ(MaskAttachSlot(r.level, r.character, r.count, r.a, r.b, r.f), r.slot) << r.what;
}

TEST(Mask, ItsMatrixByStageAndItsShadowOnTheGround)
{
    mask_fixture_s f;
    Mask.scale = 0.8f;
    Mask.pos = {1.0f, 2.0f, 3.0f};
    Mask.shadow_y = 0.5f;
    Mask.count = 1;
    kamtx_s m, shadow;
    MakeMaskMatrix(&Mask, &m, &shadow, nullptr, 1.5f);
    // The mask's own scale times the one passed in: 0.8 x 1.5 = 1.2.
    EXPECT_NEAR(row_length(m, 0), 1.2f, 1e-5f);
    EXPECT_EQ(m.m[12], 1.0f);
    EXPECT_EQ(m.m[14], 3.0f);
    // The shadow lies 0.025 above the ground height of 0.5.
    EXPECT_FLOAT_EQ(shadow.m[13], 0.525f);
    EXPECT_EQ(shadow.m[12], 1.0f);

    // No ground: the shadow matrix is left alone.
    Mask.shadow_y = MASK_NO_GROUND;
    // A marker value no shadow height here would give, so any write to the matrix shows.
    shadow.m[13] = -7.0f;
    MakeMaskMatrix(&Mask, &m, &shadow, nullptr, 1.0f);
    EXPECT_EQ(shadow.m[13], -7.0f);

    // Invincible and worn: it goes where the player holds it.
    Mask.count = 600;
    kamtx_s hand = kamtx_identity;
    hand.m[12] = 4.0f;
    hand.m[13] = 5.0f;
    hand.m[14] = 6.0f;
    MakeMaskMatrix(&Mask, &m, nullptr, &hand, 1.0f);
    // The call writes the held position back into Mask.pos, which is why the floating matrices
    // below still sit at x 4.
    EXPECT_EQ(Mask.pos.x, 4.0f);
    EXPECT_EQ(m.m[13], 5.0f);

    // Invincible and floating: it sways with the game's frame.
    GameTimer.frame = 0;
    MakeMaskMatrix(&Mask, &m, nullptr, nullptr, 1.0f);
    GameTimer.frame = 4;
    kamtx_s later;
    MakeMaskMatrix(&Mask, &later, nullptr, nullptr, 1.0f);
    // Compares the first twelve floats, the three axis rows, and leaves out the position: the sway
    // turns the mask without moving it.
    EXPECT_NE(memcmp(m.m, later.m, 12 * sizeof(float)), 0);
    EXPECT_EQ(later.m[12], 4.0f);
}

TEST(Mask, ItStartsBesideThePlayerAndThenDriftsTowardItsTarget)
{
    for (int hz : {60, 50}) {
        SCOPED_TRACE(hz);
        mask_fixture_s f(hz);
        Mask.count = 1;
        Mask.scale = 0.8f;
        Mask.shadow_y = MASK_NO_GROUND;
        obj_s *body = &player->obj;
        body->pos = {1.0f, 0.0f, 2.0f};
        body->size = 1.0f;
        body->objtop = 1.0f;
        body->yrot = 0;
        Mask.pos = {1.0f, 0.0f, 2.0f};
        world_put_crates(1.0f, -0.5f, 2.0f, 8); // crate tops level with the mask, no ground
        UpdateMask(&Mask, body);
        float dx = Mask.pos.x - 1.0f, dz = Mask.pos.z - 2.0f;
        float d = sqrtf(dx * dx + dz * dz);
        EXPECT_NEAR(d, 0.7f, 0.15f) << "beside the player, wobbling by 0.1 at most";
        EXPECT_NEAR(Mask.pos.y, 0.9f, 0.06f) << "just below his top";
        EXPECT_EQ(Mask.shadow_y, 0.0f);
        EXPECT_EQ(Mask.reflect, 0);
        EXPECT_EQ(Mask.mtx.m[12], Mask.pos.x);
        EXPECT_TRUE(called("GetLights 1"));

        // Later ticks ease 5% of the way on each axis.
        GameTimer.frame = 1;
        kavec_s before = Mask.pos;
        body->pos = {5.0f, 0.0f, 2.0f};
        UpdateMask(&Mask, body);
        // UpdateMask works out the target afresh, so it is read after the call, while the distance
        // is measured from the position before it. The share is 5% a tick at both rates.
        EXPECT_NEAR(Mask.pos.x - before.x, (Mask.target.x - before.x) * 0.05f, 1e-4f);
        EXPECT_GT(Mask.pos.x, before.x);
    }
}

TEST(Mask, OffTheRailsItHoversOnTheCamerasSideOfThePlayersFacing)
{
    // The camera straight ahead along Z, facing 0: the mask swings a quarter
    // turn either side of the line to it, by the player's facing against the
    // camera's, at most one tick's turn at a time.
    struct row_s {
        // The heading starts at 0 and aims a quarter turn, 16384, to one side, but one tick turns
        // it by at most a full turn per second: 65536 / 60 gives 1092 and 65536 / 50 gives 1310.
        // On the other side it wraps below 0: 65536 - 1092 = 64444 and 65536 - 1310 = 64226.
        int hz, player_yaw, heading;
    } rows[] = {{60, 1000, 1092}, {60, 64536, 64444}, {50, 1000, 1310}, {50, 64536, 64226}};
    for (const row_s &r : rows) {
        SCOPED_TRACE(testing::Message() << r.hz << " Hz, player facing " << r.player_yaw);
        mask_fixture_s f(r.hz);
        // Without a rail position the mask takes the camera-based path instead of staying beside
        // the player.
        best_cRPos = nullptr;
        Cursor.menu = MENU_NONE;
        Mask.count = 1;
        Mask.scale = 0.8f;
        GameCam.pos = {0.0f, 0.0f, 10.0f};
        GameCam.yrot = 0;
        player->obj.yrot = (uint16_t)r.player_yaw;
        UpdateMask(&Mask, &player->obj);
        EXPECT_EQ(Mask.heading, r.heading);
    }
}

TEST(Mask, TheHintPageClosesOnceTheMaskIsDoneOrInvincible)
{
    // A count of 2 keeps the page open and 3 closes it, 3 being the lowest invincible count. With
    // one mask the page waits for the done state, and with no mask at all it stays.
    struct row_s {
        bool mask;
        int count, state;
        bool stays;
    } rows[] = {{false, 0, 0, true}, {true, 1, 0, true}, {true, 2, 0, true},
                {true, 1, MASK_STATE_HINT_DONE, false}, {true, 3, 0, false}, {true, 662, 0, false}};
    for (const row_s &r : rows) {
        SCOPED_TRACE(testing::Message() << r.count << " " << r.state);
        menu_fixture_s f;
        Mask = MaskInfo{};
        Mask.count = (int16_t)r.count;
        Mask.state = (uint8_t)r.state;
        player->obj.mask = r.mask ? &Mask : nullptr;
        f.open(MASK_HINT_MENU);
        f.tick(0);
        EXPECT_EQ(Cursor.menu, r.stays ? MASK_HINT_MENU : MENU_NONE);
        // This case uses the menu fixture, not the mask one, so it detaches the mask from the
        // player itself.
        player->obj.mask = nullptr;
    }
}

} // namespace

// The hub on the stepped clock at 50 and 60 Hz, in a small hand-made hub:
// door states by the progress, the gates of open and closed hubs, the door
// the player stands on and its warp, the level name and the preview screen,
// the items shown by the doors, and where the player comes back.
#include <gtest/gtest.h>

#include <string.h>

#include <map>

#include "game/cut.h"
#include "game/game_deb.h"
#include "game/hub.h"
#include "game/main.h"
#include "game/spline.h"
#include "gamelib/debris.h"
#include "kamath/katrig.h"
#include "port/host/om_hz.h"
#include "ka3d/kagobj.h"
#include "ka3d/karndr.h"
#include "port/render/front/om_rndr.h"
#include "tests/game/main/world_fakes.h"

namespace {

using lines = std::vector<std::string>;

// Rows of SplTab that the fixture borrows for its own splines. Their former pointers are kept in
// rows and put back by the destructor.
enum { DOOR_ROW = 40, ITEM_ROW = 41 };

// The hub of the fixture. Its gate runs from (-2, 0, 0) to (2, 0, 0), the
// hub lying at z > 0; door d stands at (3d, 0, 10) and faces (3d, 0, 9); the
// preview's path is (i - 14, 5, 0) for points 14..18. Item point i is at
// (i, 1, 0). Doors 0..4 lead to levels 10..14, the boss door to 15.
struct hub_fixture_s {
    // Takes the old rate before the constructor body overwrites om_hz, because member initializers
    // run first.
    int hz = om_hz;
    // A copy of the whole HData table, since the constructor wipes it and cases edit single bytes
    // of it. Its size has to match HData, as both copies go by sizeof hdata.
    int8_t hdata[HUBS][12];
    kagspline_s *rows[2];
    kavec_s door_pts[HUB_DOOR_POINTS];
    kavec_s item_pts[HUB_ITEM_POINTS];
    // Both splines point into door_pts and item_pts of this same object. A case may therefore move
    // a door after construction, but a copied fixture would still refer to the points of the first
    // one.
    kagspline_s door{}, items{};
    MoveInfo mi{};
    // The rate goes into om_hz for the fixture's lifetime. The hub argument says which hub owns
    // the door and item splines; the other hubs have none.
    explicit hub_fixture_s(int rate, int hub = 0)
    {
        KaTrigInit();
        om_hz = rate;
        memcpy(hdata, HData, sizeof hdata);
        rows[0] = SplTab[DOOR_ROW].spl;
        rows[1] = SplTab[ITEM_ROW].spl;
        door_pts[0] = {-2.0f, 0.0f, 0.0f};
        door_pts[1] = {2.0f, 0.0f, 0.0f};
        // Door d takes the pair 2d + 2 and 2d + 3, after the two gate points. Door 5 ends at point
        // 13, just before the preview's path begins at 14.
        for (int d = 0; d < HUB_DOORS; d++) {
            door_pts[2 * d + 2] = {3.0f * (float)d, 0.0f, 10.0f};
            door_pts[2 * d + 3] = {3.0f * (float)d, 0.0f, 9.0f};
        }
        for (int i = HUB_VR_PATH; i < HUB_DOOR_POINTS; i++)
            door_pts[i] = {(float)(i - HUB_VR_PATH), 5.0f, 0.0f};
        for (int i = 0; i < HUB_ITEM_POINTS; i++)
            item_pts[i] = {(float)i, 1.0f, 0.0f};
        door = {HUB_DOOR_POINTS, (int16_t)sizeof(kavec_s), nullptr, (char *)door_pts};
        items = {HUB_ITEM_POINTS, (int16_t)sizeof(kavec_s), nullptr, (char *)item_pts};
        SplTab[DOOR_ROW].spl = &door;
        SplTab[ITEM_ROW].spl = &items;
        // Filling with 0xFF bytes makes every int8_t entry read -1, the value for no level and no
        // spline. The sparkle byte is then set to 0, so that it names row 0 of GDeb, the row
        // sparkles_s fills in.
        memset(HData, -1, sizeof HData);
        for (int h = 0; h < HUBS; h++)
            HData[h][HDATA_SPARKLE] = 0;
        // Has to come after the memset, which would wipe the levels and spline rows again.
        use_hub(hub);
        // The walking hero's movement constants.
        mi = TarkoMoveInfo;
        *player = creature_s{};
        // Set after the creature is cleared, because the clearing also resets minfo.
        player->minfo = &mi;
        // A top of 1 at scale 1 puts the player's middle 0.5 above his feet, which the rows of the
        // door's height test count on.
        player->obj.objtop = 1.0f;
        player->obj.scale = 1.0f;
        Game = game_s{};
        Hub = -1;
        HubLevel = hub_vr_level = -1;
        HubLevel_available = 0;
        warp_level = new_level = new_mode = -1;
        finish_frame = finish_frames = in_finish_range = 0;
        plr_rebound = 0;
        hubleveltext_level = -1;
        hubleveltext_pos = 0.0f;
        hub_vr_scale = hub_vr_newscale = 0.0f;
        hub_vr_pos = {};
        tumble_time = tumble_duration = 0.0f;
        last_hub = -1;
        gamecut = -1;
        new_lev_flags = 0;
        tumble_character = 0;
        // The centre's ambience is out of earshot unless a case brings it near.
        hubmidpos[0] = hubmidpos[1] = {100.0f, 0.0f, 100.0f};
        // With -1 in both, a listener can tell a sound that was given a volume or pitch from one
        // that was not: the loops are heard with pitch -1.
        gamesfx_effect_volume = gamesfx_pitch = -1;
        level = Level;
        Level = LID_HUB;
        // Last, so that a case sees just the calls made by its own steps.
        world_calls.clear();
    }
    int level;
    // Door and item splines belong to hub h; the levels behind its doors
    // are 10 + d.
    void use_hub(int h)
    {
        // Takes the spline rows from all hubs first, so that hub h ends up as their sole owner.
        for (int k = 0; k < HUBS; k++)
            HData[k][HDATA_DOOR_SPLINE] = HData[k][HDATA_ITEM_SPLINE] = -1;
        for (int d = 0; d < HUB_DOORS; d++)
            HData[h][d] = (int8_t)(10 + d);
        HData[h][HDATA_DOOR_SPLINE] = DOOR_ROW;
        HData[h][HDATA_ITEM_SPLINE] = ITEM_ROW;
    }
    // The spline pointers have to go back because the points die with the fixture, and the player
    // is cleared because his minfo points at mi in here.
    ~hub_fixture_s()
    {
        om_hz = hz;
        Level = level;
        memcpy(HData, hdata, sizeof hdata);
        SplTab[DOOR_ROW].spl = rows[0];
        SplTab[ITEM_ROW].spl = rows[1];
        *player = creature_s{};
        Game = game_s{};
        Hub = -1;
        warp_level = new_level = new_mode = -1;
        in_finish_range = 0;
        plr_rebound = 0;
        gamecut = -1;
    }
};

// Sets the old position too, so that the step has no length and cannot cross a gate. Cases about
// gates set the two positions apart themselves.
void place(float x, float z)
{
    player->obj.pos = player->obj.oldpos = {x, 0.0f, z};
}

// One tick of the hub as the creature update runs it.
void tick(void)
{
    // The order matters: HubLevelSelect is handed Hub as HubSelect has just left it, so a gate
    // crossed in this tick already counts for the doors.
    HubSelect(player);
    HubLevelSelect(&player->obj, Hub);
    HubMoveVR();
}

// Door 0 is the leftmost character and the boss door the last, so "111110" means that just the
// boss door is shut.
std::string doors_of(int h)
{
    std::string s;
    for (int d = 0; d < HUB_DOORS; d++)
        s += hublevelopen[h][d] ? '1' : '0';
    return s;
}

// Drops the calls that begin with the prefix; rfind from position 0 matches nowhere else. The
// cases use it to leave out the looped sounds and compare the one-shot calls exactly.
lines without(const char *prefix)
{
    lines out;
    for (const std::string &c : world_calls)
        if (c.rfind(prefix, 0) != 0)
            out.push_back(c);
    return out;
}

TEST(Hub, DoorsOpenByTheHubsProgress)
{
    struct row_s {
        const char *what;
        int hub;
        uint8_t flags;
        int relics;
        const char *doors;
    } rows[] = {
        {"a closed hub", 0, 0, 0, "000000"},
        {"an open hub: the boss door waits for the crystals", 0, HUB_OPEN, 0, "111110"},
        {"five crystals, boss not beaten: only the boss door", 2, HUB_OPEN | HUB_CRYSTALS, 0, "000001"},
        {"the boss beaten", 2, HUB_OPEN | HUB_CRYSTALS | HUB_BOSS, 0, "111111"},
        {"the boss beaten without the crystals bit", 4, HUB_OPEN | HUB_BOSS, 0, "111111"},
        {"hub 5 without relics", 5, HUB_OPEN, 4, "000000"},
        {"hub 5, five relics", 5, HUB_OPEN, 5, "100000"},
        {"hub 5, ten relics", 5, HUB_OPEN, 10, "110000"},
        {"hub 5, 24 relics", 5, HUB_OPEN, 24, "111100"},
        {"hub 5, 25 relics; its sixth door never opens", 5, HUB_OPEN | HUB_BOSS, 25, "111110"},
        {"hub 5 closed", 5, 0, 35, "000000"},
    };
    // In hub 5 the doors follow the relics, one for each full five: 24 relics open four doors and
    // 25 open the fifth. The other hubs go by their flag bits.
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        // The splines stay with hub 0 even in rows about hubs 2, 4 and 5, so the door states have
        // to come from the progress alone.
        hub_fixture_s f(50);
        place(50.0f, 50.0f);
        Game.hub[r.hub].flags = r.flags;
        Game.relics = (uint8_t)r.relics;
        HubSelect(player);
        EXPECT_EQ(doors_of(r.hub), r.doors);
    }
    // A level change on its way leaves everything as it was.
    hub_fixture_s f(50);
    place(50.0f, 50.0f);
    HubSelect(player);
    Game.hub[0].flags = HUB_OPEN;
    // The first HubSelect left all doors shut. With the hub now open a second run would give
    // "111110", so "000000" shows that a pending level stops the update.
    new_level = 12;
    HubSelect(player);
    EXPECT_EQ(doors_of(0), "000000");
}

// The doors' sparkles, caught where the sparkle type's particles are made:
// the hubs' sparkle byte names a game-debris row whose effect type feeds a
// running key of its own.
struct sparkles_s {
    enum { TYPE = 120, KEY = 250 };
    // Static because genptr is a plain function pointer and its lambda can capture nothing. It
    // refers to the seen list of the latest sparkles_s, so two of them must not be alive at once.
    static std::vector<kavec_s> *at;
    std::vector<kavec_s> seen;
    debinfo_s type{};
    // These three initializers save the borrowed slots before the constructor body writes to them.
    debinfo_s *was_type = debtab[TYPE];
    debkeydatatype_s was_key = debkeydata[KEY];
    gdeb_s was_row = GDeb[0];
    sparkles_s()
    {
        at = &seen;
        // The cut range from 0 to 1e9 keeps distance from dropping a sparkle, whichever door it
        // belongs to.
        type.nearcut = 0.0f;
        type.farcut = 1e9f;
        type.varkey = KEY;
        debtab[TYPE] = &type;
        debkeydata[KEY] = debkeydatatype_s{};
        debkeydata[KEY].nchunks = debkeydata[KEY].nexpiring = 1;
        // Notes where the particle would appear and returns null, so none is made.
        debkeydata[KEY].genptr = [](debkeydatatype_s *k, debinfo_s *) -> debpart_s * {
            at->push_back(k->offset);
            return nullptr;
        };
        // The effect type sits in the row as raw bytes, hence the memcpy. Row 0 is the right one
        // because the fixture sets the hubs' sparkle byte to 0.
        int32_t t = TYPE;
        memcpy(GDeb[0].raw0, &t, sizeof t);
    }
    ~sparkles_s()
    {
        debtab[TYPE] = was_type;
        debkeydata[KEY] = was_key;
        GDeb[0] = was_row;
    }
    // Which of the fixture's doors (at x = 3d) sparkled, as "0"s and "1"s.
    std::string doors() const
    {
        // Adding 0.5 before the cut to int rounds to the nearest door: x = 15 gives 5.5 and so
        // door 5. A door that sparkles twice still gives a single '1'.
        std::string s(HUB_DOORS, '0');
        for (const kavec_s &p : seen)
            s[(int)(p.x / 3.0f + 0.5f)] = '1';
        return s;
    }
};
std::vector<kavec_s> *sparkles_s::at;

TEST(Hub, ShutDoorsAndTheStoryHubsBossDoorsSparkleEveryFourthFrame)
{
    struct row_s {
        const char *what;
        int hub;
        uint8_t flags;
        int relics, frame;
        const char *sparkling;
        float height;
    } rows[] = {
        {"an open hub: its boss door waits", 0, HUB_OPEN, 0, 0, "000001", 0.25f},
        {"five crystals, boss not beaten: every door", 0, HUB_OPEN | HUB_CRYSTALS, 0, 4, "111111", 0.25f},
        {"the boss beaten: the boss door still", 3, HUB_OPEN | HUB_CRYSTALS | HUB_BOSS, 0, 8, "000001", 0.25f},
        {"a closed hub: its boss door behind the fence", 1, 0, 0, 0, "000001", 0.25f},
        {"the fifth hub sparkles higher", 4, HUB_OPEN | HUB_CRYSTALS, 0, 0, "111111", 0.65f},
        {"hub 5, ten relics: its shut doors", 5, HUB_OPEN, 10, 0, "001111", 0.65f},
        {"hub 5 closed: nothing", 5, 0, 25, 0, "000000", 0.0f},
        {"not a fourth frame", 0, HUB_OPEN | HUB_CRYSTALS, 0, 3, "000000", 0.0f},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        // The sparkles are placed at the door points, so here the splines have to belong to the
        // hub under test.
        hub_fixture_s f(50, r.hub);
        sparkles_s sp;
        place(50.0f, 50.0f);
        Game.hub[r.hub].flags = r.flags;
        Game.relics = (uint8_t)r.relics;
        // Frames 0, 4 and 8 sparkle and frame 3 does not. The counter is set back to 0 after the
        // step because the fixture does not reset it.
        yorvframe1 = r.frame;
        HubSelect(player);
        yorvframe1 = 0;
        EXPECT_EQ(sp.doors(), r.sparkling);
        for (const kavec_s &p : sp.seen) {
            // The fixture's doors lie at y = 0, so the particle's height is the hub's sparkle
            // offset itself. Rows in which nothing sparkles skip this loop, and their height is
            // not used.
            EXPECT_EQ(p.y, r.height);
            EXPECT_EQ(p.z, 10.0f);
        }
    }
}

// A sound call with the one-shot volume and pitch it was given.
struct heard_s {
    std::string call;
    int volume, pitch;
    bool operator==(const heard_s &o) const { return call == o.call && volume == o.volume && pitch == o.pitch; }
};
// At namespace scope because the hook is a lambda without captures and could not reach a member.
std::vector<heard_s> heard;

struct listening_s {
    listening_s()
    {
        heard.clear();
        // Reads volume and pitch at the moment of the call, as a later sound may overwrite both
        // globals before the case looks at them.
        world_hook = [](const char *name, int a, int) {
            heard.push_back({std::string(name) + " " + std::to_string(a), gamesfx_effect_volume, gamesfx_pitch});
        };
    }
    ~listening_s()
    {
        world_hook = [](const char *, int, int) {};
    }
};

TEST(Hub, TheCentresAmbienceFadesWithDistanceAndHub3Crackles)
{
    struct row_s {
        float x;    // the player on a line through the centre's points at x = 0 and x = 20
        int volume; // -1: not heard
    } rows[] = {{2.0f, 32766}, {3.0f, 32766}, {4.5f, 16384}, {15.5f, 16384}, {6.0f, -1}};
    // The rows pin the fade: full volume up to 3 from a centre point, half at 4.5, and nothing at
    // 6. At x = 15.5 the second point is 4.5 away, so it is the nearer of the two that counts.
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.x);
        hub_fixture_s f(50);
        // Both points lie at z = -50, well away from the doors at z = 10.
        hubmidpos[0] = {0.0f, 0.0f, -50.0f};
        hubmidpos[1] = {20.0f, 0.0f, -50.0f};
        place(r.x, -50.0f);
        listening_s l;
        HubSelect(player);
        if (r.volume < 0)
            EXPECT_TRUE(heard.empty());
        else
            EXPECT_EQ(heard, (std::vector<heard_s>{{"GameSfxLoop 271", r.volume, -1}}));
    }
    // Hub 3 loops its own sound at door 5's point and, on a draw of 255 or
    // less, crackles there at a drawn pitch.
    hub_fixture_s f(50, 3);
    // The sound number is split over two signed bytes, low byte first: 274 is 0x112, so 0x12 goes
    // into the first and 1 into the second.
    HData[3][HDATA_SOUND] = (int8_t)(274 & 0xFF);
    HData[3][HDATA_SOUND + 1] = (int8_t)(274 >> 8);
    place(15.0f, 10.0f);
    // The step of the random generator as the game is expected to do it, kept to 16 bits. The case
    // uses it to work out the draws beforehand.
    auto next = [](uint32_t s) { return (int)((s * 9421u + 1u) & 0xFFFFu); };
    int seed = 0;
    // Looks for the seed whose first draw is 200, low enough for the crackle. The loop ends
    // because the step maps the 65536 states one to one, so some seed below 65536 leads to 200.
    while (next((uint32_t)seed) != 200)
        seed++;
    qseed = seed;
    listening_s l;
    HubSelect(player);
    // The pitch comes from the second draw, which follows from the state 200. That draw is 49193;
    // times 313 and shifted right by 16 it gives 234, so the pitch is 707. Possible pitches run
    // from 629 to 941.
    int pitch = 941 - ((next(200) * 313) >> 16);
    EXPECT_EQ(heard, (std::vector<heard_s>{{"GameSfxLoop 274", 32766, -1}, {"GameSfx 276", 32766, pitch}}));
    EXPECT_EQ(world_sfx_at.x, 15.0f);
}

TEST(Hub, GatesLetThePlayerIntoOpenHubsAndThrowHimOutOfClosedOnes)
{
    struct row_s {
        const char *what;
        uint8_t flags;
        int in_hub;      // Hub before the step
        int jump, jumpframe, jumpframes;
        float x0, z0, x1, z1;
        int hub;         // Hub after
        bool rebound;
        float z_push;    // steps of the gate push added to z0 (-1: pushed out), 0: left where he went
    } rows[] = {
        {"walking into an open hub", HUB_OPEN, -1, 0, 0, 0, 0.0f, -0.5f, 0.0f, 0.5f, 0, false, 0.0f},
        {"walking into a closed hub", 0, -1, 0, 0, 0, 0.0f, -0.5f, 0.0f, 0.5f, -1, true, 0.0f},
        {"still rising on a jump into a closed hub", 0, -1, 1, 3, 15, 0.0f, -0.5f, 0.0f, 0.5f, -1, true, 0.0f},
        {"falling from a jump over a closed gate", 0, -1, 3, 15, 15, 0.0f, -0.5f, 0.0f, 0.5f, -1, false, -1.0f},
        {"past the gate's end", 0, -1, 0, 0, 0, 3.0f, -0.5f, 3.0f, 0.5f, -1, false, 0.0f},
        {"walking out of a hub", HUB_OPEN, 0, 0, 0, 0, 0.0f, 0.5f, 0.0f, -0.5f, -1, false, 0.0f},
        {"standing in a hub", HUB_OPEN, 0, 0, 0, 0, 0.0f, 0.5f, 0.0f, 0.6f, 0, false, 0.0f},
    };
    // A step from z = -0.5 to 0.5 crosses the gate's line at z = 0. At x = 0 that is between the
    // gate's ends, at x = 3 it is beyond them, and there the closed hub does not hold him.
    for (int hz : {50, 60}) {
        for (const row_s &r : rows) {
            SCOPED_TRACE(std::string(r.what) + " at " + std::to_string(hz));
            hub_fixture_s f(hz);
            Game.hub[0].flags = r.flags;
            Hub = r.in_hub;
            player->jump = (uint8_t)r.jump;
            player->jumpframe = (int16_t)r.jumpframe;
            player->jumpframes = (int16_t)r.jumpframes;
            player->obj.oldpos = {r.x0, 0.0f, r.z0};
            player->obj.pos = {r.x1, 0.0f, r.z1};
            HubSelect(player);
            EXPECT_EQ(Hub, r.hub);
            EXPECT_EQ(plr_rebound, r.rebound ? 1 : 0);
            // A rebound and a push both undo the step first. The push then adds its own distance
            // along z, so at 50 Hz he ends at -0.5 - 0.06 = -0.56.
            bool put_back = r.rebound || r.z_push != 0.0f;
            // The push covers 3 units a second at either rate: 60 times 0.05 or 50 times 0.06.
            float step = hz == 60 ? 0.05f : 0.06f;
            EXPECT_NEAR(player->obj.pos.x, put_back ? r.x0 : r.x1, 1e-6f);
            EXPECT_FLOAT_EQ(player->obj.pos.z, put_back ? r.z0 + r.z_push * step : r.z1);
            if (r.rebound) {
                // Back out along the gate's normal at walking speed, facing
                // it, with a hop.
                EXPECT_NEAR(player->obj.mom.x, 0.0f, 1e-6f);
                // The momentum is the same at 50 and 60 Hz, unlike the push distance. The minus
                // sign leads away from the hub, which lies at z > 0.
                EXPECT_FLOAT_EQ(player->obj.mom.z, -0.03f);
                EXPECT_FLOAT_EQ(player->obj.mom.y, 1.1f / 15.0f);
                EXPECT_EQ(player->obj.yrot, 0x8000);
                // The jump a bounce starts: it rises for one tick more than
                // the bounce's count and may still turn into a slam.
                EXPECT_EQ(player->jump, 1);
                EXPECT_EQ(player->jumptype, 1);
                EXPECT_EQ(player->jumpbounce, 1);
                EXPECT_EQ(player->jumpframe, 0);
                EXPECT_EQ(player->jumpframes, 11);
                EXPECT_EQ(without("GameSfxLoop"), (lines{"GameSfx 75", "AddGameDebris 130"}));
                // The buzz is scaled with the rate: 12 of 60 and 10 of 50 are both a fifth.
                EXPECT_EQ(player->rumble.buzz, hz == 60 ? 12 : 10);
                EXPECT_EQ(gamesfx_effect_volume, 32766);
            } else {
                EXPECT_EQ(player->obj.mom.z, 0.0f);
                EXPECT_TRUE(without("GameSfxLoop").empty());
            }
        }
    }
}

TEST(Hub, TheReboundEndsWhenThePlayerLands)
{
    hub_fixture_s f(50);
    place(50.0f, 50.0f);
    plr_rebound = 1;
    // Three different values, so that the checks after landing can tell the cleared x and z from
    // the y that has to survive.
    player->obj.mom = {0.1f, 0.2f, 0.3f};
    HubSelect(player);
    EXPECT_EQ(plr_rebound, 1) << "still in the air";
    player->obj.landed = 2;
    HubSelect(player);
    EXPECT_EQ(plr_rebound, 0);
    EXPECT_EQ(player->obj.mom.x, 0.0f);
    EXPECT_EQ(player->obj.mom.y, 0.2f);
    EXPECT_EQ(player->obj.mom.z, 0.0f);
}

TEST(Hub, LeavingAHubWhoseBossIsBeatenPlaysItsCutOnce)
{
    struct row_s {
        int hub;
        uint8_t flags;
        bool seen;
        int cut; // -1 none
    } rows[] = {
        {0, HUB_OPEN | HUB_CRYSTALS | HUB_BOSS, false, 6}, {1, HUB_OPEN | HUB_BOSS, false, 11},
        {2, HUB_OPEN | HUB_BOSS, false, 16},              {2, HUB_OPEN | HUB_BOSS, true, -1},
        {3, HUB_OPEN | HUB_BOSS, false, -1},              {0, HUB_OPEN | HUB_CRYSTALS, false, -1},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.hub);
        hub_fixture_s f(60, r.hub);
        Game.hub[r.hub].flags = r.flags;
        // The one row with seen set is about hub 2, whose cut is number 16, hence this bit.
        if (r.seen)
            Game.cutbits = 1u << 16;
        Hub = r.hub;
        // Steps out over the gate from the hub's side. It is this crossing that starts the cut,
        // and new_mode goes to 1 along with it.
        player->obj.oldpos = {0.0f, 0.0f, 0.5f};
        player->obj.pos = {0.0f, 0.0f, -0.5f};
        HubSelect(player);
        EXPECT_EQ(Hub, -1);
        EXPECT_EQ(gamecut, r.cut);
        EXPECT_EQ(new_mode, r.cut >= 0 ? 1 : -1);
        if (r.cut >= 0) {
            // The bit is set when the cut is started, and a set bit is what keeps it from playing
            // again, as the row with seen shows.
            EXPECT_TRUE(Game.cutbits & (1u << r.cut));
        }
    }
}

TEST(Hub, TheNearestDoorWithinReachIsChosen)
{
    struct row_s {
        const char *what;
        int hub;
        float x, z;
        int door;
    } rows[] = {
        {"on door 0", 0, 0.0f, 10.0f, 0},
        {"nearer door 0", 0, 1.4f, 10.0f, 0},
        {"nearer door 1: it takes over", 0, 1.6f, 10.0f, 1},
        {"halfway: the lower door", 0, 1.5f, 10.0f, 0},
        {"2.0 from every door", 0, 0.0f, 12.0f, -1},
        {"by the boss door", 0, 15.0f, 11.0f, 5},
        {"hub 5 reaches 4.0", 5, 0.0f, 13.5f, 0},
        {"hub 5 has no sixth door", 5, 15.0f, 13.0f, -1},
    };
    // Doors stand 3 apart, so x = 1.4 is 1.4 from door 0 and 1.6 from door 1, and a tie at 1.5
    // goes to the lower number. A distance of exactly 2.0 is already out of reach. In the last row
    // door 4 is about 4.24 away, beyond the 4.0 of hub 5, and the nearer sixth point does not
    // count.
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        hub_fixture_s f(50, r.hub);
        Game.hub[r.hub].flags = HUB_OPEN;
        // Enough relics to open all five doors of hub 5; the rows about hub 0 are not affected.
        Game.relics = 25;
        Hub = r.hub;
        place(r.x, r.z);
        tick();
        EXPECT_EQ(HubLevel, r.door);
        // The boss door can be chosen but is not available here, because the hub has neither its
        // crystals nor its boss bit.
        EXPECT_EQ(HubLevel_available, r.door >= 0 && r.door < 5 ? 1 : 0);
        EXPECT_EQ(hub_vr_level, r.door);
    }
    // A hub whose flags are all clear chooses nothing.
    hub_fixture_s f(50);
    Hub = 0;
    place(0.0f, 10.0f);
    tick();
    EXPECT_EQ(HubLevel, -1);
}

TEST(Hub, StandingOnAnOpenDoorWarpsAfterOneSecond)
{
    for (int hz : {50, 60}) {
        SCOPED_TRACE(hz);
        hub_fixture_s f(hz);
        Game.hub[0].flags = HUB_OPEN;
        Hub = 0;
        place(0.0f, 10.0f);
        // One tick short of a second: the count has to rise by one a tick without starting the
        // warp.
        for (int t = 1; t < hz; t++) {
            tick();
            ASSERT_EQ(warp_level, -1) << t;
            EXPECT_EQ(in_finish_range, t);
        }
        EXPECT_EQ(in_finish_pos.z, 10.0f);
        // Clears the log so that the list below holds just the calls of the tick that starts the
        // warp.
        world_calls.clear();
        tick();
        EXPECT_EQ(warp_level, 10);
        EXPECT_EQ(hub_vr_image, 10);
        EXPECT_EQ(finish_frames, hz);
        EXPECT_EQ(HubLevelAngle, (int16_t)0x8000) << "from the door to the point before it";
        EXPECT_EQ(hubwarp_newpos.z, 10.0f);
        EXPECT_EQ(without("GameSfxLoop"), (lines{"AddWarpDebris", "GameSfx 30"}));
        // The warp runs its length, then asks for the door's level.
        for (int t = 1; t < hz; t++) {
            tick();
            ASSERT_EQ(new_level, -1) << t;
        }
        tick();
        EXPECT_EQ(new_level, 10);
    }
}

TEST(Hub, TheDoorCountsOnlyWithinFiveOfAPointAboveItFromThePlayersMiddle)
{
    struct row_s {
        float y;  // of the player's feet; his middle is half a unit higher
        int count;
    } rows[] = {{0.0f, 1}, {5.0f, 1}, {5.6f, 0}, {-3.4f, 1}, {-4.6f, 0}};
    // The rows fit a point about 1 above the door. From there the player's middle is 0.5, 4.5,
    // 5.1, 3.9 and 5.1 away, so the third and the last fall outside the five.
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.y);
        hub_fixture_s f(50);
        Game.hub[0].flags = HUB_OPEN;
        Hub = 0;
        // Set by hand because place() puts the feet at y = 0.
        player->obj.pos = player->obj.oldpos = {0.0f, r.y, 10.0f};
        tick();
        EXPECT_EQ(HubLevel, 0) << "the door is chosen by its distance across";
        EXPECT_EQ(in_finish_range, r.count);
    }
}

TEST(Hub, WalkingToANearerDoorStartsItsCountAgain)
{
    hub_fixture_s f(50);
    Game.hub[0].flags = HUB_OPEN;
    Hub = 0;
    place(0.0f, 10.0f);
    for (int t = 0; t < 30; t++)
        tick();
    EXPECT_EQ(in_finish_range, 30);
    // At x = 1.6 he is 1.4 from door 1 and 1.6 from door 0. The choice changes at once, and the 30
    // ticks gathered on door 0 are lost.
    place(1.6f, 10.0f);
    tick();
    EXPECT_EQ(HubLevel, 1);
    EXPECT_EQ(in_finish_range, 0) << "1.4 from door 1: not on it";
    // Now on door 1, he needs the full 50 ticks of a second at 50 Hz, and the level is 10 + 1.
    place(3.0f, 10.0f);
    for (int t = 0; t < 50; t++)
        tick();
    EXPECT_EQ(warp_level, 11);
}

TEST(Hub, ShutAndEmptyDoorsPushThePlayerOff)
{
    struct row_s {
        const char *what;
        uint8_t flags;
        int empty_door; // -1 none
        float x, z;
        int ticks;
        float dx, dz; // moved on the last tick, in push steps
        int door_after;
    } rows[] = {
        {"a shut level door, along its direction", HUB_OPEN | HUB_CRYSTALS, -1, 3.0f, 10.0f, 1, 0.0f, -1.0f, 1},
        {"an empty open door once the count is reached", HUB_OPEN, 2, 6.0f, 10.0f, 50, 0.0f, -1.0f, -1},
        {"an empty open door before that", HUB_OPEN, 2, 6.0f, 10.0f, 49, 0.0f, 0.0f, 2},
        {"an empty boss door, away from its point", HUB_OPEN | HUB_BOSS, 5, 15.5f, 10.0f, 50, 1.0f, 0.0f, -1},
        {"a shut boss door", HUB_OPEN, -1, 15.0f, 10.5f, 1, 0.0f, 1.0f, 5},
    };
    for (int hz : {50, 60}) {
        for (const row_s &r : rows) {
            SCOPED_TRACE(std::string(r.what) + " at " + std::to_string(hz));
            hub_fixture_s f(hz);
            Game.hub[0].flags = r.flags;
            // Level -1 makes a door empty without shutting it: it still counts up like one that
            // leads somewhere.
            if (r.empty_door >= 0)
                HData[0][r.empty_door] = -1;
            Hub = 0;
            place(r.x, r.z);
            // The rows give ticks for 50 Hz. A count of 50 means the whole second and 49 one tick
            // less, so at 60 Hz they become 60 and 59, while a single tick stays one.
            int ticks = r.ticks == 50 ? hz : r.ticks == 49 ? hz - 1 : r.ticks;
            for (int t = 1; t < ticks; t++)
                tick();
            // Taken just before the last tick, so that the difference is one push and not the sum
            // of several.
            kavec_s before = player->obj.pos;
            tick();
            float step = hz == 60 ? 0.05f : 0.06f;
            EXPECT_NEAR(player->obj.pos.x - before.x, r.dx * step, 1e-5f);
            EXPECT_NEAR(player->obj.pos.z - before.z, r.dz * step, 1e-5f);
            // An empty door is let go once it has pushed him, so no door is chosen afterwards. A
            // shut door pushes from the first tick and stays chosen.
            EXPECT_EQ(HubLevel, r.door_after);
            EXPECT_EQ(warp_level, -1);
        }
    }
}

TEST(Hub, ThePlayerTumblingOutOfADoorNeitherEntersNorIsPushed)
{
    hub_fixture_s f(50);
    Game.hub[0].flags = HUB_OPEN | HUB_CRYSTALS;
    HData[0][5] = -1; // even the emptied boss door leaves him alone
    // The hub he is in is also the one he last came out of, and the tumble stands at 0 of its 3.0,
    // so it is still running through all the ticks below.
    Hub = last_hub = 0;
    tumble_time = 0.0f;
    tumble_duration = 3.0f;
    for (float x : {0.0f, 15.0f}) {
        place(x, 10.0f);
        // Sixty ticks are more than the 50 of a full count, so an emptied door that counted would
        // have pushed him by then. Door 0 is shut here and would push on the first tick.
        for (int t = 0; t < 60; t++)
            tick();
        EXPECT_EQ(player->obj.pos.z, 10.0f);
        EXPECT_EQ(warp_level, -1);
        EXPECT_EQ(in_finish_range, 0);
    }
}

// Object-table rows drawn into a scene of their own: each row's object
// carries its row in its box, so that the drawing's clip test tells which
// row was drawn and where.
struct drawn_rows_s {
    kagscn_s scene{};
    std::vector<kagobj_s> gobjs;
    std::vector<kagobj_s *> gobj_ptrs;
    std::vector<kainstance_s> inst;
    std::vector<kaspecial_s> sp;
    std::vector<int> rows;
    int (*clip)(const kavec_s *, const kavec_s *, const kamtx_s *) = om_rndr_clip;
    // Static because the clip test is a plain function pointer; it leads to the drawn list of the
    // latest drawn_rows_s.
    static std::vector<std::pair<int, kavec_s>> *seen;
    std::vector<std::pair<int, kavec_s>> drawn;
    // The vectors get their full size here and do not grow later, so the pointers taken into them
    // below stay valid.
    explicit drawn_rows_s(std::vector<int> r) : gobjs(r.size()), gobj_ptrs(r.size()), inst(r.size()), sp(r.size()), rows(r)
    {
        for (size_t i = 0; i < r.size(); i++) {
            gobjs[i].count = 1;
            gobjs[i].bbox_min = {(float)r[i], 0.0f, 0.0f};
            gobj_ptrs[i] = &gobjs[i];
            // The instance names its object by index into the scene's gobjs, so both have to keep
            // the order of the row list.
            inst[i].gobj = (int32_t)i;
            inst[i].flags.bits = KAINST_ENABLED;
            sp[i].instance = &inst[i];
            ObjTab[r[i]].obj = {&scene, &sp[i]};
        }
        scene.gobjs = gobj_ptrs.data();
        scene.numgobjs = (int32_t)r.size();
        seen = &drawn;
        // Elements 12 to 14 of the matrix are its translation, the place of the object. Answering
        // that the box is out of view ends the drawing there, so the objects need no geometry.
        om_rndr_clip = [](const kavec_s *min, const kavec_s *, const kamtx_s *m) {
            seen->push_back({(int)min->x, kavec_s{m->m[12], m->m[13], m->m[14]}});
            return (int)KARNDR_CLIP_OUT;
        };
    }
    std::vector<int> drawn_rows() const
    {
        std::vector<int> out;
        for (const auto &d : drawn)
            out.push_back(d.first);
        return out;
    }
    bool shown(int row) const
    {
        // Reads the enabled bit and not the drawn list. A row that was not given to this scene
        // counts as not shown.
        for (size_t i = 0; i < rows.size(); i++)
            if (rows[i] == row)
                return inst[i].flags.bits & KAINST_ENABLED;
        return false;
    }
    ~drawn_rows_s()
    {
        om_rndr_clip = clip;
        // The rows are left empty, so that no table entry keeps pointing into this scene after it
        // is gone.
        for (int r : rows)
            ObjTab[r].obj = kahspecial_s{};
    }
};
std::vector<std::pair<int, kavec_s>> *drawn_rows_s::seen;

TEST(Hub, TheLevelNameSlidesInAndThePreviewShowsStaticUntilItIsIn)
{
    for (int hz : {50, 60}) {
        SCOPED_TRACE(hz);
        hub_fixture_s f(hz);
        // Row 33 is 23 plus level 10 and appears once the name is in. Until then row 102 is drawn
        // in its place, and row 22 follows in both cases.
        drawn_rows_s d({22, 23 + 10, 102});
        Game.hub[0].flags = HUB_OPEN;
        Hub = 0;
        place(0.0f, 11.5f); // by door 0, not on it
        // 0.333 is reached after 20 steps of 1/60 (19.98 rounded up) or 17 steps of 0.02 (16.65
        // rounded up).
        int in = hz == 60 ? 20 : 17; // 0.333 at 1/60 or 0.02 a tick
        for (int t = 1; t <= in; t++) {
            tick();
            // Keeps one tick's drawing in the list, so the check after the loop sees the last tick
            // alone.
            d.drawn.clear();
            HubDrawItems();
            EXPECT_EQ(hubleveltext_level, 10);
            EXPECT_EQ(hubleveltext_i, 0);
            EXPECT_EQ(hubleveltext_open, 1);
            if (t < in) {
                ASSERT_LT(hubleveltext_pos, HUB_TEXT_IN) << t;
                // On the first tick the screen still has scale 0, so the drawn rows are not
                // checked then.
                if (hub_vr_scale > 0.0f) {
                    EXPECT_EQ(d.drawn_rows(), (std::vector<int>{102, 22})) << t;
                }
            }
        }
        EXPECT_EQ(hubleveltext_pos, HUB_TEXT_IN);
        EXPECT_EQ(d.drawn_rows(), (std::vector<int>{33, 22}));
        EXPECT_EQ(d.drawn[0].second.y, hub_vr_pos.y);
        // Walking off slides it out again; gone, it names no level.
        place(0.0f, 30.0f);
        // The way out takes as many ticks as the way in.
        for (int t = 1; t <= in; t++)
            tick();
        EXPECT_EQ(hubleveltext_pos, 0.0f);
        EXPECT_EQ(hubleveltext_level, -1);
    }
}

TEST(Hub, ThePreviewGrowsOnlyForAnOpenLevelDoorAndFollowsTheCameraRail)
{
    for (int hz : {50, 60}) {
        SCOPED_TRACE(hz);
        hub_fixture_s f(hz);
        Game.hub[0].flags = HUB_OPEN;
        Hub = 0;
        place(0.0f, 11.5f);
        // Both steps make 2 units of scale a second, so the screen is full after half a second.
        float step = hz == 60 ? 0.0333333f : 0.04f;
        // The scale moves towards the old target before the tick sets a new one, so a change shows
        // one tick late. That is why the scale still grows on the first tick by the boss door and
        // shrinks on the next.
        tick();
        EXPECT_EQ(hub_vr_scale, 0.0f);
        EXPECT_EQ(hub_vr_newscale, 1.0f);
        tick();
        EXPECT_FLOAT_EQ(hub_vr_scale, step);
        // By the boss door the screen shrinks away.
        place(15.0f, 11.5f);
        tick();
        EXPECT_FLOAT_EQ(hub_vr_scale, 2.0f * step);
        EXPECT_EQ(hub_vr_newscale, 0.0f);
        tick();
        EXPECT_FLOAT_EQ(hub_vr_scale, step);
        tick();
        EXPECT_NEAR(hub_vr_scale, 0.0f, 1e-6f);
    }
    struct row_s {
        float fraction;
        float x; // of the target on the path (i - 14, 5, 0)
    } rows[] = {{0.0f, 0.0f}, {0.375f, 1.5f}, {0.5f, 2.0f}, {1.0f, 4.0f}, {1.5f, 4.0f}, {-0.5f, 0.0f}};
    // The path has five points and so four stretches: 0.375 of the way is 1.5 stretches, x = 1.5.
    // Fractions below 0 or above 1 stop at the ends.
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.fraction);
        hub_fixture_s f(50);
        RailPosition rail{};
        rail.fALONG = r.fraction;
        RailPosition *was = best_cRPos;
        // The rail is a local, so the former pointer goes back right after the step, before any
        // check.
        best_cRPos = &rail;
        Hub = 0;
        hub_vr_pos = {10.0f, 0.0f, 0.0f};
        HubMoveVR();
        best_cRPos = was;
        // One step covers a tenth of what is left: for a target of 1.5 the screen goes from 10 to
        // 9.15, and its height from 0 to 0.5.
        EXPECT_FLOAT_EQ(hub_vr_pos.x, 10.0f + (r.x - 10.0f) * 0.1f);
        EXPECT_FLOAT_EQ(hub_vr_pos.y, 0.5f);
    }
}

TEST(Hub, DoorsShowWhatTheirLevelsWonAndTheSignsFollowTheLanguage)
{
    hub_fixture_s f(50);
    drawn_rows_s d({1, 2, 3, 193, 194, 195, 196, 197, 199, 115, 116, 117, 118, 119, 120, 121, 84});
    // Six flags give four items, one at each of the door's places, so of the flags that share a
    // place a single one shows.
    Game.level[10].flags = LEVEL_CRATEGEM | LEVEL_CRYSTAL | LEVEL_GOLD | LEVEL_SAPPHIRE | LEVEL_GREEN | LEVEL_RED;
    Game.level[12].flags = LEVEL_PURPLE;
    Game.level[13].flags = LEVEL_BONUSGEM | LEVEL_RED | LEVEL_PLATINUM;
    Game.level[15].flags = LEVEL_CRYSTAL; // the boss door shows nothing
    HData[1][HDATA_FENCE] = 84;
    Game.language = 2;
    HubDrawItems();
    struct item_s {
        int row, point;
    } want[] = {{194, 0}, {193, 2}, {2, 4}, {196, 6}, {199, 22}, {1, 28}, {195, 30}};
    // Stops the case on a wrong count, as the loop below would otherwise read past the end of
    // want. The signs and the fence are missing from the list because HubDrawItems switches them
    // on or off without drawing them.
    ASSERT_EQ(d.drawn.size(), sizeof want / sizeof want[0]);
    for (size_t i = 0; i < d.drawn.size(); i++) {
        EXPECT_EQ(d.drawn[i].first, want[i].row) << i;
        // Item point i has x = i, so the drawn x names the point. Door d has the points 8d, 8d +
        // 2, 8d + 4 and 8d + 6: door 3's two items lie at 28 and 30.
        EXPECT_EQ(d.drawn[i].second.x, (float)want[i].point) << i;
    }
    // Language n shows row 115 + n, so language 2 leaves 117 as the one sign on.
    for (int row = 115; row <= 120; row++)
        EXPECT_EQ(d.shown(row), row == 117) << row;
    EXPECT_TRUE(d.shown(84)) << "hub 1 is closed: its fence stands";
    Game.hub[1].flags = HUB_OPEN;
    Game.language = 99;
    HubDrawItems();
    EXPECT_FALSE(d.shown(84));
    EXPECT_TRUE(d.shown(115)) << "the double-byte language shows the first sign";
    // In this mode row 121 replaces the language signs. The mode is set back by hand because the
    // fixture does not do it.
    GameMode = 1;
    HubDrawItems();
    GameMode = 0;
    for (int row = 115; row <= 120; row++)
        EXPECT_FALSE(d.shown(row)) << row;
    EXPECT_TRUE(d.shown(121));
}

TEST(Hub, ThePlayerComesBackTwiceTheDoorsDepthInFrontOfIt)
{
    struct row_s {
        const char *what;
        int from, remembered, character;
        uint16_t won;
        float x; // of the door's point
        int action;
        float start, add;
    } rows[] = {
        {"back from door 2's level, nothing won", 12, 0, 0, 0, 6.0f, 85, 32.0f, 50.0f},
        {"with a crystal", 12, 0, 0, LEVEL_CRYSTAL, 6.0f, 86, 32.0f, 50.0f},
        {"the second character with a crystal", 13, 0, 1, LEVEL_CRYSTAL, 9.0f, 86, 46.0f, 90.0f},
        {"the boss beaten is booked at once", 15, 0, 0, LEVEL_BEATEN, 15.0f, 85, 32.0f, 50.0f},
        {"from no level: the door last recorded", -1, 4, 0, 0, 12.0f, 85, 32.0f, 50.0f},
        {"from a level behind no door: the door last recorded", LID_OUTSIDE, 4, 0, 0, 12.0f, 85, 32.0f, 50.0f},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        hub_fixture_s f(50);
        temp_hublevel = r.remembered;
        tumble_character = r.character;
        new_lev_flags = r.won;
        player->obj.min.y = 0.25f;
        player->obj.scale = 2.0f;
        kavec_s out = {9.0f, 9.0f, 9.0f};
        HubStart(player, 0, r.from, &out);
        EXPECT_EQ(out.x, r.x);
        // The door is at z = 10 and the point before it at z = 9, so twice that depth gives 10 - 2
        // = 8.
        EXPECT_EQ(out.z, 8.0f);
        // The foot is at 0.25 and the scale is 2, hence 0 - 0.5.
        EXPECT_EQ(out.y, -0.5f) << "no ground: at the door's height less the scaled foot";
        EXPECT_EQ(tumble_oldpos.z, 10.0f);
        EXPECT_EQ(tumble_newpos.z, 8.0f);
        // Masked to 16 bits so that the half turn compares equal whether the heading is held as
        // signed or not.
        EXPECT_EQ(tumble_hdg & 0xFFFF, 0x8000);
        EXPECT_EQ(tumble_action, r.action);
        EXPECT_EQ(tumble_time, 0.0f);
        EXPECT_EQ(tumble_item_starttime, r.start);
        EXPECT_EQ(tumble_item_addtime, r.add);
        if (r.won == LEVEL_BEATEN) {
            // HubStart has moved the won flags into the level's record and cleared them, so they
            // cannot be booked twice.
            EXPECT_EQ(Game.level[15].flags, LEVEL_BEATEN);
            EXPECT_EQ(new_lev_flags, 0);
        }
    }
    {
        // A door facing aslant: the place lies along its direction, twice
        // the depth from the door to the point beyond it.
        hub_fixture_s f(50);
        // The direction becomes (1, -1). Doubled and added to the door at (3, 10) it gives (5, 8),
        // and the heading 0x6000 is 135 degrees.
        f.door_pts[2 * 1 + 3] = {4.0f, 0.0f, 9.0f};
        kavec_s out{};
        HubStart(player, 0, 11, &out);
        EXPECT_EQ(out.x, 5.0f);
        EXPECT_EQ(out.z, 8.0f);
        EXPECT_EQ(tumble_hdg & 0xFFFF, 0x6000);
    }
    // A hub without its door spline starts him at the origin, no tumble.
    hub_fixture_s f(50);
    // A value from an earlier tumble, so that the -1 below has to come from HubStart itself. Hub 3
    // has no door spline because the fixture gave its splines to hub 0.
    tumble_action = 86;
    kavec_s out = {9.0f, 9.0f, 9.0f};
    HubStart(player, 3, 12, &out);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.y, 0.0f);
    EXPECT_EQ(out.z, 0.0f);
    EXPECT_EQ(tumble_action, -1);
    EXPECT_TRUE(world_calls.empty());
}

} // namespace

// Cut movies and story cuts: a movie of three hand-made parts loaded on the
// loader thread behind the loading screen, played chained at its rates
// with the sound driver silent (the first part's sound never starts, so the
// picture waits a bounded time) and ended into the game; the parts' tables
// as loaded; the title's looping part and its second run; characters found
// by name; the fade-out locator; the lights of each part; the choice of a
// space cut; a story cut whose characters have no models, and one held by a
// silent voice.
#include <gtest/gtest.h>

#include <stdio.h>

#include <atomic>
#include <sstream>
#include <string.h>
#include <string>
#include <vector>

#define OM_TEST_SERVICES_VIDEO
#define OM_TEST_SERVICES_HEAP
#define OM_TEST_SERVICES_DATA
#include "tests/support/om_test_services.h"
#include "game/bgload.h"
#include "game/creature.h"
#include "ka3d/kaanim.h"
#include "game/cut.h"
#include "game/main.h"
#include "gamelib/gcutscn.h"
#include "ka3d/kacamera.h"
#include "ka3d/kagobj.h"
#include "ka3d/kalight.h"
#include "ka3d/kamtl.h"
#include "ka3d/karndr.h"
#include "ka3d/katex.h"
#include "ka3d/kavport.h"
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "kaps2/ps2video.h"
#include "port/data/om_heap.h"
#include "port/gameplay/wide/om_wide.h"
#include "port/host/om_ee.h"
#include "port/host/om_game.h"
#include "port/host/om_hz.h"
#include "port/host/om_stubs.h"
#include "tests/game/main/world_fakes.h"
#include "tests/gamelib/gcutscn/gcut_curves.h"
#include "tests/kacore/kafile_host0.h"
#include "tests/port/host/boot/check/om_run_fork.h"

// The story cut's packet: a test stands for the character's animation
// reaching its end.
extern AnimPacket CutAnim;

namespace {

using lines = std::vector<std::string>;

// A cutscene file with no systems, of a length in frames, written by
// cutfile.py (which writes the fixture disc's movie parts too).
std::string cut_file(float length)
{
    char cmd[512];
    snprintf(cmd, sizeof cmd, "/usr/bin/python3 '%s/tests/game/cut/cutfile.py' %.9g -", OM_SOURCE_DIR,
             (double)length);
    std::string b;
    FILE *p = popen(cmd, "r");
    EXPECT_TRUE(p) << cmd;
    if (!p)
        return b;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        b.append(buf, n);
    EXPECT_EQ(pclose(p), 0) << cmd;
    return b;
}

// The long outro's three parts, of 10, 6 and 8 frames.
void outro_files(void)
{
    kafile_host0::file("levels/b/outro/outro.cut", cut_file(10.0f));
    kafile_host0::file("levels/b/outro2/outhouse.cut", cut_file(6.0f));
    kafile_host0::file("levels/b/outro2/iceberg.cut", cut_file(8.0f));
}

unsigned char *super_buffer(void)
{
    static unsigned char *sb = (unsigned char *)malloc(MAIN_SUPERBUFFER_SIZE);
    om_load_buffer(sb, MAIN_SUPERBUFFER_SIZE);
    superbuffer_base = superbuffer_reset_base = sb;
    superbuffer_end = sb + MAIN_SUPERBUFFER_SIZE;
    superbuffer_ptr = sb;
    return sb;
}

// ---- the whole movie on the game thread -------------------------------------------

std::atomic<bool> s_done;
SDL_threadID s_game_thread;
std::vector<std::string> s_log;

// The movie's frames (the sound update of each frame while the movie is
// on) and the load's first step, with the thread that made them.
void on_call(const char *name, int a, int)
{
    std::string n = name;
    const char *who = SDL_ThreadID() == s_game_thread ? "game" : "loader";
    char t[96];
    if (n == "UpdateGameSfx" && cut_on && CutInst[cutworldix]) {
        snprintf(t, sizeof t, "frame %d %.2f %s", (int)cutworldix, (double)CutInst[cutworldix]->rate, who);
        s_log.push_back(t);
    } else if (n == "InitSpecular") {
        snprintf(t, sizeof t, "load %s", who);
        s_log.push_back(t);
    } else if (n == "GameSfx") {
        snprintf(t, sizeof t, "sound %d", a);
        s_log.push_back(t);
    }
}

int movie_game(int, void *)
{
    s_game_thread = SDL_ThreadID();
    super_buffer();
    KaPs2Init();
    SWIDTH = 640;
    SHEIGHT = 512;
    KaPs2InitVideo(SWIDTH, 256, 0, 49, 3);
    world_engine();
    CreateFadeMtl();
    BGLoadInit();
    InitCutScenes();
    PlayCutMovie(4);
    s_done = true;
    for (;;)
        om_ee_idle();
}

lines play_outro(int hz)
{
    std::string dir = std::string(getenv("OM_TEST_TMP") ? getenv("OM_TEST_TMP") : "/tmp") + "/test_cut/outro" +
                      std::to_string(hz) + "/";
    EXPECT_EQ(system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    om_fork_result_s r = om_fork_run(dir, [&] {
        om_test_services_doubles();
        kafile_host0::setup("test_cut");
        outro_files();
        om_stub_set_continue(true);
        om_test_services_real_video();
        om_hz = hz;
        om_wide_set(4.0f / 3.0f, 0.0f);
        world_hook = on_call;
        if (!om_game_init(true, hz) || !om_game_start(movie_game, 0, nullptr))
            return 90;
        for (int i = 0; i < 60000 && !s_done; i++)
            SDL_Delay(1);
        int state = om_game_stop(5000);
        for (const std::string &l : s_log)
            printf("%s\n", l.c_str());
        printf("done %d state %d cut_on %d movie %d\n", (int)s_done, state, (int)cut_on, (int)cutmovie);
        return s_done ? 0 : 1;
    });
    EXPECT_EQ(r.code, 0) << r.err;
    lines out;
    std::istringstream in(r.out);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

TEST(CutMovie, ThreePartsLoadBehindTheScreenChainAtTheirRatesAndEndIntoTheGame)
{
    struct {
        int hz;
        const char *first_rate, *rate;
        int hold;
    } rows[] = {{60, "0.40", "0.50", 3 * 60}, {50, "0.48", "0.60", 3 * 50}};
    for (auto &row : rows) {
        SCOPED_TRACE(row.hz);
        lines l = play_outro(row.hz);
        ASSERT_FALSE(l.empty());
        EXPECT_EQ(l.back().substr(0, 7), "done 1 ") << "the movie returned";
        EXPECT_NE(l.back().find("cut_on 0 movie -1"), std::string::npos) << "it ended and nothing follows it";
        std::vector<int> parts;
        int held = 0, loads = 0, first_frames = 0;
        bool first_sound = false;
        for (const std::string &x : l) {
            std::istringstream in(x);
            std::string kind, who, rate;
            int part = -1;
            in >> kind;
            if (kind == "load") {
                in >> who;
                EXPECT_EQ(who, "loader") << "the movie loads behind the loading screen";
                loads++;
            } else if (kind == "sound") {
                int id;
                in >> id;
                if (id == 176)
                    first_sound = true;
            } else if (kind == "frame") {
                in >> part >> rate >> who;
                EXPECT_EQ(who, "game");
                if (parts.empty() || parts.back() != part)
                    parts.push_back(part);
                // The first frame shows the rate the part was made with; the
                // hold takes it from the first tick on.
                if (part == 0 && first_frames++ == 0) {
                    EXPECT_EQ(rate, row.rate);
                } else if (part == 0 && rate == "0.00") {
                    held++;
                } else if (part == 0) {
                    EXPECT_EQ(rate, row.first_rate);
                } else {
                    EXPECT_EQ(rate, row.rate) << x;
                }
            }
        }
        EXPECT_EQ(loads, 1);
        EXPECT_TRUE(first_sound) << "the first part starts its sound";
        EXPECT_EQ(parts, (std::vector<int>{0, 1, 2})) << "the parts chain in order";
        // The sound never begins: the picture waits for it three seconds
        // of ticks, then plays without it.
        EXPECT_EQ(held, row.hold);
    }
}

// ---- the parts as loaded ------------------------------------------------------------

class CutLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        om_test_services_doubles();
        om_test_services_real_heap();
        kafile_host0::setup("test_cut_load");
        om_stub_set_continue(true);
        super_buffer();
        world_calls.clear();
        world_hook = [](const char *, int, int) {};
        KaGCutSceneSysInit(nullptr);
        cutmovie = -1;
        logos_played = 0;
    }
};

TEST_F(CutLoad, ThePartsChainWithTheirSoundsGroupsAndNames)
{
    outro_files();
    ASSERT_EQ(LoadCutMovie(4), 1);
    for (int i = 0; i < 3; i++)
        ASSERT_TRUE(CutInst[i]) << i;
    EXPECT_EQ(CutInst[3], nullptr);
    EXPECT_EQ(CutInst[0]->chain, CutInst[1]);
    EXPECT_EQ(CutInst[1]->chain, CutInst[2]);
    EXPECT_EQ(CutInst[2]->chain, nullptr);
    EXPECT_EQ(CutInst[0]->endcallback, CutSceneNextFunction);
    EXPECT_EQ(CutInst[2]->endcallback, CutSceneEndFunction);
    EXPECT_EQ((std::vector<int>{CutAudio[0], CutAudio[1], CutAudio[2], CutAudio[3]}),
              (std::vector<int>{176, -1, -1, -1}));
    EXPECT_EQ((std::vector<int>{cutdebgroups[0], cutdebgroups[1], cutdebgroups[2]}), (std::vector<int>{13, 14, 15}));
    EXPECT_STREQ(CutInst[0]->name, "\\outro\\outro.cu") << "the last 16 characters, cut to 15";
    // The character table names 12 files: rows that differ only in letter
    // case share one model.
    EXPECT_EQ(ghg_inst_count, 12);
    CloseCutMovie(0);
    EXPECT_EQ(CutInst[0], nullptr);
    EXPECT_EQ(active_cutscene_instances, nullptr);
}

TEST_F(CutLoad, AMissingPartEndsTheMovieBeforeItAndAMissingFirstPartPlaysNothing)
{
    kafile_host0::file("levels/b/outro/outro.cut", cut_file(10.0f));
    kafile_host0::file("levels/b/outro2/iceberg.cut", cut_file(8.0f));
    ASSERT_EQ(LoadCutMovie(4), 1);
    EXPECT_TRUE(CutInst[0]);
    EXPECT_EQ(CutInst[1], nullptr);
    EXPECT_EQ(CutInst[0]->chain, nullptr);
    EXPECT_EQ(CutInst[0]->endcallback, CutSceneEndFunction) << "the part before the gap ends the movie";
    CloseCutMovie(0);
    EXPECT_EQ(LoadCutMovie(0), 0) << "the title without its files";
    EXPECT_EQ(LoadCutMovie(2), 0) << "the movie without content";
    CloseCutMovie(0);
}

TEST_F(CutLoad, TheOutrosFirstPartRunsSlowerAndTheRateOverrideWins)
{
    outro_files();
    ASSERT_EQ(LoadCutMovie(4), 1);
    struct {
        int movie, part, hz;
        float frig, rate;
    } rows[] = {{4, 0, 60, 0, 0.4f}, {4, 1, 60, 0, 0.5f}, {3, 0, 50, 0, 0.48f}, {1, 0, 50, 0, 0.6f},
                {4, 0, 60, 0.25f, 0.25f}};
    for (auto &r : rows) {
        cutmovie = r.movie;
        cutworldix = r.part;
        om_hz = r.hz;
        cutratefrig = r.frig;
        SetCutMovieRate();
        EXPECT_FLOAT_EQ(CutInst[r.part]->rate, r.rate) << r.movie << " part " << r.part << " at " << r.hz;
    }
    cutratefrig = 0.0f;
    om_hz = 60;
    CloseCutMovie(0);
}

TEST_F(CutLoad, TheTitleLoopsItsLastPartAndASecondRunStartsNearTheLogosEnd)
{
    kafile_host0::file("levels/b/logos/logos1.cut", cut_file(300.0f));
    kafile_host0::file("levels/b/logos/logos2.cut", cut_file(50.0f));
    cutmovie = 0;
    ASSERT_EQ(LoadCutMovie(0), 1);
    ASSERT_TRUE(CutInst[1]);
    EXPECT_EQ(CutInst[0]->endcallback, CutSceneNextLogoFunction) << "the logos' end opens the title menu";
    EXPECT_EQ(CutInst[0]->chain, CutInst[1]);
    EXPECT_TRUE(CutInst[1]->flags & INSTKAGCUT_LOOP) << "the title part loops under the menu";
    EXPECT_EQ(CutInst[1]->endcallback, nullptr);
    // The first run plays the logos' sound and waits for it; a later run
    // starts the music at once, 6 s of 30 frames before the logos' end.
    struct {
        int played;
        float time;
        lines sounds;
        int hold;
    } rows[] = {{0, 1.0f, {"GameSfx 172"}, 1}, {1, 300.0f - 180.0f, {"GameMusic 170 0"}, 0}};
    for (auto &r : rows) {
        SCOPED_TRACE(r.played);
        logos_played = r.played;
        world_calls.clear();
        StartCutMovie();
        EXPECT_EQ(CutInst[0]->time, r.time);
        lines sounds;
        for (const std::string &c : world_calls)
            if (c.rfind("GameSfx", 0) == 0 || c.rfind("GameMusic", 0) == 0)
                sounds.push_back(c);
        EXPECT_EQ(sounds, r.sounds);
        EXPECT_EQ(cutmovie_hold, r.hold);
    }
    CloseCutMovie(0);
    logos_played = 0;
    cutmovie = -1;
}

TEST_F(CutLoad, CharactersAreFoundByNameInAnyCaseWithTheirOwnLocators)
{
    int zeltor, tarko;
    csc_s chars[] = {{&zeltor, (char *)"z.ghg", (char *)"CS_Zeltor_Group"},
                     {&tarko, (char *)"t.ghg", (char *)"CS_Tarko_Group"},
                     {nullptr, nullptr, nullptr}};
    KAGCUTLOCATOR_s locs[4]{};
    KAGCUTLOCATORSYS_s ls{locs, nullptr, 4, 0};
    struct {
        const char *name;
        uintptr_t stored;
        uint8_t count;
        void *model;
        uint8_t first;
    } rows[] = {
        {"cs_zeltor_group", 1, 2, &zeltor, 1},   // another case, locators 1 and 2
        {"CS_TARKO_GROUP", 0, 4, &tarko, 0},     // all four
        {"CS_Nobody_Group", 3, 1, nullptr, 3},   // no model: its locators still bind
        {"CS_Tarko_Group", 3, 2, &tarko, 255},   // past the last locator
        {"CS_Tarko_Group", 255, 1, &tarko, 255}, // none stored
        {"CS_Tarko_Group", 2, 0, &tarko, 255},   // none counted
    };
    KAGCUTCHAR_s recs[6]{};
    for (int i = 0; i < 6; i++) {
        recs[i].name = (char *)rows[i].name;
        recs[i].locators = (KAGCUTLOCATOR_s *)rows[i].stored;
        recs[i].numlocators = rows[i].count;
    }
    KAGCUTCHARSYS_s cs{recs, 6};
    KAGCUTSCENE_s def{};
    def.chardef = &cs;
    def.locatordef = &ls;
    CutChar = chars;
    AppCutSceneFindCharacters(&def);
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(recs[i].character, rows[i].model);
        EXPECT_EQ(recs[i].firstlocator, rows[i].first);
        EXPECT_EQ(recs[i].locators, rows[i].first == 255 ? nullptr : &locs[rows[i].first]);
    }
    CutChar = nullptr;
}

// A part's "FadeOut" locator, switched on, steps the fade so that the
// screen is black when the part ends, once; at the part's very end it goes
// black at once.
TEST_F(CutLoad, AFadeOutLocatorReachesBlackByThePartsEnd)
{
    InitCutScenes();
    KAGCUTLOCATORTYPE_s type = {(char *)"fadeout", KAGCUTLOCTYPE_FUNCTION, -1, 0};
    Curves on({0, 0, 0, 0, 0, 0, 0, 1.0f}, 0);
    Curves off({0, 0, 0, 0, 0, 0, 0, 0.0f}, 0);
    struct {
        const char *what;
        float length, time;
        Curves *anim;
        int rate;
    } rows[] = {
        {"half way", 100.0f, 50.0f, &on, 5},
        {"half a frame left", 100.0f, 99.5f, &on, 510},
        {"at the very end", 100.0f, 100.0f, &on, 255},
        {"far from the end", 1000.0f, 1.0f, &on, 1},
        {"switched off", 100.0f, 50.0f, &off, -99},
        {"without an animation", 100.0f, 50.0f, nullptr, -99},
    };
    for (auto &r : rows) {
        SCOPED_TRACE(r.what);
        KaGCutSceneSysInit(cutscene_locatorfns);
        KAGCUTLOCATOR_s loc{};
        KaMtxSetIdentity(&loc.mtx);
        loc.anim = r.anim ? &r.anim->a : nullptr;
        KAGCUTLOCATORSYS_s ls{&loc, &type, 1, 1};
        KAGCUTSCENE_s def{};
        def.version = KAGCUTSCENE_VERSION;
        def.length = r.length;
        def.locatordef = &ls;
        KaGCutSceneFixUp(&def, nullptr, nullptr);
        ASSERT_EQ(type.index, 0);
        instKAGCUTSCENE_s *inst = instKaGCutSceneCreate(&def, nullptr, nullptr, "fade", (void **)&superbuffer_ptr);
        instKaGCutSceneStart(inst);
        KaGCutSceneSysUpdate(1);
        inst->time = r.time;
        fade_rate = -99;
        KaGCutSceneSysRender();
        EXPECT_EQ(fade_rate, r.rate);
        // Once only: a later frame leaves the step alone.
        fade_rate = -99;
        KaGCutSceneSysUpdate(1);
        KaGCutSceneSysRender();
        EXPECT_EQ(fade_rate, -99);
        instKaGCutSceneDestroy(inst);
    }
}

// ---- lights -----------------------------------------------------------------------

TEST_F(CutLoad, EachPartSetsItsLightsOrTheLevelsOrKeepsThem)
{
    struct {
        int movie, part;
        float ambient, dir0x; // the ambient grey and light 0's normalised x, or -1 for the level's lights
        bool kept;
    } rows[] = {
        {1, 2, 0.4f, -0.5f / 1.2247449f, false},
        {1, 6, 0, 0, true},                      // this part keeps the lights it has
        {2, 3, 0, 0, true},                      // movie 2 part 3 is the intro's part 6
        {2, 0, 0.75f, -0.5f / 1.2247449f, false}, // movie 2 part 0 is the intro's part 3
        {4, 0, 0.5f, -1.0f / 1.5f, false},       // the long outro's first part is the short one's
        {4, 1, 0.5f, 1.0f / 1.4361406f, false},
        {0, 0, -1, 0, false},                    // the title: the level's lights
        {1, 0, -1, 0, false},
        {3, 1, -1, 0, false},
    };
    for (auto &r : rows) {
        SCOPED_TRACE(testing::Message() << r.movie << " part " << r.part);
        cutmovie = r.movie;
        cutworldix = r.part;
        cutambcol = {9, 9, 9};
        world_calls.clear();
        SetCutSceneLights();
        bool level = !world_calls.empty() && world_calls.back() == "SetLevelLights";
        if (r.kept) {
            EXPECT_FALSE(level);
            EXPECT_EQ(cutambcol.x, 9.0f);
        } else if (r.ambient < 0) {
            EXPECT_TRUE(level);
        } else {
            EXPECT_FALSE(level);
            EXPECT_EQ(cutambcol.x, r.ambient);
            EXPECT_NEAR(cutdir[0].x, r.dir0x, 1e-6);
        }
    }
    // A light of colour zero has the zero direction, not a division by it.
    cutmovie = 1;
    cutworldix = 7;
    SetCutSceneLights();
    EXPECT_EQ(cutdir[2].x, 0.0f);
    EXPECT_EQ(cutdir[2].y, 0.0f);
    EXPECT_EQ(cutdir[2].z, 0.0f);
}

// ---- story cuts -------------------------------------------------------------------

TEST_F(CutLoad, ASpaceCutIsChosenFromTheProgress)
{
    struct {
        const char *what;
        int from, to, crystals;
        uint32_t seen;
        uint16_t lev_flags;
        int cut, level;
    } rows[] = {
        {"a first level of hub 0", 37, 1, 0, 0, 0, 1, 40},
        {"its first cut seen, two crystals", 37, 1, 2, 1u << 1, 0, 2, 40},
        {"four crystals, the two-crystal cut never seen", 37, 1, 4, 1u << 1, 0, 3, 40},
        {"all seen but the boss, going to the boss", 37, 21, 4, (1u << 1) | (1u << 3), 0, 4, 40},
        {"all seen, another level", 37, 2, 4, (1u << 1) | (1u << 3), 0, -1, 2},
        {"back from the boss of hub 0 with it beaten", 21, 37, 0, 0, 0x0800, 5, 40},
        {"back from level 21 without beating it", 21, 37, 0, 0, 0, -1, 37},
    };
    // Hub 0 holds levels 1, 2 and its boss level 21.
    memset(HData, -1, sizeof HData);
    HData[0][0] = 1;
    HData[0][1] = 2;
    HData[0][2] = 21;
    for (auto &r : rows) {
        SCOPED_TRACE(r.what);
        Demo = 0;
        Game.cutbits = r.seen;
        int h = HubFromLevel(r.to == 37 ? r.from : r.to);
        if (h >= 0 && h < 6)
            Game.hub[h].crystals = (uint8_t)r.crystals;
        new_lev_flags = r.lev_flags;
        new_level = r.to;
        gamecut_newlevel = -1;
        GetSpaceCut(r.from, r.to);
        EXPECT_EQ(gamecut, r.cut);
        EXPECT_EQ(new_level, r.level);
        if (r.cut >= 0) {
            EXPECT_TRUE(Game.cutbits & (1u << r.cut));
            EXPECT_EQ(gamecut_newlevel, r.to);
        }
    }
    new_lev_flags = 0;
}

TEST_F(CutLoad, RowsWithoutModelsAreSkippedAtOnceWithTheirSounds)
{
    // The hub's first villain cut, language 2: every row starts its sounds
    // on the tick it is reached, the hub's voices 12 ids on per language.
    Level = LEVEL_HUB;
    GameMode = 1;
    Game.language = 2;
    gamecut = 0;
    ResetTimer(&CutTimer);
    new_mode = -1;
    for (int i = 0; i < 12 && new_mode == -1; i++)
        UpdateGameCut();
    lines sounds;
    for (const std::string &c : world_calls)
        if (c.rfind("GameSfx", 0) == 0)
            sounds.push_back(c);
    EXPECT_EQ(sounds, (lines{"GameSfx 30", "GameSfx 221", "GameSfx 33", "GameSfx 30", "GameSfx 227", "GameSfx 33",
                             "GameSfx 30", "GameSfx 222", "GameSfx 33"}));
    EXPECT_EQ(gamecut_finished, 1);
    EXPECT_EQ(new_mode, 0) << "the hub restarts in its normal mode";
    GameMode = 0;
    Game.language = 0;
}

TEST_F(CutLoad, ASilentVoiceHoldsTheStoryCutThreeSeconds)
{
    // The hub's first villain cut with its first character loaded: it comes
    // on at once, then its talk waits for a voice that never begins.
    // Its coming-on (action 12) plays once and ends; the talk (6) has no
    // animation and never ends.
    static int model;
    static kaanimdata_s coming_on;
    static animlist row;
    coming_on.length = 2.0f;
    row.action = 12;
    row.speed = 1.0f;
    for (int hz : {60, 50}) {
        SCOPED_TRACE(hz);
        om_hz = hz;
        CRemap[181] = 5;
        CModel[5].obj = (KAHGOBJ_s *)&model;
        CModel[5].anmdata[12] = &coming_on;
        CModel[5].animlist[12] = &row;
        Level = LEVEL_HUB;
        GameMode = 1;
        gamecut = 0;
        pCutAnim = nullptr;
        ResetTimer(&CutTimer);
        int held = 0;
        // Ticks of the talk that end still waiting.
        for (int i = 0; i < 400; i++) {
            bool talking = pCutAnim && pCutAnim->action == 6;
            UpdateGameCut();
            if (talking && pCutAnim->action == 6 && gamecut_hold)
                held++;
        }
        EXPECT_EQ(held, 3 * hz);
        EXPECT_EQ(pCutAnim->action, 6) << "the talk plays on without its voice";
        EXPECT_EQ(gamecut_hold, 0);
        CModel[5] = CharacterModel{};
        CRemap[181] = -1;
        GameMode = 0;
    }
    om_hz = 60;
}

} // namespace

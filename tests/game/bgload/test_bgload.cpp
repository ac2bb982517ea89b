// The level load and its loading screen: the files a level opens, in order,
// by level and row flags; the loader thread and the game thread taking turns
// at each vblank (never both at once) while a level loads; a loading screen
// whose leaving character never loads still ends. Cases that run threads do
// so in a child process (the game thread never returns).
#include <gtest/gtest.h>

#include <atomic>
#include <ctype.h>
#include <sstream>
#include <string>
#include <vector>

#define OM_TEST_SERVICES_VIDEO
#include "tests/support/om_test_services.h"
#include "game/bgload.h"
#include "game/main.h"
#include "ka3d/kacamera.h"
#include "ka3d/kagobj.h"
#include "ka3d/kalight.h"
#include "ka3d/kamtl.h"
#include "ka3d/karndr.h"
#include "ka3d/katex.h"
#include "ka3d/kavport.h"
#include "kamath/katrig.h"
#include "port/data/om_heap.h"
#include "port/data/om_vfs.h"
#include "port/gameplay/wide/om_wide.h"
#include "port/host/om_ee.h"
#include "port/host/om_game.h"
#include "port/host/om_hz.h"
#include "port/host/om_stubs.h"
#include "sdk/sceio.h"
#include "tests/game/main/world_fakes.h"
#include "tests/port/host/boot/check/om_run_fork.h"

namespace {

using lines = std::vector<std::string>;

// Every file the game opens, as "open:<path>" in lower case with the
// device cut off; none exists.
om_vfs_s s_vfs;
std::vector<std::string> opens;
om_vfs_file_s *record_open(const om_vfs_s *, const char *path, int)
{
    std::string p = path;
    size_t c = p.rfind(':');
    if (c != std::string::npos)
        p = p.substr(c + 1);
    for (char &ch : p)
        ch = ch == '/' ? '\\' : (char)tolower((unsigned char)ch);
    while (!p.empty() && p[0] == '\\')
        p.erase(0, 1);
    opens.push_back(p);
    world_call(("open:" + p).c_str());
    return nullptr;
}

void files_absent(void)
{
    om_test_services_doubles();
    om_shim_vfs = &s_vfs;
    om_data_services.vfs_open = record_open;
    om_stub_set_continue(true);
}

void row(int level, const char *path, uint16_t flags, int character)
{
    static char paths[64][32];
    snprintf(paths[level], sizeof paths[level], "%s", path);
    LData[level].path = paths[level];
    LData[level].flags = flags;
    LData[level].character = (int16_t)character;
}

// The opens of one LoadLevel, on this thread, of a level in a fresh world.
std::vector<std::string> load(int level, const char *path, uint16_t flags)
{
    files_absent();
    row(level, path, flags, -1);
    world_engine();
    Level = level;
    SetLevel();
    static unsigned char buffer[1 << 16];
    superbuffer_base = superbuffer_reset_base = buffer;
    superbuffer_end = buffer + sizeof buffer;
    // A load buffer, as the program's super buffer is: the cut movie that
    // levels 39 and 41 load reads its models into it.
    om_load_buffer(buffer, sizeof buffer);
    ResetSuperBuffer();
    opens.clear();
    LoadLevel();
    return opens;
}

enum : uint16_t { CREATURES = 0x1, WORLD = 0x4, TERRAIN = 0x8, EFFECTS = 0x10, CRATES = 0x40, FRUIT = 0x100 };

bool has(const std::vector<std::string> &v, const std::string &s)
{
    return std::find(v.begin(), v.end(), s) != v.end();
}

// The per-level files of a level, in the order the load reads them: which
// of them exist does not change the order of the rest.
TEST(LevelLoad, FilesAreOpenedInTheirFixedOrderByLevelAndFlags)
{
    struct case_s {
        const char *name;
        int level;
        uint16_t flags;
        std::vector<std::string> order; // a subsequence of the opens
        std::vector<std::string> absent;
    };
    const case_s cases[] = {
        {"a level with its world, effects, fruit and creatures", 6, WORLD | EFFECTS | FRUIT | CREATURES,
         {"ats\\tarko\\angel.ats", "stuff\\grobo.gsc", "stuff\\font.gsc", "levels\\a\\l5.gsc", "stuff\\jeepbits.gsc", "stuff\\pause.gsc", "levels\\a\\l5.ptl", "stuff\\general.ptl", "levels\\a\\l5.cpt",
          "levels\\a\\l5.obj", "levels\\a\\l5.anm", "levels\\a\\l5.gra"},
         {"stuff\\redbits.gsc", "stuff\\crates.gsc", "levels\\a\\l5.ter"}},
        {"level 22 takes the red bits and not the jeep bits", 22, WORLD | CRATES,
         {"levels\\a\\l5.gsc", "stuff\\redbits.gsc", "stuff\\crates.gsc", "levels\\a\\l5.obj"},
         {"stuff\\jeepbits.gsc", "stuff\\pause.gsc", "levels\\a\\l5.ptl", "stuff\\grobo.gsc"}},
        {"the intro reads its five scenes and no world scene of its own", 39, WORLD,
         {"levels\\b\\intro\\intro1.gsc", "levels\\b\\intro\\intro2.gsc", "levels\\b\\intro\\corridor.gsc",
          "levels\\b\\intro\\mystic.gsc", "levels\\b\\intro\\space.gsc", "levels\\a\\l5.obj"},
         {"levels\\a\\l5.gsc", "levels\\a\\l5.vis"}},
        {"the story cuts' level loads no 3D font and no world", 40, 0,
         {"ats\\tarko\\angel.ats", "levels\\a\\l5.obj", "levels\\a\\l5.anm", "levels\\a\\l5.gra"},
         {"stuff\\font.gsc", "levels\\a\\l5.gsc", "stuff\\jeepbits.gsc", "stuff\\pause.gsc"}},
        {"the title has its pause scene without creatures", 35, 0, {"stuff\\pause.gsc"}, {"levels\\a\\l5.gsc"}},
    };
    for (const case_s &c : cases) {
        std::vector<std::string> got = load(c.level, "a\\l5", c.flags);
        size_t at = 0;
        for (const std::string &want : c.order) {
            auto it = std::find(got.begin() + (long)at, got.end(), want);
            ASSERT_NE(it, got.end()) << c.name << ": " << want << " not opened after position " << at;
            at = (size_t)(it - got.begin()) + 1;
        }
        for (const std::string &no : c.absent)
            EXPECT_FALSE(has(got, no)) << c.name << ": " << no;
    }
}

TEST(LevelLoad, ALevelPathThatDoesNotFitIsCutNotOverrun)
{
    std::string longpath(100, 'x');
    std::vector<std::string> got = load(5, longpath.c_str(), WORLD);
    EXPECT_EQ(strlen(LevelFileName), (size_t)MAIN_LEVEL_NAME - 1);
    EXPECT_EQ(std::string(LevelFileName, 7), "levels\\");
    for (const std::string &o : got)
        EXPECT_LT(o.size(), (size_t)MAIN_TBUF) << o;
}

// ---- the loader thread and the loading screen ------------------------------------

// The threads of the recorded calls: the caller's host thread and whether it
// held the console baton (it is the current console thread) at that moment.
struct turn_s {
    std::string name;
    SDL_threadID thread;
    bool holds_baton;
};
std::vector<turn_s> turns;
std::atomic<bool> s_done;
SDL_threadID s_game_thread;

void on_call(const char *name, int, int)
{
    int slot = SDL_ThreadID() == s_game_thread ? 0 : 1;
    turns.push_back({name, SDL_ThreadID(), om_ee.current == slot});
}

int loading_game(int, void *)
{
    s_game_thread = SDL_ThreadID();
    static unsigned char *sb = (unsigned char *)malloc(MAIN_SUPERBUFFER_SIZE);
    superbuffer_base = superbuffer_reset_base = sb;
    superbuffer_end = sb + MAIN_SUPERBUFFER_SIZE;
    KaPs2Init();
    SWIDTH = 640;
    SHEIGHT = 512;
    KaPs2InitVideo(SWIDTH, 256, 0, 49, 3);
    world_engine();
    CreateFadeMtl();
    BGLoadInit();
    Level = 5;
    SetLevel();
    BGLoad();
    s_done = true;
    for (;;)
        om_ee_idle();
}

// Runs BGLoad for level 5 (its row as the case sets it) on a game thread;
// prints the recorded calls as "<name> <loader|game> <baton|nobaton>".
lines run_loading(const std::string &name, int character, int last_character)
{
    std::string dir = std::string(getenv("OM_TEST_TMP") ? getenv("OM_TEST_TMP") : "/tmp") + "/test_bgload/" + name + "/";
    EXPECT_EQ(system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    om_fork_result_s r = om_fork_run(dir, [&] {
        files_absent();
        om_test_services_real_video();
        om_hz = 60;
        om_wide_set(4.0f / 3.0f, 0.0f);
        row(5, "a\\l5", WORLD | EFFECTS, character);
        last_used_character = last_character;
        world_hook = on_call;
        if (!om_game_init(true, 60) || !om_game_start(loading_game, 0, nullptr))
            return 90;
        for (int i = 0; i < 20000 && !s_done; i++)
            SDL_Delay(1);
        int state = om_game_stop(5000);
        for (const turn_s &t : turns)
            printf("%s %s %s\n", t.name.c_str(), t.thread == s_game_thread ? "game" : "loader",
                   t.holds_baton ? "baton" : "nobaton");
        printf("done %d state %d last %d panel %.7f %.7f\n", (int)s_done, state, (int)bgloadlastcharacter,
               (double)PANEL3DMULX, (double)PANEL3DMULY);
        return s_done ? 0 : 1;
    });
    EXPECT_EQ(r.code, 0) << r.err;
    lines out;
    std::istringstream in(r.out);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

std::string field(const std::string &l, int n)
{
    std::istringstream in(l);
    std::string w;
    for (int i = 0; i <= n && in >> w;)
        if (i++ == n)
            return w;
    return "";
}

TEST(LoadingScreen, TheLevelLoadsOnTheLoaderThreadWhileTheGameThreadDrawsNeverBothAtOnce)
{
    lines l = run_loading("turns", 0, -1);
    ASSERT_FALSE(l.empty());
    int loader_opens = 0, game_frames = 0, frames_after_load = 0;
    bool loaded = false;
    for (const std::string &x : l) {
        std::string name = field(x, 0), who = field(x, 1);
        if (name == "done")
            continue;
        // Whoever runs holds the baton: the other thread is stopped.
        EXPECT_EQ(field(x, 2), "baton") << x;
        // The level's files (the engine's error log is the game thread's own).
        bool level_file = name.rfind("open:", 0) == 0 && name != "open:ka2.err";
        if (level_file || name == "ParticleReset" || name == "InitBugAreas") {
            EXPECT_EQ(who, "loader") << x;
            loader_opens += level_file;
        }
        if (name == "UpdateGameSfx" || name == "TimeTunnelRender") {
            EXPECT_EQ(who, "game") << x;
            game_frames += name == "UpdateGameSfx";
            frames_after_load += loaded && name == "UpdateGameSfx";
        }
        if (name == "InitBugAreas")
            loaded = true;
    }
    EXPECT_GT(loader_opens, 5);
    // The screen went on after the load: the character still settles, idles
    // and falls out while the screen fades to black.
    EXPECT_GT(frames_after_load, 32);
    EXPECT_GT(game_frames, frames_after_load);
    EXPECT_EQ(l.back().substr(0, 6), "done 1");
}

TEST(LoadingScreen, ALeavingCharacterThatNeverLoadsDoesNotHoldTheScreen)
{
    // The hero leaves, the second character arrives; no file exists.
    lines l = run_loading("leaving", 1, 0);
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l.back().substr(0, 6), "done 1");
    bool warned = false;
    for (const std::string &x : l)
        warned |= x.find("open:chars\\a\\tarko\\g\\longfall.ani") != std::string::npos;
    EXPECT_TRUE(warned) << "the leaving character's animation was looked for";
}

// The last level's character may be any character id; only the hero and
// the second character have a loading-screen model and a place to stand.
TEST(LoadingScreen, ALeavingCharacterWithoutALoadingScreenModelIsNotShown)
{
    lines l = run_loading("other", 0, 7);
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(field(l.back(), 1), "1");
    EXPECT_EQ(field(l.back(), 5), "-1") << "the leaving character was taken for one to show";
}

// The panel's 3D scale: 640 / 1200 and 448 / 1200, whatever the screen size.
TEST(LoadingScreen, ThePanelScaleIsSetFromTheScreenSize)
{
    lines l = run_loading("panel", -1, -1);
    ASSERT_FALSE(l.empty());
    EXPECT_NEAR(atof(field(l.back(), 7).c_str()), 640.0 / 1200.0, 1e-6);
    EXPECT_NEAR(atof(field(l.back(), 8).c_str()), 448.0 / 1200.0, 1e-6);
}

TEST(LoadingScreen, ALevelWithoutACharacterEndsOnceLoadedAndIsBlackAfter)
{
    lines l = run_loading("none", -1, -1);
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l.back().substr(0, 6), "done 1");
    int after = 0;
    bool loaded = false;
    for (const std::string &x : l) {
        loaded |= field(x, 0) == "InitBugAreas";
        after += loaded && field(x, 0) == "UpdateGameSfx";
    }
    // The frame in which the load finished ends the screen, with no fade-out.
    EXPECT_LE(after, 1);
}

} // namespace

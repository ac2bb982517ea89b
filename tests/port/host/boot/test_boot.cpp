// The windowed run on a fixture disc with a fake game main and an injected
// clock: boot, the settings' 1000 ms save rule, the stop and its report.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "game/main.h"
#include "port/flow/om_presence.h"
#include "port/gameplay/om_profile.h"
#include "port/host/boot/om_boot.h"
#include "port/host/om_log.h"
#include "port/host/boot/om_main.h"
#include "port/host/boot/om_tools.h"
#include "port/render/gl/om_backend.h"
#include "port/ui/om_debug.h"
#include "port/ui/om_ui.h"
#include "tests/port/host/boot/om_boot_fixture.h"
#include "tests/support/om_test_pin.h"

namespace {

// ---------------------------------------------------------------- the injected clock

std::atomic<uint64_t> g_now{5000000000ull};
std::atomic<uint64_t> g_step{0}; // added by every reading once set

uint64_t fake_now(void)
{
    return g_now.fetch_add(g_step.load()) + g_step.load();
}

// Time moves only when the test moves it: a sleeper gives the processor
// away and comes back to see.
void fake_sleep(uint64_t deadline)
{
    if (deadline > g_now.load())
        SDL_DelayNS(200000);
}

void advance_ms(uint64_t ms)
{
    g_now += ms * 1000000ull;
}

// ---------------------------------------------------------------- fake game mains

// Swaps once before its first wait, so that a run shows it ran whenever
// the thread got the processor: it can only park inside a wait.
int fake_main(int argc, void *argv)
{
    (void)argc;
    (void)argv;
    om_game_swap();
    for (;;) {
        om_game_yield(true);
        om_game_swap();
    }
}

int fatal_main(int argc, void *argv)
{
    (void)argc;
    (void)argv;
    om_game_fatal("the fixture's game stops here");
}

std::atomic<bool> g_spinning{false};

// Never reaches a vblank wait: the stop request cannot reach it.
int stuck_main(int argc, void *argv)
{
    (void)argc;
    (void)argv;
    for (;;) {
        g_spinning = true;
        SDL_DelayNS(1000000);
    }
}

void post_quit(void)
{
    SDL_Event e = {};
    e.type = SDL_EVENT_QUIT;
    SDL_PushEvent(&e);
}

std::vector<std::pair<std::string, std::string>> g_boxes;
void capture_box(const char *title, const char *text)
{
    g_boxes.push_back({title, text});
}

class Boot : public ::testing::Test {
protected:
    void SetUp() override
    {
        static char arg0[] = "test_boot";
        static char *argv[] = {arg0, nullptr};
        om_log_init(1, argv);
        om_time_source = {fake_now, fake_sleep};
        om_platform_box = capture_box;
        g_boxes.clear();
    }
    void TearDown() override
    {
        om_time_source = om_time_source_platform;
        om_boot_on_frame = nullptr;
        om_boot_main = om_game_main;
        // The fixture's manifest list dies with the test.
        om_tool_manifests = om_disc_manifests;
    }
};

std::string g_settings_path;
std::vector<std::string> g_seen; // settings.toml after each frame ("" when absent)

std::string settings_now(void)
{
    return access(g_settings_path.c_str(), F_OK) == 0 ? fx_read(g_settings_path) : "";
}

// Frame by frame: two changes 600 ms apart, then the clock to 999 ms and to
// 1000 ms after the second; the file is removed once written, and five more
// seconds must not bring it back.
void save_script(om_settings_s *s, uint64_t frame)
{
    if (frame == 1)
        om_pin_loaded_libraries();
    g_seen.push_back(settings_now());
    switch (frame) {
    case 1:
        s->master_volume = 50;
        break;
    case 2:
        advance_ms(600);
        s->master_volume = 40;
        break;
    case 3:
        advance_ms(999);
        break;
    case 4:
        advance_ms(1);
        break;
    case 5:
        unlink(g_settings_path.c_str());
        advance_ms(5000);
        break;
    case 7:
        post_quit();
        break;
    }
}

// Runs the boot on the fixture's data folder with the given game main and
// per-frame script; what it printed is left in c.
int boot_with(const om_boot_fixture_s &fx, om_game_main_fn main, om_boot_frame_fn script, om_capture_s &c,
              om_window_s *window = nullptr)
{
    om_boot_main = main;
    om_boot_on_frame = script;
    om_capture_begin(&c, fx.data);
    int code = om_boot(fx.data.c_str(), -1, -1.0f, window);
    om_capture_end(&c);
    return code;
}

TEST_F(Boot, RunsTheGameSavesSettingsOnceASecondAfterTheLastChangeAndStopsInOrder)
{
    om_boot_fixture_s fx;
    ASSERT_TRUE(om_boot_fixture(&fx, "test_boot/run"));
    g_settings_path = fx.data + "settings.toml";
    g_seen.clear();
    om_capture_s c;
    int code = boot_with(fx, fake_main, save_script, c);
    EXPECT_EQ(code, 0) << c.err;

    ASSERT_GE(g_seen.size(), 7u);
    // Frames 1..4 see no file: the first apply is at frame 2, the second at
    // frame 3, 999 ms later at frame 4 still nothing.
    for (int f = 0; f < 4; f++)
        EXPECT_EQ(g_seen[f], "") << "frame " << f + 1;
    // 1000 ms after the last change, at frame 5: the last value only.
    EXPECT_NE(g_seen[4].find("master_volume = 40"), std::string::npos) << g_seen[4];
    // Removed after frame 5; not written again, not even at exit.
    EXPECT_EQ(g_seen[5], "");
    EXPECT_EQ(g_seen[6], "");
    EXPECT_EQ(settings_now(), "");

    EXPECT_GT(om_game_swaps(), 0) << "the game thread ran";
    EXPECT_NE(c.out.find("boot: stub and near-match hits in first-hit order (order, stub|near, unit, function, "
                         "retail address, hits):\n"),
              std::string::npos)
        << c.out;
    EXPECT_NE(c.out.find("boot: 0 stubs and 0 near-match functions hit; the game thread parked\n"), std::string::npos)
        << c.out;
    std::string log = fx_read(fx.data + "olmrake.log");
    EXPECT_NE(log.find("disc: PAL v1.03 at 50 Hz"), std::string::npos) << log;
    EXPECT_NE(log.find("exit code 0"), std::string::npos) << log;
    EXPECT_TRUE(g_boxes.empty());
    // The live profile was applied before the game started: retail menus
    // off by default, so its first byte is 1.
    EXPECT_EQ(om_profile_live.head[0], 1);
}

std::string g_title;

void quit_at_once(om_settings_s *s, uint64_t frame)
{
    if (frame == 1) {
        om_pin_loaded_libraries();
        g_title = SDL_GetWindowTitle(SDL_GL_GetCurrentWindow());
        s->voice_volume = 7;
    }
    if (frame == 2)
        post_quit();
}

TEST_F(Boot, AChangeNotYetSavedIsSavedAtExit)
{
    om_boot_fixture_s fx;
    ASSERT_TRUE(om_boot_fixture(&fx, "test_boot/exit-save"));
    om_capture_s c;
    int code = boot_with(fx, fake_main, quit_at_once, c);
    EXPECT_EQ(code, 0) << c.err;
    EXPECT_NE(fx_read(fx.data + "settings.toml").find("voice_volume = 7"), std::string::npos);
    EXPECT_EQ(g_title, std::string("Varlodex: Olmrake v") + om_build_name);
}

// The renderer's options as the backend holds them at frames 1 and 3.
om_be_options_s g_options_seen[2];

void options_script(om_settings_s *s, uint64_t frame)
{
    if (frame == 1) {
        // This run makes multisampled targets: the driver's allocations stay readable.
        om_test_pin_loaded_libraries();
        g_options_seen[0] = om_be.options;
        s->scale = 4;
        s->msaa = 2;
        s->filter = 2;
        s->gems = !s->gems;
    }
    if (frame == 3) {
        g_options_seen[1] = om_be.options;
        post_quit();
    }
}

TEST_F(Boot, TheSettingsVideoOptionsReachTheBackendAtStartAndWhenChanged)
{
    om_boot_fixture_s fx;
    ASSERT_TRUE(om_boot_fixture(&fx, "test_boot/options"));
    fx_write(fx.data + "settings.toml", "[video]\nscale = 3\nmsaa = 8\nfilter = \"nearest\"\ngems = false\n");
    memset(g_options_seen, 0x55, sizeof g_options_seen);
    om_capture_s c;
    int code = boot_with(fx, fake_main, options_script, c);
    EXPECT_EQ(code, 0) << c.err;
    EXPECT_EQ(g_options_seen[0].scale, 3);
    EXPECT_EQ(g_options_seen[0].msaa, 8);
    EXPECT_EQ(g_options_seen[0].filter, 1);
    EXPECT_EQ(g_options_seen[0].gems, 0);
    EXPECT_EQ(g_options_seen[1].scale, 4);
    EXPECT_EQ(g_options_seen[1].msaa, 2);
    EXPECT_EQ(g_options_seen[1].filter, 2);
    EXPECT_EQ(g_options_seen[1].gems, 1);
}

TEST_F(Boot, AFatalGameErrorShowsOneBoxAndEndsWithOne)
{
    om_boot_fixture_s fx;
    ASSERT_TRUE(om_boot_fixture(&fx, "test_boot/fatal"));
    om_boot_main = fatal_main;
    om_boot_on_frame = [](om_settings_s *, uint64_t frame) {
        if (frame == 1)
            om_pin_loaded_libraries();
    };
    om_capture_s c;
    om_capture_begin(&c, fx.data);
    int code = om_boot(fx.data.c_str(), -1, -1.0f, nullptr);
    om_capture_end(&c);
    EXPECT_EQ(code, 1);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].first, "Varlodex: Olmrake");
    EXPECT_EQ(g_boxes[0].second, "The game stopped because of an error:\n\nthe fixture's game stops here\n\nDetails are in " +
                                     fx.data + "olmrake.log");
    EXPECT_NE(c.out.find("the game thread stopped by a fatal error\n"), std::string::npos) << c.out;
}

SDL_Window *g_handed;
bool g_same_window;

void check_window(om_settings_s *, uint64_t frame)
{
    if (frame != 1)
        return;
    om_pin_loaded_libraries();
    g_same_window = SDL_GL_GetCurrentWindow() == g_handed;
    post_quit();
}

// The setup window hands its window over: the game runs in it, after the
// setup's own interface was shut down on it.
TEST_F(Boot, TheGameRunsInTheWindowTheSetupHandedOver)
{
    om_boot_fixture_s fx;
    ASSERT_TRUE(om_boot_fixture(&fx, "test_boot/handed"));
    om_window_s window;
    ASSERT_TRUE(om_platform_init(&window, "Varlodex: Olmrake", 1280, 720));
    ASSERT_TRUE(om_ui_init(&window, OM_UI_STYLE_SETUP));
    om_ui_shutdown();
    g_handed = window.window;
    g_same_window = false;
    om_capture_s c;
    int code = boot_with(fx, fake_main, check_window, c, &window);
    EXPECT_EQ(code, 0) << c.err;
    EXPECT_TRUE(g_same_window);
}

void quit_when_spinning(om_settings_s *, uint64_t)
{
    if (!g_spinning)
        return;
    // From here every reading of the clock is a second later: the stop's
    // 1000 ms pass at its first look.
    g_step = 1000000000ull;
    post_quit();
}

void run_stuck(const std::string &data)
{
    om_boot_main = stuck_main;
    om_boot_on_frame = quit_when_spinning;
    om_capture_s c;
    om_capture_begin(&c, data);
    int code = om_boot(data.c_str(), -1, -1.0f, nullptr);
    _exit(100 + code); // not reached when the process ends under the thread
}

// The thread that does not stop is abandoned: the report is printed, the
// process ends at once, and not with the code of a good run. The run is a
// fresh process of this program (GL and forks do not mix).
TEST_F(Boot, AGameThreadThatDoesNotStopEndsTheProcessWithOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    om_boot_fixture_s fx;
    ASSERT_TRUE(om_boot_fixture(&fx, "test_boot/stuck"));
    EXPECT_EXIT(run_stuck(fx.data), ::testing::ExitedWithCode(1), "");
    std::string printed = fx_read(fx.data + "stdout.txt");
    EXPECT_NE(printed.find("boot: 0 stubs and 0 near-match functions hit; the game thread running\n"),
              std::string::npos)
        << printed;
    std::string log = fx_read(fx.data + "olmrake.log");
    EXPECT_NE(log.find("the game thread did not stop within 1000 ms"), std::string::npos) << log;
    EXPECT_NE(log.find("exit code 1"), std::string::npos) << log;
}

// ---------------------------------------------------------------- overlay and live profile

struct item_s {
    std::string menu, name;
    int scancode;
    bool operator==(const item_s &o) const { return menu == o.menu && name == o.name && scancode == o.scancode; }
};

std::vector<item_s> g_items;
bool *g_hitboxes;

void read_items(void)
{
    g_items.clear();
    g_hitboxes = nullptr;
    om_debug_entry_s e;
    for (int i = 0; om_debug_item(i, &e); i++) {
        g_items.push_back({e.menu, e.name, e.scancode});
        if (strcmp(e.menu, "Debug") == 0 && strcmp(e.name, "Hitboxes") == 0)
            g_hitboxes = e.value;
    }
}

// What the main loop sends to the live profile: each step changes one thing
// after one frame, and the next frame takes the request as the game's swap
// does. A step either sends exactly one request showing the change, or none.
struct step_s {
    const char *what;
    void (*change)(om_settings_s *s);
    bool request;
    bool (*shows)(const om_profile_request_s &live);
};

const step_s g_steps[] = {
    {"the master volume is no part of the profile", [](om_settings_s *s) { s->master_volume = 31; }, false, nullptr},
    {"air indicator", [](om_settings_s *s) { s->game.air_indicator = false; }, true,
     [](const om_profile_request_s &l) { return l.air_indicator == 0; }},
    {"boss health", [](om_settings_s *s) { s->game.boss_health = false; }, true,
     [](const om_profile_request_s &l) { return l.boss_health == 0; }},
    {"PLINTH", [](om_settings_s *s) { s->game.plinth = false; }, true,
     [](const om_profile_request_s &l) { return l.plinth == 0; }},
    {"hub minigame", [](om_settings_s *s) { s->game.hub_minigame = false; }, true,
     [](const om_profile_request_s &l) { return l.hub_minigame == 0; }},
    {"long time names", [](om_settings_s *s) { s->game.long_time_names = true; }, true,
     [](const om_profile_request_s &l) { return l.long_time_names == 1; }},
    {"camera stability", [](om_settings_s *s) { s->game.camera_stability = 77; }, true,
     [](const om_profile_request_s &l) { return l.camera_stability == 77; }},
    {"hub gem", [](om_settings_s *s) { s->game.hub_gem = false; }, true,
     [](const om_profile_request_s &l) { return l.hub_gem == 0; }},
    {"movement", [](om_settings_s *s) { s->game.movement.monkey_bar_speed = 123; }, true,
     [](const om_profile_request_s &l) { return l.movement.monkey_bar_speed == 123; }},
    {"the Hitboxes toggle alone", [](om_settings_s *) { *g_hitboxes = true; }, true,
     [](const om_profile_request_s &l) { return l.hitboxes == 1; }},
    {"a later change carries the toggle", [](om_settings_s *s) { s->game.air_indicator = true; }, true,
     [](const om_profile_request_s &l) { return l.hitboxes == 1 && l.air_indicator == 1; }},
    {"the toggle off again", [](om_settings_s *) { *g_hitboxes = false; }, true,
     [](const om_profile_request_s &l) { return l.hitboxes == 0; }},
};

struct step_seen_s {
    uint32_t requests;
    bool shown;
};
std::vector<step_seen_s> g_step_seen;
uint32_t g_taken;

void profile_script(om_settings_s *s, uint64_t frame)
{
    const size_t n = sizeof g_steps / sizeof g_steps[0];
    if (frame == 1) {
        om_pin_loaded_libraries();
        read_items();
        om_gameplay_swap();
        g_taken = om_profile_taken;
    }
    size_t k = (size_t)(frame - 1) / 2; // odd frames change, even frames take
    if (k >= n || !g_hitboxes) {
        post_quit();
        return;
    }
    if (frame % 2 == 1) {
        g_steps[k].change(s);
        return;
    }
    om_gameplay_swap();
    g_step_seen.push_back({om_profile_taken - g_taken, g_steps[k].shows && g_steps[k].shows(om_profile_live)});
    g_taken = om_profile_taken;
}

TEST_F(Boot, TheOverlayHoldsTheBootsItemsAndSettingChangesReachTheLiveProfile)
{
    om_boot_fixture_s fx;
    ASSERT_TRUE(om_boot_fixture(&fx, "test_boot/profile"));
    g_step_seen.clear();
    om_capture_s c;
    int code = boot_with(fx, fake_main, profile_script, c);
    EXPECT_EQ(code, 0) << c.err;

    // The boot's own items, in its order (other parts add theirs between).
    const item_s boot_items[] = {
        {"Settings", "Audio", 0}, {"Settings", "Game Speed", 0}, {"Settings", "Discord Rich Presence", 0},
        {"Settings", "Check for updates", 0}, {"Gameplay", "Camera", 0}, {"Gameplay", "Air indicator", 0},
        {"Gameplay", "Boss health", 0}, {"Gameplay", "Loading minigame in the hub", 0},
        {"Gameplay", "Time trial names of up to 8 letters", 0}, {"Swiftkin Movement", "Tarko", 59},
        {"Swiftkin Movement", "Pemi", 67}, {"Swiftkin Movement", "Mech", 60}, {"Swiftkin Movement", "Submarine", 61},
        {"Swiftkin Movement", "Jeep", 62}, {"Swiftkin Movement", "Kwyllsphere", 63},
        {"Swiftkin Movement", "Firefly", 66}, {"Swiftkin Movement", "Plane", 65},
        {"Swiftkin Movement", "Space Fighter", 64}, {"Debug", "Load Level", 0}, {"Debug", "Play Cutscene", 0},
        {"Debug", "Start Minigame", 0}, {"Debug", "PLINTH cheat", 0}, {"Debug", "Hitboxes", 0},
    };
    size_t at = 0;
    for (const item_s &want : boot_items) {
        while (at < g_items.size() && !(g_items[at] == want))
            at++;
        EXPECT_LT(at, g_items.size()) << "missing or out of order: " << want.menu << " / " << want.name;
        if (at == g_items.size())
            break;
    }

    const size_t n = sizeof g_steps / sizeof g_steps[0];
    ASSERT_EQ(g_step_seen.size(), n);
    for (size_t k = 0; k < n; k++) {
        EXPECT_EQ(g_step_seen[k].requests, g_steps[k].request ? 1u : 0u) << g_steps[k].what;
        if (g_steps[k].request) {
            EXPECT_TRUE(g_step_seen[k].shown) << g_steps[k].what;
        }
    }
}

// ---------------------------------------------------------------- boot preparation

struct RateCase {
    const char *region;
    bool pal_60hz;
    int hz_arg;
    int expected;
};

TEST_F(Boot, PreparationChoosesTheTickRateFromTheDiscTheSettingAndHz)
{
    static const RateCase cases[] = {
        {"PAL", false, 0, 50}, {"PAL", true, 0, 60},  {"PAL", false, 60, 60},
        {"NTSC", false, 0, 60}, {"NTSC", false, 50, 50}, {"PAL", true, 50, 50},
    };
    om_boot_fixture_s pal, ntsc;
    ASSERT_TRUE(om_boot_fixture(&pal, "test_boot/rate-pal", "PAL"));
    ASSERT_TRUE(om_boot_fixture(&ntsc, "test_boot/rate-ntsc", "NTSC"));
    for (const RateCase &rc : cases) {
        const om_boot_fixture_s &fx = strcmp(rc.region, "PAL") == 0 ? pal : ntsc;
        om_tool_manifests = fx.manifest.list;
        om_pal_60hz = rc.pal_60hz;
        om_run_hz = rc.hz_arg;
        EXPECT_EQ(om_boot_prepare(fx.data.c_str(), true, false), 0) << SDL_GetError();
        EXPECT_EQ(om_run_hz, rc.expected) << rc.region << " pal_60hz " << rc.pal_60hz << " --hz " << rc.hz_arg;
        EXPECT_EQ(om_run_pal, strcmp(rc.region, "PAL") == 0);
        om_game_shutdown();
        om_vfs_shutdown(&om_boot_vfs);
    }
    om_run_hz = 0;
    om_pal_60hz = false;
}

std::vector<std::string> g_lines;
void capture_log(void *, int, int, const char *message)
{
    g_lines.push_back(message);
}

bool logged(const std::string &text)
{
    for (const std::string &l : g_lines)
        if (l == text)
            return true;
    return false;
}

TEST_F(Boot, PreparationRefusesAMissingDiscAndAProgramThatIsNotTheManifestsWithTwo)
{
    std::string empty = fx_tmp("test_boot/no-disc") + "data/";
    g_lines.clear();
    SDL_SetLogOutputFunction(capture_log, nullptr);
    EXPECT_EQ(om_boot_prepare(empty.c_str(), true, false), 2);
    EXPECT_TRUE(logged("no data image: no imported disc in " + empty + "disc/")) << (g_lines.empty() ? "" : g_lines.back());

    om_boot_fixture_s fx;
    ASSERT_TRUE(om_boot_fixture(&fx, "test_boot/bad-elf"));
    std::string elf = fx.data + "disc/SLES_591.47";
    std::string bytes = fx_read(elf);
    bytes[100] ^= 1;
    fx_write(elf, bytes);
    g_lines.clear();
    SDL_SetLogOutputFunction(capture_log, nullptr);
    EXPECT_EQ(om_boot_prepare(fx.data.c_str(), true, false), 2);
    EXPECT_TRUE(logged("no data image: SLES_591.47 is not the PAL v1.03 ELF (run --verify)"))
        << (g_lines.empty() ? "" : g_lines.back());
}

// Overlays are mounted in command-line order; a file that an earlier overlay
// holds too is reported once, under the later overlay, whose file is read.
TEST_F(Boot, PreparationReportsAnOverlayFileThatAnEarlierOverlayHoldsToo)
{
    om_boot_fixture_s fx;
    ASSERT_TRUE(om_boot_fixture(&fx, "test_boot/overlays"));
    std::string first = fx_tmp("test_boot/overlays-first"), second = fx_tmp("test_boot/overlays-second");
    fx_write(first + "STUFF/TARKO.ICO", "first");
    fx_write(first + "LEVELS/A.GSC", "one");
    fx_write(second + "STUFF/TARKO.ICO", "second");
    const char *folders[] = {first.c_str(), second.c_str()};
    for (int i = 0; i < 2; i++)
        om_overlays[i] = folders[i];
    om_overlay_count = 2;
    g_lines.clear();
    SDL_SetLogOutputFunction(capture_log, nullptr);
    int code = om_boot_prepare(fx.data.c_str(), true, false);
    // The folder texts die with the test: leave no overlay behind.
    om_overlay_count = 0;
    for (int i = 0; i < 2; i++)
        om_overlays[i] = nullptr;
    EXPECT_EQ(code, 0) << SDL_GetError();
    std::vector<std::string> conflicts;
    for (const std::string &l : g_lines)
        if (l.find("earlier overlay") != std::string::npos)
            conflicts.push_back(l);
    EXPECT_EQ(conflicts, std::vector<std::string>{"--overlay " + second +
                                                  ": STUFF/TARKO.ICO is in an earlier overlay too; this one wins"});
    om_vfs_file_s *f = om_vfs_open(&om_boot_vfs, "cdrom0:\\STUFF\\TARKO.ICO;1", 0);
    ASSERT_NE(f, nullptr) << SDL_GetError();
    char text[16] = {};
    EXPECT_EQ(om_vfs_read(f, text, sizeof text), 6);
    EXPECT_STREQ(text, "second");
    om_vfs_close(f);
    om_game_shutdown();
    om_vfs_shutdown(&om_boot_vfs);
}

std::string rnc_header(uint32_t unpacked, uint32_t packed, size_t size)
{
    std::string b = {'R', 'N', 'C', 2};
    for (uint32_t v : {unpacked, packed})
        for (int shift = 24; shift >= 0; shift -= 8)
            b += (char)(v >> shift);
    b.resize(size, '\0');
    return b;
}

// The whole-file reader's RNC gate: a header that claims more than 64 MiB,
// or more packed bytes than follow it, is refused before anything is
// allocated; a file too short for a header is no RNC file.
TEST_F(Boot, UnpackRefusesHeadersPastTheLimitsAndPassesOtherBytes)
{
    struct case_s {
        const char *what;
        std::string bytes;
        const char *refusal; // null: the header was accepted (what follows may still fail)
    };
    const case_s cases[] = {
        {"64 MiB is the largest accepted", rnc_header(67108864, 0, 18), nullptr},
        {"one byte past 64 MiB", rnc_header(67108865, 0, 18), "RNC header of 0 bytes for 67108865"},
        {"the largest claim", rnc_header(0xFFFFFFFFu, 0, 18), "RNC header of 0 bytes for 4294967295"},
        {"more packed bytes than the file holds", rnc_header(10, 3, 20), "RNC header of 3 bytes for 10"},
    };
    for (const case_s &c : cases) {
        uint8_t *in = (uint8_t *)SDL_malloc(c.bytes.size());
        memcpy(in, c.bytes.data(), c.bytes.size());
        SDL_SetError("untouched");
        size_t size = 1;
        uint8_t *out = om_unpack_rnc(in, c.bytes.size(), &size);
        EXPECT_EQ(out, nullptr) << c.what; // nothing here unpacks
        SDL_free(out);
        if (c.refusal)
            EXPECT_STREQ(SDL_GetError(), c.refusal) << c.what;
        else
            EXPECT_NE(strncmp(SDL_GetError(), "RNC header", 10), 0) << c.what << ": " << SDL_GetError();
    }
    // Seventeen bytes cannot hold a header: they are returned as they are.
    std::string short_file = rnc_header(5, 0, 17);
    uint8_t *in = (uint8_t *)SDL_malloc(17);
    memcpy(in, short_file.data(), 17);
    size_t size = 0;
    uint8_t *out = om_unpack_rnc(in, 17, &size);
    EXPECT_EQ(out, in);
    EXPECT_EQ(size, 17u);
    SDL_free(out);
}

} // namespace

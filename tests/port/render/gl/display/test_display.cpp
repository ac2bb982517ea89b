// The display's rules as tables (mode picking, densities, vertical sync,
// offered sizes, the preference flags), the graphics cards of a DRM tree the
// test writes, and the window services on SDL's offscreen driver.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "port/host/om_log.h"
#include "port/render/gl/om_display.h"
#include "tests/support/om_test_pin.h"

namespace {

// The fields a row does not give are zeroed, so two modes differ by nothing but the four values
// passed in. The density of 1 makes w and h pixel sizes too, unless a row says otherwise.
SDL_DisplayMode mode(int w, int h, float refresh, float density = 1.0f)
{
    SDL_DisplayMode m;
    SDL_zero(m);
    m.w = w;
    m.h = h;
    m.refresh_rate = refresh;
    m.pixel_density = density;
    return m;
}

// The result points into the caller's vector, so that vector must outlive it and must not grow
// meanwhile. Passing a temporary would leave the pointers dangling.
std::vector<const SDL_DisplayMode *> pointers(const std::vector<SDL_DisplayMode> &modes)
{
    std::vector<const SDL_DisplayMode *> p;
    // Taken by reference: with a copy, the pointers would all be to the loop variable and not to
    // the elements.
    for (const SDL_DisplayMode &m : modes)
        p.push_back(&m);
    return p;
}

// A mode's pixel size is its size in points times its density, and that product is matched against
// the wanted size before refresh rates are compared. In the density row 1280x720 at 2 is 2560x1440
// pixels, so it competes with the real 2560x1440 mode and wins with 120 Hz over 60.
TEST(Display, PickTakesTheModeOfThatPixelSizeWithTheHighestRefresh)
{
    struct Row {
        const char *what;
        std::vector<SDL_DisplayMode> modes;
        // Width and height travel packed in one integer, so a size is compared with a single
        // equality.
        Uint64 wanted;
        int index; // -1: none
    } rows[] = {
        {"60 and 144 Hz: 144", {mode(1920, 1080, 60), mode(1920, 1080, 144), mode(1280, 720, 240)},
         om_display_pack(1920, 1080), 1},
        {"144 listed first still wins", {mode(1920, 1080, 144), mode(1920, 1080, 60)}, om_display_pack(1920, 1080), 0},
        {"equal rates: the first", {mode(1920, 1080, 60), mode(1920, 1080, 60)}, om_display_pack(1920, 1080), 0},
        {"pixel sizes compare, density 2", {mode(1280, 720, 120, 2.0f), mode(2560, 1440, 60)},
         om_display_pack(2560, 1440), 0},
        {"density 0 counts as 1", {mode(1920, 1080, 75, 0.0f)}, om_display_pack(1920, 1080), 0},
        {"no mode of that size", {mode(1920, 1080, 60)}, om_display_pack(1600, 900), -1},
        {"an empty list", {}, om_display_pack(1920, 1080), -1},
    };
    for (const Row &r : rows) {
        std::vector<const SDL_DisplayMode *> p = pointers(r.modes);
        // The pick is one of the pointers handed in, not a copy. Comparing addresses is what tells
        // the two identical modes of the equal rates row apart.
        const SDL_DisplayMode *got = om_display_pick(p.data(), (int)p.size(), r.wanted);
        if (r.index < 0)
            EXPECT_EQ(got, nullptr) << r.what;
        else
            EXPECT_EQ(got, p[(size_t)r.index]) << r.what;
    }
}

// The inverse of the density product: pixels divided by density, rounded to the nearest point.
// 3000x2000 at 1.25 gives 2400x1600 exactly, while 1921 at 1.5 must round up to 1281 where
// truncation would give 1280.
TEST(Display, PixelSizesBecomePointsAtTheWindowsDensity)
{
    struct Row {
        int w, h;
        float density;
        int pw, ph;
    } rows[] = {
        {2560, 1440, 2.0f, 1280, 720},
        {1920, 1080, 1.0f, 1920, 1080},
        {1920, 1080, 0.0f, 1920, 1080},  // no density read: as 1
        {1920, 1080, -1.0f, 1920, 1080}, // a failed read
        {1921, 1081, 1.5f, 1281, 721},   // 1280.67 and 720.67 rounded
        {3000, 2000, 1.25f, 2400, 1600},
    };
    for (const Row &r : rows) {
        // Starting from 0 makes a call that writes nothing fail the comparisons, and keeps a
        // previous row's result out of this one.
        int w = 0, h = 0;
        om_display_points(om_display_pack(r.w, r.h), r.density, &w, &h);
        EXPECT_EQ(w, r.pw) << r.w << "x" << r.h << " at " << r.density;
        EXPECT_EQ(h, r.ph) << r.w << "x" << r.h << " at " << r.density;
    }
    // The other direction, from points to pixels: 1280 * 1.5 = 1920 and 720 * 1.5 = 1080.
    SDL_DisplayMode hd = mode(1280, 720, 60, 1.5f);
    EXPECT_EQ(om_display_pixels(&hd), om_display_pack(1920, 1080));
}

// The table is indexed by mode and gives the swap interval to ask for; om_display_vsync_of goes
// the other way, from an interval to a mode.
TEST(Display, SwapIntervalsAndTheModesTheyStandFor)
{
    EXPECT_EQ(om_display_set_vsync_intervals[OM_DISPLAY_VSYNC_OFF], 0);
    EXPECT_EQ(om_display_set_vsync_intervals[OM_DISPLAY_VSYNC_ON], 1);
    EXPECT_EQ(om_display_set_vsync_intervals[OM_DISPLAY_VSYNC_ADAPTIVE], -1);
    // The intervals -2 and 2 are not in the table above, yet they must map back as well: both
    // negative ones to 2 and both positive ones to 1, so the sign decides and not the exact
    // number.
    struct Row {
        int interval, mode;
    } rows[] = {{-1, 2}, {-2, 2}, {0, 0}, {1, 1}, {2, 1}};
    for (const Row &r : rows)
        EXPECT_EQ(om_display_vsync_of(r.interval), r.mode) << r.interval;
}

// A size is offered at its first place in the list, and later modes with the same pixels add
// nothing, whatever their refresh rate.
TEST(Display, OfferedSizesAreDistinctInListOrderWithinTheLimitAndCapacity)
{
    // Six modes make three sizes. The second repeats the first at another rate, 1280x720 at
    // density 2 is 2560x1440 pixels again, and the last has no size at all.
    std::vector<SDL_DisplayMode> modes = {mode(2560, 1440, 144), mode(2560, 1440, 60), mode(1920, 1080, 60),
                                          mode(1280, 720, 60, 2.0f), mode(1280, 720, 60), mode(0, 0, 0)};
    std::vector<const SDL_DisplayMode *> p = pointers(modes);
    // Eight entries match the largest capacity in the table; a row with a higher one would let the
    // call write past the array.
    om_display_wh_s sizes[8];
    struct Row {
        const char *what;
        // A limit of 0 means no limit. Otherwise both sides have to fit: with 2560x1439 the width
        // of 2560x1440 just fits, but its height is one pixel over and the size is dropped.
        int limit_w, limit_h, capacity;
        std::vector<std::pair<int, int>> want;
    } rows[] = {
        {"all, once each, no empty mode", 0, 0, 8, {{2560, 1440}, {1920, 1080}, {1280, 720}}},
        {"fit the usable area", 2000, 1400, 8, {{1920, 1080}, {1280, 720}}},
        {"a height too small drops a size", 2560, 1439, 8, {{1920, 1080}, {1280, 720}}},
        {"the capacity", 0, 0, 2, {{2560, 1440}, {1920, 1080}}},
        {"no room", 0, 0, 0, {}},
    };
    for (const Row &r : rows) {
        int n = om_display_offer(p.data(), (int)p.size(), r.limit_w, r.limit_h, sizes, r.capacity);
        std::vector<std::pair<int, int>> got;
        // The array is shared by the rows, so entries from n on may still hold an earlier row's
        // sizes and must not be read.
        for (int i = 0; i < n; i++)
            got.push_back({sizes[i].w, sizes[i].h});
        // Comparing whole vectors checks the count, the order and the values at once.
        EXPECT_EQ(got, r.want) << r.what;
    }
}

// The old string is taken as pieces ended by semicolons. Pieces other than the preference keep
// their order, the old preference is removed wherever it stood, and a new one goes at the end
// unless it is 0. So "GpuPreference=2;A=1;" with 1 becomes "A=1;GpuPreference=1;".
TEST(Gpu, FlagsKeepTheOtherFlagsInOrderAndReplaceOnlyThePreference)
{
    struct Row {
        const char *old;
        int preference;
        // The capacity passed in, counting the closing zero. It must not exceed the 512 bytes of
        // the buffer below.
        size_t size;
        bool ok;
        const char *want;
    } rows[] = {
        {"SwapEffectUpgradeEnable=1;GpuPreference=1;", 2, 512, true, "SwapEffectUpgradeEnable=1;GpuPreference=2;"},
        {"SwapEffectUpgradeEnable=1;GpuPreference=1;", 0, 512, true, "SwapEffectUpgradeEnable=1;"},
        {"GpuPreference=1;", 0, 512, true, ""},
        {"GpuPreference=2;A=1;", 1, 512, true, "A=1;GpuPreference=1;"},
        {"", 2, 512, true, "GpuPreference=2;"},
        {nullptr, 1, 512, true, "GpuPreference=1;"},
        {";;A=1;;B=2", 0, 512, true, "A=1;B=2;"},           // empty pieces dropped, the last one ended
        {"GpuPref=3;GpuPreference", 0, 512, true, "GpuPref=3;GpuPreference;"}, // not the flag
        {"A=1;", 2, 4, false, nullptr},                    // "A=1;" and its zero need 5
        {"A=1;", 0, 5, true, "A=1;"},
        {"A=1;", 2, 20, false, nullptr},                   // the flag needs 16 more and the zero
        {"A=1;", 2, 21, true, "A=1;GpuPreference=2;"},
    };
    for (const Row &r : rows) {
        char out[512];
        // Filled with a non-zero byte, so a missing closing zero shows up in the comparison
        // instead of being hidden by a buffer that happened to be zero.
        memset(out, 'x', sizeof out);
        bool ok = om_gpu_flags(r.old, r.preference, out, r.size);
        EXPECT_EQ(ok, r.ok) << (r.old ? r.old : "(null)") << " " << r.preference << " in " << r.size;
        // The text is compared on success alone; rows that expect a refusal have no wanted string
        // and say nothing about what the buffer then holds.
        if (ok && r.ok)
            EXPECT_STREQ(out, r.want) << (r.old ? r.old : "(null)") << " " << r.preference;
    }
}

// ---------------------------------------------------------------- graphics cards

struct Line {
    int category, priority;
    std::string text;
};
// Log lines since the last clear. Tests clear it right before a call so that the count belongs to
// that call.
std::vector<Line> g_lines;

// Has the signature of SDL's log output function. The message is copied into a std::string, as
// SDL's pointer need not outlive the callback.
void capture(void *, int category, int priority, const char *message)
{
    g_lines.push_back({category, priority, message});
}

// Returns void because gtest's ASSERT macros need that. A failure leaves this function, not the
// test that called it.
void put(const std::string &path, const std::string &text)
{
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fputs(text.c_str(), f);
    fclose(f);
}

// A DRM node with a device folder as sysfs shows it.
void node(const std::string &root, const char *name, const char *driver, const char *slot, const char *vendor,
          const char *device, const char *boot_vga)
{
    // The name is appended directly, so root has to end in a slash; SetUp adds it.
    std::string dir = root + name;
    mkdir(dir.c_str(), 0755);
    mkdir((dir + "/device").c_str(), 0755);
    std::string uevent;
    // A null driver leaves the line out, which is how a device without a bound driver looks.
    if (driver)
        uevent += std::string("DRIVER=") + driver + "\n";
    uevent += "PCI_CLASS=30000\n";
    if (slot)
        uevent += std::string("PCI_SLOT_NAME=") + slot + "\n";
    put(dir + "/device/uevent", uevent);
    // A null value means no file at all, not an empty one. The newline is there as in sysfs, so
    // the code reading it has to strip it, along with the 0x, to arrive at names such as
    // 1002:73ff.
    if (vendor)
        put(dir + "/device/vendor", std::string(vendor) + "\n");
    if (device)
        put(dir + "/device/device", std::string(device) + "\n");
    if (boot_vga)
        put(dir + "/device/boot_vga", std::string(boot_vga) + "\n");
}

// Gives each test an empty temporary tree in place of the system's and resets what lasts for the
// whole process: the sysfs path, the recorded flags, DRI_PRIME and the captured log. Without the
// reset one test's choice of card would leak into the next.
class Cards : public ::testing::Test {
protected:
    std::string root;
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a string literal.
        char tmpl[] = "/tmp/om_display_drmXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = std::string(tmpl) + "/";
        // A borrowed pointer into root's buffer: root must not be modified while it is in use.
        om_gpu_sysfs = root.c_str();
        om_gpu_recorded[0] = '\0';
        unsetenv("DRI_PRIME");
        g_lines.clear();
        SDL_SetLogOutputFunction(capture, nullptr);
        // The lowest priority lets the info lines through as well as the warnings, and the tests
        // count both.
        SDL_SetLogPriority(OM_LOG_GL, SDL_LOG_PRIORITY_TRACE);
    }
    void TearDown() override
    {
        // Set back while root still exists, since the fixture's string is destroyed after this and
        // the pointer would dangle.
        om_gpu_sysfs = "/sys/class/drm";
        SDL_SetLogOutputFunction(nullptr, nullptr);
        unsetenv("DRI_PRIME");
        std::string rm = "rm -rf '" + root + "'";
        ASSERT_EQ(system(rm.c_str()), 0);
    }
    // A laptop: the integrated card the firmware booted with, a discrete
    // one, and nodes that are no cards to choose.
    void laptop()
    {
        // The boot card is marked by boot_vga, and this one has 0. It is made first and has the
        // higher node number, so neither of those decides which card is the power-saving one.
        node(root, "renderD129", "amdgpu", "0000:03:00.0", "0x1002", "0x73ff", "0");
        node(root, "renderD128", "i915", "0000:00:02.0", "0x8086", "0x9a49", "1");
        // The same PCI slot as renderD128: a second node of one card, which must not be listed
        // twice.
        node(root, "card0", "i915", "0000:00:02.0", "0x8086", "0x9a49", "1");
        node(root, "renderD130", nullptr, "0000:04:00.0", "0x10de", "0x1f82", "0"); // no driver bound
        node(root, "renderD131", "virtio_gpu", nullptr, nullptr, nullptr, nullptr); // not on PCI
    }
};

// A card's name is its driver, vendor and device without the 0x, and the PCI slot. These strings
// must match what laptop() writes, as they are both expected from the list and passed to
// om_gpu_prefer.
const char *const kFast = "amdgpu 1002:73ff (0000:03:00.0)";
const char *const kSaving = "i915 8086:9a49 (0000:00:02.0)";

// Of the five nodes two count as cards. The fast one comes first and the boot card second,
// although the boot card has the lower node number.
TEST_F(Cards, TheBootCardIsThePowerSavingOneAndAnotherTheFastOne)
{
    laptop();
    char names[2][OM_GPU_NAME];
    ASSERT_EQ(om_gpu_list(names), 2);
    EXPECT_STREQ(names[0], kFast);
    EXPECT_STREQ(names[1], kSaving);
}

TEST_F(Cards, ASingleCardIsListedOnceAndNoCardsAnswerNone)
{
    char names[2][OM_GPU_NAME];
    EXPECT_EQ(om_gpu_list(names), 0) << "an empty tree";
    om_gpu_sysfs = "/nonexistent/drm";
    EXPECT_EQ(om_gpu_list(names), 0) << "no tree at all";
    om_gpu_sysfs = root.c_str();
    // The boot flag is set here, yet the card goes to the first entry: with a single card there is
    // no fast one to put before it.
    node(root, "renderD128", "amdgpu", "0000:03:00.0", "0x1002", "0x73ff", "1");
    ASSERT_EQ(om_gpu_list(names), 1);
    EXPECT_STREQ(names[0], kFast);
}

// DRI_PRIME gets "pci-" and the slot with its colons and dot turned into underscores, so
// 0000:00:02.0 becomes pci-0000_00_02_0. Beside it the preference is recorded as 1 for the
// power-saving card and 2 for the fast one. The calls build on each other, so their order matters.
TEST_F(Cards, ChoosingACardNamesItToMesaOnceAndAutoTakesItBack)
{
    laptop();
    om_gpu_prefer(kSaving);
    ASSERT_NE(getenv("DRI_PRIME"), nullptr);
    EXPECT_STREQ(getenv("DRI_PRIME"), "pci-0000_00_02_0");
    EXPECT_STREQ(om_gpu_recorded, "GpuPreference=1;");
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0].priority, SDL_LOG_PRIORITY_INFO);
    EXPECT_EQ(g_lines[0].text, std::string("graphics card: ") + kSaving + " from the next start");

    g_lines.clear();
    om_gpu_prefer(kSaving);
    EXPECT_TRUE(g_lines.empty()) << "the same card twice records nothing the second time";

    // Changing from one card to the other replaces the recorded preference instead of adding a
    // second one.
    om_gpu_prefer(kFast);
    EXPECT_STREQ(getenv("DRI_PRIME"), "pci-0000_03_00_0");
    EXPECT_STREQ(om_gpu_recorded, "GpuPreference=2;");

    g_lines.clear();
    om_gpu_prefer("auto");
    // The variable has to be gone, not empty: getenv would give a non-null pointer for an empty
    // value.
    EXPECT_EQ(getenv("DRI_PRIME"), nullptr);
    EXPECT_STREQ(om_gpu_recorded, "");
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0].text, "graphics card: auto from the next start");
}

TEST_F(Cards, ACardThatIsNotHereOrTheOnlyOneSelectsNothing)
{
    // Asked while the tree is still empty. The warning quotes the name as it was given.
    om_gpu_prefer("GeForce RTX 4090");
    ASSERT_EQ(g_lines.size(), 1u) << "no cards at all";
    EXPECT_EQ(g_lines[0].priority, SDL_LOG_PRIORITY_WARN);
    EXPECT_EQ(g_lines[0].text, "graphics card \"GeForce RTX 4090\" is not in this PC, Windows chooses");

    laptop();
    g_lines.clear();
    // This is renderD130 by its vendor, device and slot, but that node has no driver line.
    om_gpu_prefer("nouveau 10de:1f82 (0000:04:00.0)");
    ASSERT_EQ(g_lines.size(), 1u) << "a node without its driver is no card";
    EXPECT_EQ(g_lines[0].priority, SDL_LOG_PRIORITY_WARN);
    EXPECT_EQ(getenv("DRI_PRIME"), nullptr);

    // The star stands outside the quotes so that the shell expands it. The contents go while the
    // directory stays, and om_gpu_sysfs remains valid.
    std::string rm = "rm -rf '" + root + "'*";
    ASSERT_EQ(system(rm.c_str()), 0);
    node(root, "renderD128", "amdgpu", "0000:03:00.0", "0x1002", "0x73ff", "1");
    g_lines.clear();
    // The name does match the one card present, so the silence comes from there being no choice
    // and not from a failed search.
    om_gpu_prefer(kFast);
    EXPECT_TRUE(g_lines.empty()) << "one card leaves nothing to choose";
    EXPECT_EQ(getenv("DRI_PRIME"), nullptr);
    EXPECT_STREQ(om_gpu_recorded, "");
}

// ---------------------------------------------------------------- a window on the offscreen driver

class Window : public ::testing::Test {
protected:
    // Null until SetUp gets that far. gtest runs TearDown even after a fatal failure in SetUp, and
    // the null checks there rely on it.
    SDL_Window *window = nullptr;
    SDL_GLContext context = nullptr;
    void SetUp() override
    {
        // Must come before SDL_Init, which chooses the video driver; the 1 overrides a value
        // already in the environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
        // The attributes apply to windows and contexts made afterwards, so they are set before
        // both.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        window = SDL_CreateWindow("display", 1280, 720, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        context = SDL_GL_CreateContext(window);
        ASSERT_NE(context, nullptr) << SDL_GetError();
        om_test_pin_loaded_libraries();
    }
    void TearDown() override
    {
        // The context goes before its window, and both before SDL_Quit.
        if (context)
            SDL_GL_DestroyContext(context);
        if (window)
            SDL_DestroyWindow(window);
        SDL_Quit();
    }
    // The desktop's size in packed pixels, or 0 when there is no mode to read.
    Uint64 desktop()
    {
        const SDL_DisplayMode *d = SDL_GetDesktopDisplayMode(SDL_GetDisplayForWindow(window));
        return d ? om_display_pixels(d) : 0;
    }
};

// One window is taken through the modes in turn, each step starting from the state the last one
// left. A step moved or removed changes what the later ones check.
TEST_F(Window, WindowedSizesAreSetInPointsAndFullScreenTakesTheDisplaysSize)
{
    // Needed first: with 0 here, the comparisons with desktop() below could pass on nothing.
    ASSERT_NE(desktop(), 0u);
    ASSERT_TRUE(om_display_set_mode(window, OM_DISPLAY_WINDOWED, om_display_pack(800, 600))) << SDL_GetError();
    int w = 0, h = 0;
    om_display_size(window, &w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    // A packed size of 0 stands for no size. In a window that keeps the present one, in full
    // screen it gives the desktop's.
    ASSERT_TRUE(om_display_set_mode(window, OM_DISPLAY_WINDOWED, 0));
    om_display_size(window, &w, &h);
    EXPECT_EQ(w, 800) << "no size given keeps the window's";

    // Borderless ignores the 640x480 asked for, as it covers the desktop at the desktop's own
    // size.
    EXPECT_EQ(om_display_fullscreen(window, OM_DISPLAY_BORDERLESS, om_display_pack(640, 480)), desktop());
    EXPECT_EQ(om_display_fullscreen(window, OM_DISPLAY_EXCLUSIVE, 0), desktop()) << "auto: the desktop's size";

    ASSERT_TRUE(om_display_set_mode(window, OM_DISPLAY_BORDERLESS, 0)) << SDL_GetError();
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
    om_display_size(window, &w, &h);
    EXPECT_EQ(om_display_pack(w, h), desktop()) << "no extra pixel here";
    om_display_wh_s sizes[4];
    // Borderless has no sizes to choose from, so its list is empty whatever the display offers.
    EXPECT_EQ(om_display_sizes(window, OM_DISPLAY_BORDERLESS, sizes, 4), 0);
    // The offscreen driver lists a single empty mode: nothing to offer.
    EXPECT_EQ(om_display_sizes(window, OM_DISPLAY_EXCLUSIVE, sizes, 4), 0);

    ASSERT_TRUE(om_display_set_mode(window, OM_DISPLAY_EXCLUSIVE, 0)) << SDL_GetError();
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
    // Leaving full screen must both clear the flag and apply the new size, so the two are checked
    // after one call.
    ASSERT_TRUE(om_display_set_mode(window, OM_DISPLAY_WINDOWED, om_display_pack(640, 480)));
    EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
    om_display_size(window, &w, &h);
    EXPECT_EQ(om_display_pack(w, h), om_display_pack(640, 480));

    // An unknown mode fails and leaves an SDL error that contains the number.
    EXPECT_FALSE(om_display_set_mode(window, 3, 0));
    EXPECT_NE(std::string(SDL_GetError()).find("window mode 3"), std::string::npos) << SDL_GetError();
    // 0 is accepted for an unknown rate; what must not come back is a negative one.
    EXPECT_GE(om_display_refresh(window), 0.0f);
}

// om_display_set_vsync answers with the mode in force afterwards, which may differ from the one
// asked for.
TEST_F(Window, AdaptiveSyncThatTheDriverRefusesLeavesSyncOn)
{
    // EGL, under which the offscreen driver runs, has no late swap tearing.
    EXPECT_EQ(om_display_set_vsync(OM_DISPLAY_VSYNC_OFF), OM_DISPLAY_VSYNC_OFF);
    // Sync was off just before, so the answer ON shows a real fallback and not a leftover setting.
    EXPECT_EQ(om_display_set_vsync(OM_DISPLAY_VSYNC_ADAPTIVE), OM_DISPLAY_VSYNC_ON);
    EXPECT_EQ(om_display_set_vsync(OM_DISPLAY_VSYNC_OFF), OM_DISPLAY_VSYNC_OFF);
    EXPECT_EQ(om_display_set_vsync(OM_DISPLAY_VSYNC_ON), OM_DISPLAY_VSYNC_ON);
    // 7 is no mode, so nothing changes and the answer is the ON set by the line above.
    EXPECT_EQ(om_display_set_vsync(7), OM_DISPLAY_VSYNC_ON) << "no mode: what is in force";
}

} // namespace

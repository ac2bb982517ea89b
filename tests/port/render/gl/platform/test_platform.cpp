/*
 * Drives the window and OpenGL setup through its public calls, under SDL's offscreen driver unless
 * a case names another, and judges it by its log lines, its message boxes and the answers of the
 * GL context. The fixture sends the SDL log into g_lines and the box hook into g_boxes, and the
 * cases read both after their calls. Cases that create a context pin the loaded libraries before
 * it is torn down. The last cases open no window: they call the debug message callback directly
 * and read the log and the global seen-table. Swapped hooks are put back by TearDown or by the
 * case itself.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "port/host/om_log.h"
#include "port/render/gl/om_platform.h"

namespace {

// The text is a copy, so it outlives the message pointer handed to the log callback.
struct Line {
    int category;
    int priority;
    std::string text;
};

std::vector<Line> g_lines;
// The box hook has no user pointer, so its captures have to go through a global: title first, then
// text.
std::vector<std::pair<std::string, std::string>> g_boxes;

void capture_log(void *, int category, int priority, const char *message)
{
    g_lines.push_back({category, priority, message});
}

void capture_box(const char *title, const char *text)
{
    g_boxes.push_back({title, text});
}

// Compares the whole text; cases that know only a fragment search the lines of lines_of instead.
bool logged(int category, int priority, const std::string &text)
{
    for (const Line &l : g_lines)
        if (l.category == category && l.priority == priority && l.text == text)
            return true;
    return false;
}

// Returns copies in logging order. A result does not follow later messages, so a case that logs
// more has to call this again.
std::vector<Line> lines_of(int category)
{
    std::vector<Line> out;
    for (const Line &l : g_lines)
        if (l.category == category)
            out.push_back(l);
    return out;
}

// Every case starts with an empty log, no boxes, the real lookup, debug off
// and an empty seen-table, and leaves the video driver as it found it.
class Platform : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_lines.clear();
        g_boxes.clear();
        SDL_SetLogOutputFunction(capture_log, nullptr);
        // SDL drops messages below a category's priority before they reach the output function, so
        // both categories are opened down to trace; the level case expects trace and debug lines.
        SDL_SetLogPriority(OM_LOG_GL, SDL_LOG_PRIORITY_TRACE);
        SDL_SetLogPriority(OM_LOG_APP, SDL_LOG_PRIORITY_TRACE);
        saved_lookup = om_gl_lookup;
        saved_box = om_platform_box;
        om_platform_box = capture_box;
        om_platform_gl_debug(false);
        // The counts live in a global. Left over from an earlier case, they would keep an id sent
        // there from getting its first line here.
        memset(om_platform_gl_seen, 0, sizeof om_platform_gl_seen);
        const char *d = getenv("SDL_VIDEODRIVER");
        // An unset variable is kept apart from an empty one, since TearDown must remove the first
        // and restore the second. The value is copied because the setenv below may invalidate
        // getenv's pointer.
        had_driver = d != nullptr;
        if (d)
            saved_driver = d;
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    }
    void TearDown() override
    {
        om_gl_lookup = saved_lookup;
        om_platform_box = saved_box;
        om_platform_gl_debug(false);
        SDL_SetLogOutputFunction(nullptr, nullptr);
        if (had_driver)
            setenv("SDL_VIDEODRIVER", saved_driver.c_str(), 1);
        else
            unsetenv("SDL_VIDEODRIVER");
    }
    om_gl_lookup_fn saved_lookup;
    om_platform_box_fn saved_box;
    bool had_driver = false;
    std::string saved_driver;
};

// SDL_Quit unloads EGL and the Mesa driver, and with them the globals that
// still point at the driver's one-time allocations: the leak checker would
// report those as leaks of unknown modules. Keeping every library that is
// loaded now resident keeps them reachable.
int pin_library(struct dl_phdr_info *info, size_t, void *)
{
    // The main program comes with an empty name and is skipped. RTLD_NOLOAD touches only what is
    // already loaded, and RTLD_NODELETE keeps it resident whatever is closed later, so the handle
    // is not needed.
    if (info->dlpi_name && info->dlpi_name[0])
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    // Zero continues the walk; any other value would stop it after the first library.
    return 0;
}

// Call this once the context exists and before it is destroyed: only libraries loaded at that
// moment are pinned, and the GL driver arrives with the context.
void pin_loaded_libraries(void)
{
    dl_iterate_phdr(pin_library, nullptr);
}

// The state expected of a record after a shutdown and after a failed start.
bool zeroed(const om_window_s &w)
{
    return w.window == nullptr && w.context == nullptr;
}

TEST_F(Platform, OpensTheWindowWithACoreContextAndEveryEntryPoint)
{
    om_window_s w;
    // The garbage fill shows that init does not depend on a cleared record.
    memset(&w, 0xAB, sizeof w);
    ASSERT_TRUE(om_platform_init(&w, "Varlodex: Olmrake", 1280, 720)) << SDL_GetError();
    pin_loaded_libraries();
    ASSERT_NE(w.window, nullptr);
    ASSERT_NE(w.context, nullptr);
    EXPECT_TRUE(g_boxes.empty());

    EXPECT_STREQ(SDL_GetWindowTitle(w.window), "Varlodex: Olmrake");
    int width = 0, height = 0;
    SDL_GetWindowSize(w.window, &width, &height);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 720);
    Uint32 flags = SDL_GetWindowFlags(w.window);
    EXPECT_TRUE(flags & SDL_WINDOW_OPENGL);
    EXPECT_TRUE(flags & SDL_WINDOW_RESIZABLE);

// The list hands over two arguments per entry and only the first is used, for the pointer and for
// the failure text: Clear gives om_glClear and "glClear".
#define EXPECT_LOADED(name, upper) EXPECT_NE(om_gl##name, nullptr) << "gl" #name;
    OM_GL_ENTRY_POINTS(EXPECT_LOADED)
#undef EXPECT_LOADED

    // At least 3.3, core profile (llvmpipe answers with a newer version).
    GLint major = 0, minor = 0, profile = 0, flags_gl = 0;
    om_glGetIntegerv(GL_MAJOR_VERSION, &major);
    om_glGetIntegerv(GL_MINOR_VERSION, &minor);
    om_glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    om_glGetIntegerv(GL_CONTEXT_FLAGS, &flags_gl);
    // Major and minor fold into one number: 4.5 becomes 45 and passes, 3.2 becomes 32 and fails.
    EXPECT_GE(major * 10 + minor, 33);
    EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
    EXPECT_FALSE(flags_gl & GL_CONTEXT_FLAG_DEBUG_BIT);
    // (Double buffering is asked for but not checked: the offscreen
    // driver's EGL pbuffer has a single buffer.)
    int depth = 0, stencil = 0;
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth);
    SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &stencil);
    EXPECT_GE(depth, 24);
    EXPECT_GE(stencil, 8);

    // The version line comes first on the gl channel.
    std::vector<Line> gl = lines_of(OM_LOG_GL);
    ASSERT_FALSE(gl.empty());
    EXPECT_EQ(gl[0].priority, SDL_LOG_PRIORITY_INFO);
    // A backward search from position 0 can match only at the very start, so this is a test for a
    // prefix.
    EXPECT_EQ(gl[0].text.rfind("OpenGL ", 0), 0u) << gl[0].text;
    EXPECT_NE(gl[0].text.find("), GLSL "), std::string::npos) << gl[0].text;
    EXPECT_FALSE(logged(OM_LOG_GL, SDL_LOG_PRIORITY_INFO, "debug output on"));

    // Channel values k / 255 come back exactly.
    om_glViewport(0, 0, 1280, 720);
    // The channels are 0.2, 0.4 and 0.8, all different, so swapped channels would show up in the
    // pixel read back.
    om_glClearColor(51 / 255.0f, 102 / 255.0f, 204 / 255.0f, 1.0f);
    om_glClear(GL_COLOR_BUFFER_BIT);
    unsigned char px[4] = {0, 0, 0, 0};
    om_glPixelStorei(GL_PACK_ALIGNMENT, 1);
    om_glReadPixels(640, 360, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    // GL keeps an error recorded until it is asked for, so this one check covers the viewport,
    // clear and read calls above.
    EXPECT_EQ(om_glGetError(), (GLenum)GL_NO_ERROR);
    EXPECT_EQ(px[0], 51);
    EXPECT_EQ(px[1], 102);
    EXPECT_EQ(px[2], 204);
    EXPECT_EQ(px[3], 255);

    om_platform_shutdown(&w);
    EXPECT_TRUE(zeroed(w));
    // With a zero mask SDL reports all initialised subsystems, so 0 means that none was left
    // running.
    EXPECT_EQ(SDL_WasInit(0), 0u);
}

// The offscreen surface's swap does nothing, so a frame must be finished
// there or the driver queues every frame's work without end.
int g_finished;
// Takes the place of the GL finish call, so it needs the same signature and calling convention.
void APIENTRY count_finish(void)
{
    g_finished++;
}

TEST_F(Platform, AHeadlessFrameIsFinishedAtItsEnd)
{
    om_window_s w;
    ASSERT_TRUE(om_platform_init(&w, "Varlodex: Olmrake", 320, 200)) << SDL_GetError();
    pin_loaded_libraries();
    EXPECT_TRUE(om_platform_shown()) << "asked for by SDL_VIDEODRIVER";
    // The fixture does not restore this pointer. An ASSERT between the swap and the restore could
    // return early and leave the counter installed for later cases.
    PFNGLFINISHPROC finish = om_platform_finish;
    om_platform_finish = count_finish;
    g_finished = 0;
    om_glClear(GL_COLOR_BUFFER_BIT);
    om_platform_present(&w);
    om_platform_present(&w);
    om_platform_finish = finish;
    EXPECT_EQ(g_finished, 2);
    om_platform_shutdown(&w);
}

TEST_F(Platform, DebugOutputReachesTheGlChannel)
{
    // Has to come before init, because the debug flag is fixed when the context is created.
    om_platform_gl_debug(true);
    om_window_s w;
    ASSERT_TRUE(om_platform_init(&w, "Varlodex: Olmrake", 1280, 720)) << SDL_GetError();
    pin_loaded_libraries();
    EXPECT_TRUE(logged(OM_LOG_GL, SDL_LOG_PRIORITY_INFO, "debug output on"));
    GLint flags_gl = 0;
    om_glGetIntegerv(GL_CONTEXT_FLAGS, &flags_gl);
    EXPECT_TRUE(flags_gl & GL_CONTEXT_FLAG_DEBUG_BIT);

    // Drops the lines of the start, so that the size check below counts only what the bad call
    // causes.
    g_lines.clear();
    om_glEnable(0x7FFF); // no such capability
    EXPECT_EQ(om_glGetError(), (GLenum)GL_INVALID_ENUM);
    // Synchronous output: the line is there as soon as the call returns.
    std::vector<Line> gl = lines_of(OM_LOG_GL);
    ASSERT_EQ(gl.size(), 1u);
    EXPECT_EQ(gl[0].priority, SDL_LOG_PRIORITY_ERROR);
    EXPECT_NE(gl[0].text.find(" (id "), std::string::npos) << gl[0].text;

    om_platform_shutdown(&w);
    EXPECT_TRUE(zeroed(w));
}

std::vector<std::string> g_asked;
// Names the lookup answers with null. The values stay from case to case, so a case that installs
// the hook sets both slots.
const char *g_withheld[2];

SDL_FunctionPointer withholding_lookup(const char *name)
{
    // An empty list marks the first lookup of a start, which is why cases clear g_asked before
    // init.
    if (g_asked.empty())
        pin_loaded_libraries(); // the context exists now; a failing start unloads it
    g_asked.push_back(name);
    for (const char *w : g_withheld)
        if (w && strcmp(w, name) == 0)
            return nullptr;
    return SDL_GL_GetProcAddress(name);
}

TEST_F(Platform, DriverWithoutDebugOutputStillStarts)
{
    g_asked.clear();
    // Both names are withheld because either one would be enough to give debug output.
    g_withheld[0] = "glDebugMessageCallback";
    g_withheld[1] = "glDebugMessageCallbackARB";
    om_gl_lookup = withholding_lookup;
    om_platform_gl_debug(true);
    om_window_s w;
    ASSERT_TRUE(om_platform_init(&w, "Varlodex: Olmrake", 1280, 720)) << SDL_GetError();
    pin_loaded_libraries();
    EXPECT_TRUE(logged(OM_LOG_GL, SDL_LOG_PRIORITY_WARN,
                       "the driver has no debug output (KHR_debug, ARB_debug_output)"));
    EXPECT_FALSE(logged(OM_LOG_GL, SDL_LOG_PRIORITY_INFO, "debug output on"));
    // The two extra lookups are the callback's names, the plain one before the ARB one, and both
    // come after the whole entry list.
    ASSERT_EQ(g_asked.size(), (size_t)OM_GL_ENTRY_COUNT + 2);
    EXPECT_EQ(g_asked[OM_GL_ENTRY_COUNT], "glDebugMessageCallback");
    EXPECT_EQ(g_asked[OM_GL_ENTRY_COUNT + 1], "glDebugMessageCallbackARB");
    om_platform_shutdown(&w);
}

TEST_F(Platform, MissingEntryPointFailsAfterLookingUpTheRest)
{
    g_asked.clear();
    g_withheld[0] = "glTexBuffer";
    g_withheld[1] = "glBlitFramebuffer";
    om_gl_lookup = withholding_lookup;
    om_window_s w;
    EXPECT_FALSE(om_platform_init(&w, "Varlodex: Olmrake", 1280, 720));
    EXPECT_TRUE(zeroed(w));
    EXPECT_EQ(SDL_WasInit(0), 0u);

    // Every name was asked once, in order, and both missing ones are named.
    ASSERT_EQ(g_asked.size(), (size_t)OM_GL_ENTRY_COUNT);
    EXPECT_EQ(g_asked.front(), "glClear");
    // A position in the entry list counted from 0; an entry added before glTexBuffer moves it.
    EXPECT_EQ(g_asked[34], "glTexBuffer");
    EXPECT_EQ(g_asked.back(), "glBlitFramebuffer");
    EXPECT_TRUE(logged(OM_LOG_GL, SDL_LOG_PRIORITY_ERROR, "GL function glTexBuffer is missing"));
    EXPECT_TRUE(logged(OM_LOG_GL, SDL_LOG_PRIORITY_ERROR, "GL function glBlitFramebuffer is missing"));
    // Just the two errors: a failed load does not get as far as logging the version line.
    EXPECT_EQ(lines_of(OM_LOG_GL).size(), 2u);

    // The first missing name in list order is spelled out and the others are counted, so two
    // withheld names give "1 more".
    const std::string text = "Could not load the OpenGL functions:\n"
                             "the driver has no glTexBuffer and 1 more OpenGL functions";
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].first, "Varlodex: Olmrake");
    EXPECT_EQ(g_boxes[0].second, text);
    EXPECT_TRUE(logged(OM_LOG_APP, SDL_LOG_PRIORITY_ERROR, text));
}

TEST_F(Platform, UnknownVideoDriverFailsWithTheMessageAndNoBoxShown)
{
    setenv("SDL_VIDEODRIVER", "om-no-such-driver", 1);
    om_window_s w;
    // With every byte set beforehand, the null pointers found below must have been written by the
    // failing init.
    memset(&w, 0xAB, sizeof w);
    EXPECT_FALSE(om_platform_init(&w, "Varlodex: Olmrake", 1280, 720));
    EXPECT_TRUE(zeroed(w));
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);

    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].first, "Varlodex: Olmrake");
    const std::string &text = g_boxes[0].second;
    const std::string head = "SDL could not start:\n";
    // Only the head is fixed; the rest is checked just for the driver's name, so its exact wording
    // does not matter.
    ASSERT_EQ(text.rfind(head, 0), 0u) << text;
    EXPECT_NE(text.find("om-no-such-driver"), std::string::npos) << text;
    EXPECT_TRUE(logged(OM_LOG_APP, SDL_LOG_PRIORITY_ERROR, text));

    // Closing a record that never opened is harmless.
    om_platform_shutdown(&w);
    EXPECT_TRUE(zeroed(w));
}

// The callback alone: counting, the full table, and levels.
void message(GLuint id, GLenum type = GL_DEBUG_TYPE_OTHER, GLenum severity = GL_DEBUG_SEVERITY_NOTIFICATION,
             const char *text = "buffer detailed info")
{
    om_platform_gl_message(GL_DEBUG_SOURCE_API, type, id, severity, (GLsizei)strlen(text), text, nullptr);
}

TEST_F(Platform, RepeatedMessagesAreLoggedAtPowersOfTen)
{
    // 25 calls pass the counts 1 and 10 but not 100, hence two lines; going on to 1000 adds the
    // lines for 100 and 1000.
    for (int i = 0; i < 25; i++)
        message(7);
    std::vector<Line> gl = lines_of(OM_LOG_GL);
    ASSERT_EQ(gl.size(), 2u);
    EXPECT_EQ(gl[0].text, "buffer detailed info (id 7)");
    EXPECT_EQ(gl[1].text, "buffer detailed info (id 7, 10 times)");
    for (int i = 25; i < 1000; i++)
        message(7);
    gl = lines_of(OM_LOG_GL);
    ASSERT_EQ(gl.size(), 4u);
    EXPECT_EQ(gl[2].text, "buffer detailed info (id 7, 100 times)");
    EXPECT_EQ(gl[3].text, "buffer detailed info (id 7, 1000 times)");
    // Another id has its own count.
    message(8);
    EXPECT_EQ(lines_of(OM_LOG_GL).back().text, "buffer detailed info (id 8)");
    // Slots are taken in the order ids first appear, 7 and then 8, and the count includes the
    // calls that logged nothing.
    EXPECT_EQ(om_platform_gl_seen[0].count, 1000u);
    EXPECT_EQ(om_platform_gl_seen[1].id, 8u);
}

TEST_F(Platform, IdsBeyondTheTableAreLoggedEveryTime)
{
    // Uses up all slots with ids 1 to the maximum, so that 5000 finds none and has no count to
    // thin out its lines.
    for (GLuint id = 1; id <= OM_PLATFORM_SEEN_MAX; id++)
        message(id);
    g_lines.clear();
    for (int i = 0; i < 12; i++)
        message(5000);
    std::vector<Line> gl = lines_of(OM_LOG_GL);
    ASSERT_EQ(gl.size(), 12u);
    for (const Line &l : gl)
        EXPECT_EQ(l.text, "buffer detailed info (id 5000)");
    // Ids already in the table keep counting.
    for (int i = 0; i < 9; i++)
        message(OM_PLATFORM_SEEN_MAX);
    // Id 256 was counted once while filling, and nine more calls make ten. The text spells out the
    // table size, so it has to change along with OM_PLATFORM_SEEN_MAX.
    EXPECT_EQ(lines_of(OM_LOG_GL).back().text, "buffer detailed info (id 256, 10 times)");
}

TEST_F(Platform, MessageLevelsFollowTypeThenSeverity)
{
    struct Row {
        GLenum type, severity;
        int priority;
    };
    // Errors and undefined behaviour rank as errors even at low severities. The OTHER and
    // PORTABILITY rows take their level from the severity: notification gives trace, low gives
    // debug.
    const Row rows[] = {
        {GL_DEBUG_TYPE_ERROR, GL_DEBUG_SEVERITY_NOTIFICATION, SDL_LOG_PRIORITY_ERROR},
        {GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR, GL_DEBUG_SEVERITY_LOW, SDL_LOG_PRIORITY_ERROR},
        {GL_DEBUG_TYPE_PERFORMANCE, GL_DEBUG_SEVERITY_HIGH, SDL_LOG_PRIORITY_WARN},
        {GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR, GL_DEBUG_SEVERITY_MEDIUM, SDL_LOG_PRIORITY_WARN},
        {GL_DEBUG_TYPE_OTHER, GL_DEBUG_SEVERITY_NOTIFICATION, SDL_LOG_PRIORITY_TRACE},
        {GL_DEBUG_TYPE_PORTABILITY, GL_DEBUG_SEVERITY_LOW, SDL_LOG_PRIORITY_DEBUG},
    };
    GLuint id = 100;
    for (const Row &r : rows) {
        g_lines.clear();
        // A fresh id per row makes each message a first one, which is logged whatever the counting
        // does.
        message(id++, r.type, r.severity);
        std::vector<Line> gl = lines_of(OM_LOG_GL);
        ASSERT_EQ(gl.size(), 1u);
        EXPECT_EQ(gl[0].priority, r.priority) << "type 0x" << std::hex << r.type << " severity 0x" << r.severity;
    }
}

} // namespace

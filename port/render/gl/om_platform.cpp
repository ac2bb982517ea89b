// The platform: the window and its OpenGL context.
#include "port/render/gl/om_platform.h"

#include <string.h>

#include "port/host/om_log.h"

// Brings up SDL, one window and its OpenGL 3.3 core context, swaps its frames and tears it all
// down again. om_platform_init runs its steps in a fixed order, and a failing step goes through
// om_platform_fail, which logs, shows the box and closes what was started. The debug flag has to
// be set before that call, since it shapes the context and decides whether om_platform_gl_message
// is installed. Whether the video driver is a headless one steers three things: the error box, the
// om_platform_shown check and how a frame ends.
static const char om_platform_title[] = "Varlodex: Olmrake";

Uint8 om_platform_debug;
om_platform_seen_s om_platform_gl_seen[OM_PLATFORM_SEEN_MAX];

void om_platform_gl_debug(bool on)
{
    // Read only inside om_platform_init, so a change after the context exists has no effect until
    // the next one is created.
    om_platform_debug = on ? 1 : 0;
}

// ---------------------------------------------------------------- failure box

static bool om_platform_headless(void)
{
    static const char *const headless[] = {"offscreen", "dummy"};
    // SDL names no current driver until its video part runs, for example when SDL_Init itself
    // failed; the requested driver is then judged instead. With neither known, the answer is false
    // and a box is attempted.
    const char *driver = SDL_GetCurrentVideoDriver();
    if (!driver)
        driver = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (!driver)
        return false;
    for (const char *name : headless)
        if (SDL_strcasecmp(driver, name) == 0)
            return true;
    return false;
}

static void om_platform_show_box(const char *title, const char *text)
{
    if (om_platform_headless())
        return;
    // No parent window is given, because a failure can come before the window exists.
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr);
}

om_platform_box_fn om_platform_box = om_platform_show_box;

// ---------------------------------------------------------------- start and stop

PFNGLFINISHPROC om_platform_finish;

static void om_platform_close(om_window_s *platform)
{
    // The pointer belongs to the context being destroyed. Clearing it makes om_platform_present
    // look it up again after a later start.
    om_platform_finish = nullptr; // SDL may unload the GL library on quit
    // The context goes before the window it was created on. Either may be null here, when start-up
    // failed halfway.
    if (platform->context)
        SDL_GL_DestroyContext(platform->context);
    if (platform->window)
        SDL_DestroyWindow(platform->window);
    // A second close then finds no handles and destroys nothing twice.
    memset(platform, 0, sizeof *platform);
    SDL_Quit();
    om_log_restore();
}

// what: the failed step; sdl_started: whether there is anything to close.
static bool om_platform_fail(om_window_s *platform, const char *what, bool sdl_started)
{
    // The SDL error is copied out first, because the log, the box and the close below all run SDL
    // code that could replace it. Text beyond 511 bytes is cut.
    char text[512];
    SDL_snprintf(text, sizeof text, "%s:\n%s", what, SDL_GetError());
    SDL_LogError(OM_LOG_APP, "%s", text);
    // Shown before the close: the headless test asks for the current driver, which is gone after
    // SDL_Quit.
    om_platform_box(om_platform_title, text);
    if (sdl_started)
        om_platform_close(platform);
    // The constant false lets each failing step of om_platform_init report and return in one
    // statement.
    return false;
}

static const char *om_platform_gl_text(GLenum name)
{
    // glGetString gives null on an error; the question mark keeps a null out of the log's %s.
    const GLubyte *s = om_glGetString(name);
    return s ? (const char *)s : "?";
}

static void om_platform_debug_output(void)
{
    // The core name is tried first, then the ARB extension's. Finding neither costs only the debug
    // messages, not the start.
    PFNGLDEBUGMESSAGECALLBACKPROC install = (PFNGLDEBUGMESSAGECALLBACKPROC)om_gl_lookup("glDebugMessageCallback");
    if (!install)
        install = (PFNGLDEBUGMESSAGECALLBACKPROC)om_gl_lookup("glDebugMessageCallbackARB");
    if (!install) {
        SDL_LogWarn(OM_LOG_GL, "the driver has no debug output (KHR_debug, ARB_debug_output)");
        return;
    }
    // Synchronous: the callback runs on the thread of the failing call (the
    // main thread), so its table needs no lock.
    om_glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    om_glEnable(GL_DEBUG_OUTPUT);
    install(om_platform_gl_message, nullptr);
    SDL_LogInfo(OM_LOG_GL, "debug output on");
}

bool om_platform_init(om_window_s *platform, const char *title, int width, int height)
{
    // Zeroed before the first step, so that a close after a partial start sees null for whatever
    // was not yet created.
    memset(platform, 0, sizeof *platform);
    if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD | SDL_INIT_EVENTS))
        return om_platform_fail(platform, "SDL could not start", false);

    // These attributes have to be set before the window is created, since they choose its pixel
    // format, and before the context, which takes its version, profile and flags from them.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, om_platform_debug ? SDL_GL_CONTEXT_DEBUG_FLAG : 0);

    platform->window =
        SDL_CreateWindow(title, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIGH_PIXEL_DENSITY);
    if (!platform->window)
        return om_platform_fail(platform, "Could not create the window", true);
    // Creating the context also makes it current on this thread, which om_gl_load and the GL calls
    // after it depend on.
    platform->context = SDL_GL_CreateContext(platform->window);
    if (!platform->context)
        return om_platform_fail(platform, "OpenGL 3.3 is required", true);
    if (!om_gl_load())
        return om_platform_fail(platform, "Could not load the OpenGL functions", true);
    // Vertical sync; the display settings may change it later. A driver that
    // refuses it still draws.
    SDL_GL_SetSwapInterval(1);

    SDL_LogInfo(OM_LOG_GL, "OpenGL %s (%s, %s), GLSL %s", om_platform_gl_text(GL_VERSION),
                om_platform_gl_text(GL_RENDERER), om_platform_gl_text(GL_VENDOR),
                om_platform_gl_text(GL_SHADING_LANGUAGE_VERSION));
    // Stays 0 if the query fails, so nothing is logged then. No multisampling was requested above.
    GLint samples = 0;
    om_glGetIntegerv(GL_SAMPLES, &samples);
    if (samples > 0)
        SDL_LogInfo(OM_LOG_GL, "OpenGL window: %d samples, antialiasing forced by the driver", samples);
    if (om_platform_debug)
        om_platform_debug_output();
    return true;
}

void om_platform_shutdown(om_window_s *platform)
{
    om_platform_close(platform);
}

bool om_platform_shown(void)
{
    // Passes when the driver really shows windows, or when a driver was named through the hint.
    // Only a headless driver that SDL picked unasked gets past this line.
    if (!om_platform_headless() || SDL_GetHint(SDL_HINT_VIDEODRIVER))
        return true;
    // The reason follows the environment: a display that is named but
    // cannot be opened is another fault than none named at all.
    const char *x11 = SDL_getenv("DISPLAY"), *wayland = SDL_getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as naming no display. SDL_SetError returns false, so
    // it stores the reason and supplies the result at once.
    if ((x11 && *x11) || (wayland && *wayland))
        return SDL_SetError("there is no display to show the window on (SDL could not open the display that "
                            "DISPLAY=%s WAYLAND_DISPLAY=%s name); start it from a desktop session, or under xvfb-run",
                            x11 ? x11 : "", wayland ? wayland : "");
    return SDL_SetError("there is no display to show the window on (SDL found no X11 or Wayland display: DISPLAY "
                        "and WAYLAND_DISPLAY are not set); start it from a desktop session, or under xvfb-run");
}

void om_platform_present(om_window_s *platform)
{
    SDL_GL_SwapWindow(platform->window);
    if (!om_platform_headless())
        return;
    // Only the headless frame needs it: looked up here, outside the
    // renderer's table.
    if (!om_platform_finish)
        om_platform_finish = (PFNGLFINISHPROC)SDL_GL_GetProcAddress("glFinish");
    // Waits until the GPU has completed the frame, which keeps queued work to about one frame. If
    // the lookup failed, the frame goes on without waiting and the next one tries again.
    if (om_platform_finish)
        om_platform_finish();
}

// ---------------------------------------------------------------- debug messages

// 1, 10, 100, ...: the counts at which a repeated message is logged again.
static bool om_platform_power_of_ten(Uint32 n)
{
    // Strips trailing zeros: 100 becomes 10, then 1, and passes; 120 stops at 12 and fails; 0
    // skips the loop and fails too.
    while (n >= 10 && n % 10 == 0)
        n /= 10;
    return n == 1;
}

static int om_platform_gl_level(GLenum type, GLenum severity)
{
    // The type outranks the severity: an error that the driver marks as low severity is still
    // logged as an error.
    if (type == GL_DEBUG_TYPE_ERROR || type == GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR)
        return SDL_LOG_PRIORITY_ERROR;
    if (severity == GL_DEBUG_SEVERITY_HIGH || severity == GL_DEBUG_SEVERITY_MEDIUM)
        return SDL_LOG_PRIORITY_WARN;
    if (severity == GL_DEBUG_SEVERITY_NOTIFICATION)
        return SDL_LOG_PRIORITY_TRACE;
    return SDL_LOG_PRIORITY_DEBUG;
}

void APIENTRY om_platform_gl_message(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                     const GLchar *message, const void *user)
{
    (void)source;
    (void)length;
    (void)user;
    Uint32 count = 0;
    // Entries fill from the front and are never freed, so the first free one proves that the id is
    // new and takes it. Only the id is compared; messages from different sources that share an id
    // share a count.
    for (om_platform_seen_s &e : om_platform_gl_seen) {
        if (e.count == 0 || e.id == id) {
            e.id = id;
            count = ++e.count;
            break;
        }
    }
    // count 0: the table is full of other ids; such a message is logged
    // every time, without a count.
    if (count != 0 && !om_platform_power_of_ten(count))
        return;
    int level = om_platform_gl_level(type, severity);
    // Covers both the first sighting (1) and an id without an entry (0); neither has a useful
    // count to print.
    if (count < 2)
        SDL_LogMessage(OM_LOG_GL, level, "%s (id %u)", message, id);
    else
        SDL_LogMessage(OM_LOG_GL, level, "%s (id %u, %u times)", message, id, count);
}

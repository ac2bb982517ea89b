// Logging: one output hook for every SDL log call. Each message becomes one
// line "[mm:ss.mmm] thread  chan   text"; every line enters a 256 KiB ring
// (the crash reports' last lines), and the lines that pass their channel's
// level go to the standard error stream and to the log file.
#include "port/host/om_log.h"

#include <errno.h>
#include <stdarg.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include "port/host/om_build.h"
#include "port/host/om_crash.h"

const char *const om_log_names[OM_LOG_CHANNELS] = {
    "app", "game", "decomp", "gfx", "gl", "audio", "load", "save", "input", "net", "port", "stdio",
};

const om_log_level_s om_log_levels[OM_LOG_LEVELS] = {
    {"trace", SDL_LOG_PRIORITY_TRACE}, {"debug", SDL_LOG_PRIORITY_DEBUG}, {"info", SDL_LOG_PRIORITY_INFO},
    {"warn", SDL_LOG_PRIORITY_WARN},   {"error", SDL_LOG_PRIORITY_ERROR},
};

enum {
    OM_LOG_LINE_MAX = 4096,
    OM_LOG_PROFILE_MAX = 511,
    OM_LOG_LEVEL_TEXT_MAX = 63,
    OM_LOG_THREAD_MAX = 23,
    OM_LOG_COMMAND_MAX = 511,
    OM_LOG_STDIO_LINE_MAX = 1023,
    OM_LOG_STDIO_BLOCK = 4096,
    OM_LOG_PIPE_SIZE = 65536,
    OM_LOG_RING_TRIES = 100000,
    OM_LOG_CATEGORY_SDL_LAST = 18,
};
// Ends a run of captured output: the pipe reader acknowledges it, so the
// close knows everything printed before it is in the log.
static const char OM_LOG_STDIO_MARK = 0x01;
static const char OM_LOG_REDACTED[] = "%USERPROFILE%";

static struct {
    SDL_SpinLock file_lock;
    SDL_IOStream *file;
    int argc;
    char **argv;
    SDL_threadID main_thread;
    Uint64 t0;
    char profile[OM_LOG_PROFILE_MAX + 1];
    char level_text[OM_LOG_LEVEL_TEXT_MAX + 1];
    int levels[OM_LOG_CHANNELS];
    int sdl_level;
    bool piped;
    SDL_AtomicInt stdio_ack;
    // The name an unnamed thread inherits on Linux: the process's own.
    char process_name[16];
    SDL_SpinLock ring_lock;
    Uint64 total;
    char ring[OM_LOG_RING_SIZE];
} om_log = {0, nullptr, 0, nullptr, 0, 0, "", "info",
            {SDL_LOG_PRIORITY_INFO, SDL_LOG_PRIORITY_INFO, SDL_LOG_PRIORITY_INFO, SDL_LOG_PRIORITY_INFO,
             SDL_LOG_PRIORITY_INFO, SDL_LOG_PRIORITY_INFO, SDL_LOG_PRIORITY_INFO, SDL_LOG_PRIORITY_INFO,
             SDL_LOG_PRIORITY_INFO, SDL_LOG_PRIORITY_INFO, SDL_LOG_PRIORITY_INFO, SDL_LOG_PRIORITY_INFO},
            SDL_LOG_PRIORITY_WARN, false, {0}, "", 0, 0, {0}};

static om_log_clock_fn s_clock;

static thread_local char om_log_thread[OM_LOG_THREAD_MAX + 1];

// ---------------------------------------------------------------- names, time

const char *om_log_category_name(int category)
{
    if (category >= OM_LOG_FIRST && category < OM_LOG_FIRST + OM_LOG_CHANNELS)
        return om_log_names[category - OM_LOG_FIRST];
    return category == SDL_LOG_CATEGORY_APPLICATION ? "app" : "sdl";
}

int om_log_channel_level(int category)
{
    if (category >= OM_LOG_FIRST && category < OM_LOG_FIRST + OM_LOG_CHANNELS)
        return om_log.levels[category - OM_LOG_FIRST];
    if (category == SDL_LOG_CATEGORY_APPLICATION)
        return om_log.levels[OM_LOG_APP - OM_LOG_FIRST];
    return om_log.sdl_level;
}

const char *om_log_level_text(void) { return om_log.level_text; }

void om_log_set_clock(om_log_clock_fn fn) { s_clock = fn; }

// Safe in a signal handler: the performance counter is clock_gettime.
Uint64 om_log_ms(void)
{
    if (s_clock)
        return s_clock();
    Uint64 freq = SDL_GetPerformanceFrequency();
    if (freq == 0)
        return 0;
    Uint64 d = SDL_GetPerformanceCounter() - om_log.t0;
    return d / freq * 1000 + d % freq * 1000 / freq;
}

// The thread's name comes from the system (prctl reads the calling thread's
// own, without locks, so this is safe inside a crash handler); SDL names the
// threads it creates there. A thread nobody named carries the process's name.
const char *om_log_thread_name(void)
{
    if (om_log_thread[0])
        return om_log_thread;
    const char *name = "thread";
    char sys[64] = "";
    if (om_log.main_thread && SDL_ThreadID() == om_log.main_thread) {
        name = "main";
    } else if (prctl(PR_GET_NAME, sys, 0, 0, 0) == 0 && sys[0] && strcmp(sys, om_log.process_name) != 0) {
        name = strncmp(sys, "om_", 3) == 0 ? sys + 3 : sys;
        if (!name[0])
            name = "thread";
    }
    size_t n = strlen(name);
    if (n > OM_LOG_THREAD_MAX)
        n = OM_LOG_THREAD_MAX;
    memcpy(om_log_thread, name, n);
    om_log_thread[n] = '\0';
    return om_log_thread;
}

// ---------------------------------------------------------------- levels

static bool om_log_level(const char *text, size_t len, int *priority)
{
    for (const om_log_level_s &l : om_log_levels) {
        if (strlen(l.word) == len && memcmp(l.word, text, len) == 0) {
            *priority = l.priority;
            return true;
        }
    }
    return false;
}

bool om_log_configure(const char *levels)
{
    if (!levels)
        return SDL_SetError("no level text");
    size_t len = strlen(levels);
    if (len > OM_LOG_LEVEL_TEXT_MAX)
        return SDL_SetError("level text longer than %d characters", OM_LOG_LEVEL_TEXT_MAX);
    int named[OM_LOG_CHANNELS];
    for (int &n : named)
        n = 0;
    int def = SDL_LOG_PRIORITY_INFO;
    int sdl = SDL_LOG_PRIORITY_WARN;
    const char *p = levels;
    const char *end = levels + len;
    while (len > 0) {
        const char *comma = (const char *)memchr(p, ',', (size_t)(end - p));
        const char *item_end = comma ? comma : end;
        const char *eq = (const char *)memchr(p, '=', (size_t)(item_end - p));
        int prio;
        if (!eq) {
            if (!om_log_level(p, (size_t)(item_end - p), &prio))
                return SDL_SetError("\"%.*s\" is not a level", (int)(item_end - p), p);
            def = prio;
        } else {
            size_t name_len = (size_t)(eq - p);
            if (!om_log_level(eq + 1, (size_t)(item_end - eq - 1), &prio))
                return SDL_SetError("\"%.*s\" is not a level", (int)(item_end - eq - 1), eq + 1);
            if (name_len == 3 && memcmp(p, "sdl", 3) == 0) {
                sdl = prio;
            } else {
                int c = 0;
                while (c < OM_LOG_CHANNELS &&
                       !(strlen(om_log_names[c]) == name_len && memcmp(om_log_names[c], p, name_len) == 0))
                    c++;
                if (c == OM_LOG_CHANNELS)
                    return SDL_SetError("\"%.*s\" is not a channel", (int)name_len, p);
                named[c] = prio;
            }
        }
        if (!comma)
            break;
        p = comma + 1; // a trailing comma leaves an empty item, refused above
    }
    memcpy(om_log.level_text, levels, len + 1);
    for (int c = 0; c < OM_LOG_CHANNELS; c++)
        om_log.levels[c] = named[c] ? named[c] : def;
    om_log.sdl_level = sdl;
    om_log_restore();
    return true;
}

// SDL's own filter lets debug lines through for every channel, so that they
// reach the ring even where the channel's level keeps them from the file.
void om_log_restore(void)
{
    auto capped = [](int level) { return level < SDL_LOG_PRIORITY_DEBUG ? level : (int)SDL_LOG_PRIORITY_DEBUG; };
    SDL_SetLogPriority(SDL_LOG_CATEGORY_APPLICATION, capped(om_log.levels[0]));
    for (int c = 1; c <= OM_LOG_CATEGORY_SDL_LAST; c++)
        SDL_SetLogPriority(c, capped(om_log.sdl_level));
    for (int c = 0; c < OM_LOG_CHANNELS; c++)
        SDL_SetLogPriority(OM_LOG_FIRST + c, capped(om_log.levels[c]));
}

// ---------------------------------------------------------------- redaction

// ASCII only, as SDL's own: the walk runs over every logged message.
static bool om_log_word_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

static char om_log_fold(char c)
{
    return c == '\\' ? '/' : (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
}

char *om_log_redact(const char *text, const char *folder)
{
    if (!text)
        return nullptr;
    if (!folder)
        folder = om_log.profile;
    size_t flen = strlen(folder);
    while (flen > 0 && (folder[flen - 1] == '\\' || folder[flen - 1] == '/'))
        flen--;
    size_t tlen = strlen(text);
    if (flen <= 1)
        return SDL_strdup(text);
    size_t rlen = sizeof OM_LOG_REDACTED - 1;
    char *out = (char *)SDL_malloc(tlen + rlen * (tlen / flen + 1) + 1);
    if (!out)
        return nullptr;
    char *o = out;
    size_t i = 0;
    while (i < tlen) {
        bool match = !(i > 0 && om_log_word_char(text[i - 1])) && tlen - i >= flen;
        for (size_t k = 0; match && k < flen; k++)
            match = om_log_fold(text[i + k]) == om_log_fold(folder[k]);
        if (match && !om_log_word_char(text[i + flen])) {
            memcpy(o, OM_LOG_REDACTED, rlen);
            o += rlen;
            i += flen;
        } else {
            *o++ = text[i++];
        }
    }
    *o = '\0';
    return out;
}

// ---------------------------------------------------------------- lines

static void om_log_ring_put(const char *line, size_t n)
{
    SDL_LockSpinlock(&om_log.ring_lock);
    size_t at = (size_t)(om_log.total % OM_LOG_RING_SIZE);
    size_t first = n < OM_LOG_RING_SIZE - at ? n : OM_LOG_RING_SIZE - at;
    memcpy(om_log.ring + at, line, first);
    memcpy(om_log.ring, line + first, n - first);
    om_log.total += n;
    SDL_UnlockSpinlock(&om_log.ring_lock);
}

static void om_log_file_put(const char *line, size_t n)
{
    SDL_LockSpinlock(&om_log.file_lock);
    if (om_log.file) {
        SDL_WriteIO(om_log.file, line, n);
        SDL_FlushIO(om_log.file);
    }
    SDL_UnlockSpinlock(&om_log.file_lock);
}

// Whether redaction would change the text: the same walk as om_log_redact
// without the copy, so that lines without the folder cost no allocation.
static bool om_log_holds(const char *text, const char *folder)
{
    size_t flen = strlen(folder);
    while (flen > 0 && (folder[flen - 1] == '\\' || folder[flen - 1] == '/'))
        flen--;
    if (flen <= 1)
        return false;
    char first = om_log_fold(folder[0]);
    for (size_t i = 0; text[i]; i++) {
        if (om_log_fold(text[i]) != first || (i > 0 && om_log_word_char(text[i - 1])))
            continue;
        size_t k = 1;
        while (k < flen && text[i + k] && om_log_fold(text[i + k]) == om_log_fold(folder[k]))
            k++;
        if (k == flen && !om_log_word_char(text[i + flen]))
            return true;
    }
    return false;
}

struct om_log_line_s {
    char *p, *end;
};

static void om_log_put(om_log_line_s *l, const char *s, size_t n)
{
    size_t room = (size_t)(l->end - l->p);
    if (n > room)
        n = room;
    memcpy(l->p, s, n);
    l->p += n;
}

static void om_log_put_pad(om_log_line_s *l, const char *s, size_t width)
{
    size_t n = strlen(s);
    om_log_put(l, s, n);
    static const char blanks[] = "        ";
    if (n < width)
        om_log_put(l, blanks, width - n);
}

// At least `digits` decimal digits.
static void om_log_put_num(om_log_line_s *l, Uint64 v, int digits)
{
    char d[24];
    int n = 0;
    do {
        d[sizeof d - 1 - n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v || n < digits);
    om_log_put(l, d + sizeof d - n, (size_t)n);
}

// "[%02llu:%02llu.%03llu] %-7s %-6s %s%s\n", the minutes not wrapped; a line
// longer than the buffer keeps its first 4094 characters and its newline.
static size_t om_log_format(char *line, Uint64 ms, const char *thread, const char *channel, const char *prefix,
                            const char *text)
{
    om_log_line_s l = {line, line + OM_LOG_LINE_MAX - 2};
    om_log_put(&l, "[", 1);
    om_log_put_num(&l, ms / 60000, 2);
    om_log_put(&l, ":", 1);
    om_log_put_num(&l, ms / 1000 % 60, 2);
    om_log_put(&l, ".", 1);
    om_log_put_num(&l, ms % 1000, 3);
    om_log_put(&l, "] ", 2);
    om_log_put_pad(&l, thread, 7);
    om_log_put(&l, " ", 1);
    om_log_put_pad(&l, channel, 6);
    om_log_put(&l, " ", 1);
    om_log_put(&l, prefix, strlen(prefix));
    om_log_put(&l, text, strlen(text));
    *l.p++ = '\n';
    return (size_t)(l.p - line);
}

// One line into the ring; true when it passes the channel's level for the
// standard error stream and the file.
static bool om_log_line(int category, int priority, const char *message, char *line, size_t *n)
{
    if (!message)
        message = "";
    char *redacted = om_log_holds(message, om_log.profile) ? om_log_redact(message, nullptr) : nullptr;
    const char *text = redacted ? redacted : message;
    const char *prefix = priority >= SDL_LOG_PRIORITY_CRITICAL ? "CRITICAL: "
                         : priority == SDL_LOG_PRIORITY_ERROR  ? "ERROR: "
                         : priority == SDL_LOG_PRIORITY_WARN   ? "WARNING: "
                                                               : "";
    *n = om_log_format(line, om_log_ms(), om_log_thread_name(), om_log_category_name(category), prefix, text);
    SDL_free(redacted);
    om_log_ring_put(line, *n);
    return priority >= om_log_channel_level(category);
}

// SDL's output hook, and the pipe reader's way in (no priority filter).
static void om_log_output(void *, int category, int priority, const char *message)
{
    char line[OM_LOG_LINE_MAX];
    size_t n = 0;
    if (!om_log_line(category, priority, message, line, &n))
        return;
    // The standard error stream is unbuffered: one write of the descriptor
    // is the stream's write and flush, without stdio's lock.
    if (!om_log.piped)
        while (write(2, line, n) < 0 && errno == EINTR) {
        }
    om_log_file_put(line, n);
}

size_t om_log_recent(char *buf, size_t size)
{
    if (size == 0)
        return 0;
    bool locked = false;
    for (int i = 0; i < OM_LOG_RING_TRIES && !locked; i++)
        locked = SDL_TryLockSpinlock(&om_log.ring_lock);
    Uint64 total = om_log.total;
    size_t n = size - 1;
    if (n > OM_LOG_RING_SIZE)
        n = OM_LOG_RING_SIZE;
    if (total < n)
        n = (size_t)total;
    Uint64 from = total - n;
    size_t at = (size_t)(from % OM_LOG_RING_SIZE);
    size_t first = n < OM_LOG_RING_SIZE - at ? n : OM_LOG_RING_SIZE - at;
    memcpy(buf, om_log.ring + at, first);
    memcpy(buf + first, om_log.ring, n - first);
    bool whole = n == total ||
                 (n == size - 1 && n < OM_LOG_RING_SIZE && om_log.ring[(from - 1) % OM_LOG_RING_SIZE] == '\n');
    if (locked)
        SDL_UnlockSpinlock(&om_log.ring_lock);
    size_t skip = 0;
    if (!whole) {
        const char *nl = (const char *)memchr(buf, '\n', n);
        skip = nl ? (size_t)(nl - buf) + 1 : n;
    }
    memmove(buf, buf + skip, n - skip);
    buf[n - skip] = '\0';
    return n - skip;
}

// ---------------------------------------------------------------- start

void om_log_quiet(int category, int priority, const char *fmt, ...)
{
    char message[OM_LOG_LINE_MAX / 2];
    va_list ap;
    va_start(ap, fmt);
    SDL_vsnprintf(message, sizeof message, fmt, ap);
    va_end(ap);
    char line[OM_LOG_LINE_MAX];
    size_t n = 0;
    // Piped, the standard error stream reaches the file already.
    if (om_log_line(category, priority, message, line, &n) && !om_log.piped)
        om_log_file_put(line, n);
}

void om_log_init(int argc, char **argv)
{
    om_log.argc = argc;
    om_log.argv = argv;
    om_log.main_thread = SDL_ThreadID();
    om_log.t0 = SDL_GetPerformanceCounter();
    prctl(PR_GET_NAME, om_log.process_name, 0, 0, 0);
    // Only USERPROFILE names the profile: Linux has none, and there the
    // home folder is shown as it is (a Windows word in its place only
    // hid the real path from the user reading the line).
    const char *profile = getenv("USERPROFILE");
    SDL_strlcpy(om_log.profile, profile ? profile : "", sizeof om_log.profile);
    // A process started from a terminal already has its streams there; a
    // program started without them gets the stdio pipe at om_log_open.
    om_log_configure("info");
    SDL_SetLogOutputFunction(om_log_output, nullptr);
    om_crash_install();
}

static void om_log_header(const char *folder)
{
    char when[32] = "?";
    time_t now = time(nullptr);
    struct tm tm;
    if (now != (time_t)-1 && localtime_r(&now, &tm))
        SDL_snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                     tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    int v = SDL_GetVersion();
    char command[OM_LOG_COMMAND_MAX + 1] = "";
    size_t len = 0;
    for (int i = 0; i < om_log.argc && om_log.argv && len < OM_LOG_COMMAND_MAX; i++) {
        if (i > 0)
            command[len++] = ' ';
        len += SDL_strlcpy(command + len, om_log.argv[i] ? om_log.argv[i] : "", sizeof command - len);
        if (len > OM_LOG_COMMAND_MAX)
            len = OM_LOG_COMMAND_MAX;
    }
    command[len] = '\0';
    SDL_LogInfo(OM_LOG_APP, "Varlodex: Olmrake %s (decomp %s)", OM_BUILD_VERSION, OM_BUILD_COMMIT);
    SDL_LogInfo(OM_LOG_APP, "started %s on %s, %d CPU threads, %d MB RAM, SDL %d.%d.%d", when, SDL_GetPlatform(),
                SDL_GetNumLogicalCPUCores(), SDL_GetSystemRAM(), SDL_VERSIONNUM_MAJOR(v), SDL_VERSIONNUM_MINOR(v),
                SDL_VERSIONNUM_MICRO(v));
    SDL_LogInfo(OM_LOG_APP, "command line: %s", command);
    if (folder)
        SDL_LogInfo(OM_LOG_APP, "data folder: %s", folder);
    SDL_LogInfo(OM_LOG_APP, "log: %s", om_log.level_text);
}

// ---------------------------------------------------------------- stdio pipe

static void om_log_stdio_flush(char *line, int *len)
{
    if (*len > 0) {
        line[*len] = '\0';
        om_log_output(nullptr, OM_LOG_STDIO, SDL_LOG_PRIORITY_INFO, line);
    }
    *len = 0;
}

static int om_log_stdio_run(void *arg)
{
    int fd = (int)(intptr_t)arg;
    char block[OM_LOG_STDIO_BLOCK];
    char line[OM_LOG_STDIO_LINE_MAX + 1];
    int len = 0;
    for (;;) {
        ssize_t r = read(fd, block, sizeof block);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        for (ssize_t i = 0; i < r; i++) {
            char c = block[i];
            if (c == '\n' || c == OM_LOG_STDIO_MARK) {
                om_log_stdio_flush(line, &len);
                if (c == OM_LOG_STDIO_MARK)
                    SDL_SetAtomicInt(&om_log.stdio_ack, 1);
            } else if (c != '\r') {
                if (len == OM_LOG_STDIO_LINE_MAX)
                    om_log_stdio_flush(line, &len);
                line[len++] = c;
            }
        }
    }
    om_log_stdio_flush(line, &len);
    close(fd);
    return 0;
}

static bool om_log_fd_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

// Moves a descriptor above the standard three, so that dup2 onto 1 and 2
// cannot close it.
static int om_log_fd_high(int fd)
{
    if (fd > 2)
        return fd;
    int high = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return high;
}

// Standard descriptors that are closed point at /dev/null from here on, so
// that no file opened later takes their number (and so the log file's place
// when the pipe moves onto 1 and 2).
static void om_log_fill_std(void)
{
    if (om_log_fd_open(1) && om_log_fd_open(2))
        return;
    int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd < 0)
        return;
    null_fd = om_log_fd_high(null_fd);
    for (int fd = 1; fd <= 2 && null_fd >= 0; fd++)
        if (!om_log_fd_open(fd))
            dup2(null_fd, fd);
    if (null_fd >= 0)
        close(null_fd);
}

// Without a usable standard error stream (the program was started with it
// closed), everything written to descriptors 1 and 2 is read back by the
// "om_stdio" thread and logged as stdio lines.
static void om_log_pipe(void)
{
    int p[2];
    if (om_log.piped || pipe2(p, O_CLOEXEC) != 0)
        return;
    int rd = om_log_fd_high(p[0]);
    int wr = om_log_fd_high(p[1]);
    if (rd < 0 || wr < 0) {
        if (rd >= 0)
            close(rd);
        if (wr >= 0)
            close(wr);
        return;
    }
    fcntl(wr, F_SETPIPE_SZ, OM_LOG_PIPE_SIZE);
    SDL_Thread *t = SDL_CreateThread(om_log_stdio_run, "om_stdio", (void *)(intptr_t)rd);
    if (!t) {
        close(rd);
        close(wr);
        return;
    }
    SDL_DetachThread(t);
    fflush(stdout);
    fflush(stderr);
    // Set before the descriptors move, so that no line of ours goes round
    // through the pipe twice.
    om_log.piped = true;
    dup2(wr, 1);
    dup2(wr, 2);
    close(wr);
    setvbuf(stdout, nullptr, _IONBF, 0);
    setvbuf(stderr, nullptr, _IONBF, 0);
}

// ---------------------------------------------------------------- file

static void om_log_attach(SDL_IOStream *file)
{
    SDL_LockSpinlock(&om_log.file_lock);
    om_log.file = file;
    SDL_UnlockSpinlock(&om_log.file_lock);
    om_crash_sink(om_sdl3_io_fd(file), !om_log.piped);
}

bool om_log_open(const char *folder)
{
    if (!folder)
        return SDL_SetError("no data folder");
    size_t flen = strlen(folder);
    char *path = (char *)SDL_malloc(flen + 32);
    char *previous = (char *)SDL_malloc(flen + 32);
    if (!path || !previous) {
        SDL_free(path);
        SDL_free(previous);
        return SDL_SetError("Out of memory");
    }
    SDL_snprintf(path, flen + 32, "%solmrake.log", folder);
    SDL_snprintf(previous, flen + 32, "%solmrake.previous.log", folder);
    if (SDL_GetPathInfo(path, nullptr))
        SDL_RenamePath(path, previous); // on failure the old log is truncated in place
    bool no_stderr = !om_log_fd_open(2);
    om_log_fill_std();
    SDL_IOStream *file = SDL_IOFromFile(path, "w");
    SDL_free(path);
    SDL_free(previous);
    if (!file)
        return false;
    if (no_stderr)
        om_log_pipe();
    om_log_attach(file);
    om_log_header(folder);
    char *crashes = (char *)SDL_malloc(flen + 8);
    if (crashes) {
        SDL_snprintf(crashes, flen + 8, "%scrashes", folder);
        om_crash_dumps(crashes);
        SDL_free(crashes);
    }
    return true;
}

bool om_log_open_file(const char *path)
{
    if (!path)
        return SDL_SetError("no log file");
    om_log_fill_std();
    SDL_IOStream *file = SDL_IOFromFile(path, "w");
    if (!file)
        return false;
    om_log_attach(file);
    om_log_header(nullptr);
    return true;
}

// Waits until the pipe reader has logged everything written before now.
static void om_log_drain(void)
{
    if (!om_log.piped)
        return;
    fflush(stdout);
    fflush(stderr);
    SDL_SetAtomicInt(&om_log.stdio_ack, 0);
    ssize_t w;
    do
        w = write(2, &OM_LOG_STDIO_MARK, 1);
    while (w < 0 && errno == EINTR);
    for (int i = 0; w == 1 && i < 100 && !SDL_GetAtomicInt(&om_log.stdio_ack); i++)
        SDL_Delay(5);
}

void om_log_close(int exit_code)
{
    if (!om_log.file)
        return;
    om_log_drain();
    SDL_LogInfo(OM_LOG_APP, "exit code %d", exit_code);
    SDL_LockSpinlock(&om_log.file_lock);
    SDL_IOStream *file = om_log.file;
    om_log.file = nullptr;
    SDL_UnlockSpinlock(&om_log.file_lock);
    om_crash_sink(-1, !om_log.piped);
    om_crash_dumps(nullptr);
    SDL_CloseIO(file);
}

// SDL3 services on SDL2: see om_sdl3.h.
#include <SDL.h>

// SDL2's own functions, reached before our macros take their names.
static void sdl2_set_error_text(const char *text) { SDL_SetError("%s", text); }
// SDL2 hands out a newly allocated string on each call; om_sdl3_get_base_path calls this once and
// keeps the result.
static char *sdl2_get_base_path(void) { return SDL_GetBasePath(); }
static void sdl2_get_version(SDL_version *v) { SDL_GetVersion(v); }
typedef SDL_VirtualJoystickDesc sdl2_virtual_joystick_desc;

#include "port/host/sdl3/om_sdl3.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

// The result is false in every case, so a bool function can end with "return SDL_SetError(...)";
// SDL2's own function returns -1, which would read as true. The text is formatted here and cut at
// 1023 bytes, then passed on as an argument, so a percent sign in it is not interpreted a second
// time.
bool om_sdl3_set_error(const char *fmt, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    SDL_vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    sdl2_set_error_text(buf);
    return false;
}

// ---------------------------------------------------------------- logging

enum { OM_SDL3_LOG_CATEGORIES = 64 };

// Null stands for log_default_output. The user pointer below belongs to this function and is
// replaced together with it.
static SDL3_LogOutputFunction s_log_fn;
static void *s_log_user;
// Thresholds on SDL3's scale, one per category, valid once log_defaults has run. SDL2 keeps its
// own thresholds for its own messages, so the setters below write both.
static int s_log_prio[OM_SDL3_LOG_CATEGORIES];
static bool s_log_prio_set;

// SDL3's defaults: application at info, everything else at error.
static int log_default_priority(int category)
{
    return category == SDL_LOG_CATEGORY_APPLICATION ? SDL_LOG_PRIORITY_INFO : SDL_LOG_PRIORITY_ERROR;
}

// Fills the table on first use and does nothing afterwards, so priorities set by the program
// survive later calls. Functions that read or change the table call this first.
static void log_defaults(void)
{
    if (s_log_prio_set)
        return;
    for (int i = 0; i < OM_SDL3_LOG_CATEGORIES; i++)
        s_log_prio[i] = log_default_priority(i);
    s_log_prio_set = true;
}

static const char *const s_prio_names[SDL_LOG_PRIORITY_COUNT] = {
    "", "TRACE", "VERBOSE", "DEBUG", "INFO", "WARN", "ERROR", "CRITICAL"};

static void log_default_output(void *, int, int priority, const char *message)
{
    // An out-of-range priority is printed with the empty name at index 0 instead of reading past
    // the table.
    if (priority < 0 || priority >= SDL_LOG_PRIORITY_COUNT)
        priority = 0;
    fprintf(stderr, "%s: %s\n", s_prio_names[priority], message);
}

// SDL2's own messages carry SDL2 priorities, one below SDL3's.
static void log_bridge(void *, int category, SDL_LogPriority priority, const char *message)
{
    // SDL2's INFO is 3 and SDL3's is 4, so adding 1 gives the output function the number it
    // expects.
    int p = (int)priority + 1;
    SDL3_LogOutputFunction fn = s_log_fn ? s_log_fn : log_default_output;
    fn(s_log_user, category, p, message);
}

// SDL2's output function is replaced once for the whole process. Later changes of the output only
// swap s_log_fn, which log_bridge looks up for each message.
static void log_install_bridge(void)
{
    static bool installed;
    if (!installed) {
        SDL_LogSetOutputFunction(log_bridge, nullptr);
        installed = true;
    }
}

// From here on SDL2's messages and this layer's own reach the same function. Passing null goes
// back to the default output.
void om_sdl3_set_log_output(SDL3_LogOutputFunction fn, void *userdata)
{
    log_install_bridge();
    s_log_fn = fn;
    s_log_user = userdata;
}

// Reports the default function when none was set, so a caller can save the pair, install its own
// and later put the old pair back.
void om_sdl3_get_log_output(SDL3_LogOutputFunction *fn, void **userdata)
{
    if (fn)
        *fn = s_log_fn ? s_log_fn : log_default_output;
    if (userdata)
        *userdata = s_log_user;
}

// SDL2 has no TRACE level: SDL3's TRACE is 1, becomes 0 here and is raised to SDL2's VERBOSE,
// which is 1. CRITICAL goes from 7 to 6.
static SDL_LogPriority to_sdl2_priority(int priority)
{
    int p = priority - 1;
    if (p < SDL_LOG_PRIORITY_VERBOSE)
        p = SDL_LOG_PRIORITY_VERBOSE;
    if (p > SDL_LOG_PRIORITY_CRITICAL)
        p = SDL_LOG_PRIORITY_CRITICAL;
    return (SDL_LogPriority)p;
}

// Stores the threshold for om_sdl3_log_messagev and sets SDL2's own filter to match. A category
// outside 0..63 has no entry in the table: only SDL2's filter changes, and
// om_sdl3_get_log_priority keeps answering ERROR for it.
void om_sdl3_set_log_priority(int category, int priority)
{
    log_defaults();
    log_install_bridge();
    if (category >= 0 && category < OM_SDL3_LOG_CATEGORIES)
        s_log_prio[category] = priority;
    SDL_LogSetPriority(category, to_sdl2_priority(priority));
}

int om_sdl3_get_log_priority(int category)
{
    log_defaults();
    if (category >= 0 && category < OM_SDL3_LOG_CATEGORIES)
        return s_log_prio[category];
    return SDL_LOG_PRIORITY_ERROR;
}

void om_sdl3_set_log_priorities(int priority)
{
    log_defaults();
    for (int i = 0; i < OM_SDL3_LOG_CATEGORIES; i++)
        s_log_prio[i] = priority;
    SDL_LogSetAllPriority(to_sdl2_priority(priority));
}

void om_sdl3_reset_log_priorities(void)
{
    // Clearing the flag is what lets log_defaults fill the table again; without it the call would
    // return at once.
    s_log_prio_set = false;
    log_defaults();
    SDL_LogResetPriorities();
}

// The one path for this layer's messages: filter by category, format, strip the newline, then call
// the output function directly. SDL2's log is not involved, so the priority needs no conversion
// here.
void om_sdl3_log_messagev(int category, int priority, const char *fmt, va_list ap)
{
    if (priority <= SDL_LOG_PRIORITY_INVALID || priority >= SDL_LOG_PRIORITY_COUNT)
        return;
    if (priority < om_sdl3_get_log_priority(category))
        return;
    char stack[1024];
    va_list copy;
    // The first vsnprintf uses up the list it is given. It works on a copy so that ap is still
    // unread when a long message has to be formatted again.
    va_copy(copy, ap);
    int n = vsnprintf(stack, sizeof stack, fmt, copy);
    va_end(copy);
    if (n < 0)
        return;
    char *msg = stack;
    // n is the full length without the terminating zero. A message of 1023 bytes fits the stack
    // buffer; one of 1024 would lose its last byte and goes to the heap.
    if ((size_t)n >= sizeof stack) {
        msg = (char *)malloc((size_t)n + 1);
        if (!msg)
            return;
        vsnprintf(msg, (size_t)n + 1, fmt, ap);
    }
    // Like SDL3, strip one trailing newline: the output adds its own.
    if (n > 0 && msg[n - 1] == '\n')
        msg[n - 1] = '\0';
    SDL3_LogOutputFunction fn = s_log_fn ? s_log_fn : log_default_output;
    fn(s_log_user, category, priority, msg);
    if (msg != stack)
        free(msg);
}

void om_sdl3_log_message(int category, int priority, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    om_sdl3_log_messagev(category, priority, fmt, ap);
    va_end(ap);
}

void om_sdl3_log(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    om_sdl3_log_messagev(SDL_LOG_CATEGORY_APPLICATION, SDL_LOG_PRIORITY_INFO, fmt, ap);
    va_end(ap);
}

// Defines one logging function with its level fixed. They are real functions and not macros
// because each has to open and close its own argument list.
#define OM_SDL3_LOG_AT(name, prio)                                \
    void name(int category, const char *fmt, ...)                 \
    {                                                             \
        va_list ap;                                               \
        va_start(ap, fmt);                                        \
        om_sdl3_log_messagev(category, prio, fmt, ap);            \
        va_end(ap);                                               \
    }
OM_SDL3_LOG_AT(om_sdl3_log_trace, SDL_LOG_PRIORITY_TRACE)
OM_SDL3_LOG_AT(om_sdl3_log_verbose, SDL_LOG_PRIORITY_VERBOSE)
OM_SDL3_LOG_AT(om_sdl3_log_debug, SDL_LOG_PRIORITY_DEBUG)
OM_SDL3_LOG_AT(om_sdl3_log_info, SDL_LOG_PRIORITY_INFO)
OM_SDL3_LOG_AT(om_sdl3_log_warn, SDL_LOG_PRIORITY_WARN)
OM_SDL3_LOG_AT(om_sdl3_log_error, SDL_LOG_PRIORITY_ERROR)
OM_SDL3_LOG_AT(om_sdl3_log_critical, SDL_LOG_PRIORITY_CRITICAL)

// ---------------------------------------------------------------- time

static Uint64 mono_ns(void)
{
    // The monotonic clock does not jump when the system's date is set, so differences between two
    // readings are true durations.
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (Uint64)ts.tv_sec * SDL_NS_PER_SECOND + (Uint64)ts.tv_nsec;
}

// Read during static initialisation, so ticks count from about the start of the program.
static Uint64 s_ticks_base = mono_ns();

Uint64 om_sdl3_get_ticks_ns(void)
{
    return mono_ns() - s_ticks_base;
}

void om_sdl3_delay_ns(Uint64 ns)
{
    struct timespec ts;
    ts.tv_sec = (time_t)(ns / SDL_NS_PER_SECOND);
    ts.tv_nsec = (long)(ns % SDL_NS_PER_SECOND);
    // nanosleep writes the time still left back into ts, so after a signal the loop sleeps only
    // the remainder.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void om_sdl3_delay_precise(Uint64 ns)
{
    // The system's sleep overshoots by tens of microseconds; sleep to an
    // absolute deadline shortly before the target, then spin the rest.
    const Uint64 spin = 200 * SDL_NS_PER_US;
    // Taken before anything else, so the time spent setting up the sleep counts towards the delay.
    Uint64 target = mono_ns() + ns;
    // A delay of 1 ms sleeps for about 800 us and spins for the last 200 us. A delay of 200 us or
    // less only spins, which also keeps the subtraction below from going behind the present time.
    if (ns > spin) {
        Uint64 wake = target - spin;
        struct timespec ts;
        ts.tv_sec = (time_t)(wake / SDL_NS_PER_SECOND);
        ts.tv_nsec = (long)(wake % SDL_NS_PER_SECOND);
        // The deadline is absolute, so a sleep cut short by a signal is simply started again with
        // the same value. This function returns the error number itself and does not use errno.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
        }
    }
    while (mono_ns() < target) {
    }
}

// ---------------------------------------------------------------- IO streams

struct SDL_IOStream {
    // Also tells the two kinds of stream apart: every function below takes a negative value to
    // mean a memory stream.
    int fd;               // file streams; -1 for memory
    Uint8 *mem;           // memory streams
    size_t mem_size;
    // Stays within 0..mem_size, since reads and writes clamp their length and seeks clamp the
    // position. The subtraction mem_size - mem_pos relies on this.
    size_t mem_pos;
    bool mem_readonly;
    bool can_read;
    bool can_write;
    bool append;
    // The outcome of the last transfer. A short count from a read or write says only that
    // something stopped it; this says whether it was the end or an error.
    SDL_IOStatus status;
};

// Takes the modes of fopen. The stream is prepared in a local variable and copied to the heap only
// after the file is open, so the failure paths have at most a descriptor to close.
SDL_IOStream *om_sdl3_io_from_file(const char *path, const char *mode)
{
    if (!path || !mode) {
        SDL_SetError("Parameter '%s' is invalid", !path ? "file" : "mode");
        return nullptr;
    }
    // Only the first letter and a plus sign matter. A "b" is accepted and has no effect, as POSIX
    // files have no separate text mode.
    bool plus = strchr(mode, '+') != nullptr;
    int flags;
    SDL_IOStream io = {};
    io.fd = -1;
    switch (mode[0]) {
    case 'r':
        flags = plus ? O_RDWR : O_RDONLY;
        io.can_read = true;
        io.can_write = plus;
        break;
    case 'w':
        // O_TRUNC empties an existing file as soon as it is opened, before the first write.
        flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
        io.can_write = true;
        io.can_read = plus;
        break;
    case 'a':
        // With O_APPEND the system puts each write at the end of the file, wherever a seek has
        // moved the position.
        flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        io.can_write = true;
        io.can_read = plus;
        io.append = true;
        break;
    default:
        SDL_SetError("Unknown file mode \"%s\"", mode);
        return nullptr;
    }
    // O_CLOEXEC keeps the descriptor out of programs started by this process. The permissions 0644
    // are further reduced by the process's umask.
    int fd = open(path, flags | O_CLOEXEC, 0644);
    if (fd < 0) {
        SDL_SetError("Couldn't open %s: %s", path, strerror(errno));
        return nullptr;
    }
    struct stat st;
    // A directory can be opened for reading and would fail only at the first read, so it is turned
    // away here with a clear message.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        SDL_SetError("Couldn't open %s: Is a directory", path);
        return nullptr;
    }
    SDL_IOStream *p = (SDL_IOStream *)SDL_malloc(sizeof *p);
    if (!p) {
        close(fd);
        SDL_SetError("Out of memory");
        return nullptr;
    }
    *p = io;
    p->fd = fd;
    p->status = SDL_IO_STATUS_READY;
    return p;
}

// The stream borrows the memory: the caller keeps it alive while the stream is open, and closing
// the stream doesn't free it. A null pointer is accepted only with size 0.
static SDL_IOStream *io_mem(void *mem, size_t size, bool readonly)
{
    if (!mem && size) {
        SDL_SetError("Parameter '%s' is invalid", "mem");
        return nullptr;
    }
    SDL_IOStream *p = (SDL_IOStream *)SDL_calloc(1, sizeof *p);
    if (!p) {
        SDL_SetError("Out of memory");
        return nullptr;
    }
    p->fd = -1;
    p->mem = (Uint8 *)mem;
    p->mem_size = size;
    p->mem_readonly = readonly;
    p->can_read = true;
    p->can_write = !readonly;
    p->status = SDL_IO_STATUS_READY;
    return p;
}

SDL_IOStream *om_sdl3_io_from_mem(void *mem, size_t size) { return io_mem(mem, size, false); }
// The const is cast away only to share the field. The stream is made without can_write, so
// om_sdl3_write_io refuses before it touches the bytes.
SDL_IOStream *om_sdl3_io_from_const_mem(const void *mem, size_t size) { return io_mem((void *)mem, size, true); }

// The stream is freed even when close reports an error, so the pointer is dead after this call
// whatever it returns.
bool om_sdl3_close_io(SDL_IOStream *io)
{
    if (!io)
        return SDL_SetError("Parameter '%s' is invalid", "context");
    bool ok = true;
    if (io->fd >= 0 && close(io->fd) != 0)
        ok = SDL_SetError("Error closing stream: %s", strerror(errno));
    SDL_free(io);
    return ok;
}

// Returns the number of bytes read, which is less than size only at the end, on an error or for a
// stream that can't be read. The bytes read before an error still count.
size_t om_sdl3_read_io(SDL_IOStream *io, void *ptr, size_t size)
{
    if (!io) {
        SDL_SetError("Parameter '%s' is invalid", "context");
        return 0;
    }
    if (!io->can_read) {
        io->status = SDL_IO_STATUS_WRITEONLY;
        SDL_SetError("This stream is not readable");
        return 0;
    }
    // Returns before the status is reset, so an empty read leaves the outcome of the previous
    // transfer in place.
    if (size == 0)
        return 0;
    io->status = SDL_IO_STATUS_READY;
    if (io->fd < 0) {
        // With 10 bytes and the position at 8, a request for 4 copies 2 and sets the end status. A
        // request that ends exactly at the last byte leaves the status at ready.
        size_t left = io->mem_size - io->mem_pos;
        size_t n = size < left ? size : left;
        memcpy(ptr, io->mem + io->mem_pos, n);
        io->mem_pos += n;
        if (n < size)
            io->status = SDL_IO_STATUS_EOF;
        return n;
    }
    size_t done = 0;
    // One read call may return less than asked, for example on a pipe, so the loop goes on until
    // the request is filled, the end is reached or an error occurs.
    while (done < size) {
        ssize_t r = read(io->fd, (char *)ptr + done, size - done);
        if (r < 0) {
            // A signal arrived before any byte was transferred; this is no failure and the call is
            // repeated.
            if (errno == EINTR)
                continue;
            io->status = SDL_IO_STATUS_ERROR;
            SDL_SetError("Error reading from datastream: %s", strerror(errno));
            break;
        }
        if (r == 0) {
            io->status = SDL_IO_STATUS_EOF;
            break;
        }
        done += (size_t)r;
    }
    return done;
}

// Mirrors om_sdl3_read_io. A memory stream doesn't grow: what fits is written, the count comes
// back short and the status is set to the end.
size_t om_sdl3_write_io(SDL_IOStream *io, const void *ptr, size_t size)
{
    if (!io) {
        SDL_SetError("Parameter '%s' is invalid", "context");
        return 0;
    }
    if (!io->can_write) {
        io->status = SDL_IO_STATUS_READONLY;
        SDL_SetError("This stream is not writable");
        return 0;
    }
    io->status = SDL_IO_STATUS_READY;
    if (io->fd < 0) {
        size_t left = io->mem_size - io->mem_pos;
        size_t n = size < left ? size : left;
        memcpy(io->mem + io->mem_pos, ptr, n);
        io->mem_pos += n;
        if (n < size)
            io->status = SDL_IO_STATUS_EOF;
        return n;
    }
    size_t done = 0;
    while (done < size) {
        ssize_t w = write(io->fd, (const char *)ptr + done, size - done);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            io->status = SDL_IO_STATUS_ERROR;
            SDL_SetError("Error writing to datastream: %s", strerror(errno));
            break;
        }
        done += (size_t)w;
    }
    return done;
}

Sint64 om_sdl3_seek_io(SDL_IOStream *io, Sint64 offset, SDL_IOWhence whence)
{
    if (!io) {
        SDL_SetError("Parameter '%s' is invalid", "context");
        return -1;
    }
    if (io->fd < 0) {
        // For memory the target is clamped, not refused: in a stream of 100 bytes, 5 past the end
        // gives 100 and 200 before the current position gives 0. For files lseek decides, which
        // refuses a negative position and allows one past the end.
        Sint64 base = whence == SDL_IO_SEEK_SET ? 0 : whence == SDL_IO_SEEK_CUR ? (Sint64)io->mem_pos : (Sint64)io->mem_size;
        Sint64 pos = base + offset;
        if (pos < 0)
            pos = 0;
        if (pos > (Sint64)io->mem_size)
            pos = (Sint64)io->mem_size;
        io->mem_pos = (size_t)pos;
        return pos;
    }
    int w = whence == SDL_IO_SEEK_SET ? SEEK_SET : whence == SDL_IO_SEEK_CUR ? SEEK_CUR : SEEK_END;
    off_t r = lseek(io->fd, (off_t)offset, w);
    if (r < 0) {
        SDL_SetError("Couldn't seek in stream: %s", strerror(errno));
        return -1;
    }
    return (Sint64)r;
}

Sint64 om_sdl3_tell_io(SDL_IOStream *io)
{
    // A seek by 0 from the current position moves nothing and returns where the stream stands, or
    // -1 for a null stream.
    return om_sdl3_seek_io(io, 0, SDL_IO_SEEK_CUR);
}

Sint64 om_sdl3_get_io_size(SDL_IOStream *io)
{
    if (!io) {
        SDL_SetError("Parameter '%s' is invalid", "context");
        return -1;
    }
    if (io->fd < 0)
        return (Sint64)io->mem_size;
    struct stat st;
    if (fstat(io->fd, &st) != 0) {
        SDL_SetError("Couldn't get stream size: %s", strerror(errno));
        return -1;
    }
    return (Sint64)st.st_size;
}

bool om_sdl3_flush_io(SDL_IOStream *io)
{
    if (!io)
        return SDL_SetError("Parameter '%s' is invalid", "context");
    // Writes go straight to the descriptor and this layer holds no buffer, so there is nothing to
    // pass on. Forcing the data to the disk is the work of om_sdl3_sync_io.
    return true;
}

SDL_IOStatus om_sdl3_get_io_status(SDL_IOStream *io)
{
    return io ? io->status : SDL_IO_STATUS_ERROR;
}

// Formats into a heap string first, so the text has no length limit. Returns the bytes written, 0
// when formatting failed.
size_t om_sdl3_io_printf(SDL_IOStream *io, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    char *text = nullptr;
    int n = SDL_vasprintf(&text, fmt, ap);
    va_end(ap);
    if (n < 0 || !text)
        return 0;
    size_t w = om_sdl3_write_io(io, text, (size_t)n);
    SDL_free(text);
    return w;
}

// Reads from the current position to the end. The result has a zero byte after the data which
// datasize does not count, so it can serve as a C string; the caller releases it with SDL_free.
// With closeio the stream is closed on success and on failure alike.
void *om_sdl3_load_file_io(SDL_IOStream *io, size_t *datasize, bool closeio)
{
    if (!io) {
        SDL_SetError("Parameter '%s' is invalid", "src");
        return nullptr;
    }
    // The first guess is what lies between the position and the end, plus the zero byte. 4096 is
    // used when the size or the position is not known. A wrong guess does no harm, because the
    // loop grows the buffer.
    size_t cap = 4096, len = 0;
    Sint64 sz = om_sdl3_get_io_size(io);
    Sint64 at = om_sdl3_tell_io(io);
    if (sz >= 0 && at >= 0 && sz >= at)
        cap = (size_t)(sz - at) + 1;
    Uint8 *buf = (Uint8 *)SDL_malloc(cap);
    bool ok = buf != nullptr;
    while (ok) {
        // Keeps room for at least one byte and the zero. With 99 bytes left the buffer starts at
        // 100 and is full after the first read; it must grow before the next one, since a read of
        // size 0 would also return 0 and look like the end.
        if (len + 1 >= cap) {
            Uint8 *nb = (Uint8 *)SDL_realloc(buf, cap * 2);
            if (!nb) {
                ok = false;
                break;
            }
            buf = nb;
            cap *= 2;
        }
        size_t r = om_sdl3_read_io(io, buf + len, cap - len - 1);
        len += r;
        if (r == 0) {
            // A read of 0 bytes means either the end or a failure, and only the status tells
            // which. It has to be looked at before the stream is closed below.
            if (io->status == SDL_IO_STATUS_ERROR)
                ok = false;
            break;
        }
    }
    if (closeio)
        om_sdl3_close_io(io);
    if (!ok) {
        SDL_free(buf);
        // buf is null here only when the first allocation failed. In the other cases the text set
        // by the failing read is left alone.
        if (!buf)
            SDL_SetError("Out of memory");
        return nullptr;
    }
    buf[len] = 0;
    if (datasize)
        *datasize = len;
    return buf;
}

void *om_sdl3_load_file(const char *path, size_t *datasize)
{
    SDL_IOStream *io = om_sdl3_io_from_file(path, "rb");
    if (!io)
        return nullptr;
    return om_sdl3_load_file_io(io, datasize, true);
}

bool om_sdl3_save_file(const char *path, const void *data, size_t size)
{
    SDL_IOStream *io = om_sdl3_io_from_file(path, "wb");
    if (!io)
        return false;
    bool ok = om_sdl3_write_io(io, data, size) == size;
    // The close comes first in the condition so that it also runs after a failed write. Both must
    // succeed, since some file systems report a write error only on closing.
    return om_sdl3_close_io(io) && ok;
}

int om_sdl3_io_fd(SDL_IOStream *io)
{
    return io ? io->fd : -1;
}

bool om_sdl3_sync_io(SDL_IOStream *io)
{
    if (!io)
        return SDL_SetError("Parameter '%s' is invalid", "context");
    // Memory streams have no descriptor and count as synced.
    if (io->fd >= 0 && fsync(io->fd) != 0)
        return SDL_SetError("Couldn't flush stream to disk: %s", strerror(errno));
    return true;
}

// ---------------------------------------------------------------- file system

static SDL_Time ts_ns(const struct timespec &t)
{
    return (SDL_Time)t.tv_sec * (SDL_Time)SDL_NS_PER_SECOND + t.tv_nsec;
}

// A null info makes this a plain test for existence. Otherwise the record is cleared before
// anything can fail, so after an error it holds only zeros. stat follows symbolic links, so a link
// is described by its target.
bool om_sdl3_get_path_info(const char *path, SDL_PathInfo *info)
{
    SDL_PathInfo dummy;
    if (!info)
        info = &dummy;
    SDL_zerop(info);
    if (!path)
        return SDL_SetError("Parameter '%s' is invalid", "path");
    struct stat st;
    if (stat(path, &st) != 0)
        return SDL_SetError("Can't stat: %s", strerror(errno));
    if (S_ISREG(st.st_mode)) {
        info->type = SDL_PATHTYPE_FILE;
        info->size = (Uint64)st.st_size;
    } else if (S_ISDIR(st.st_mode)) {
        info->type = SDL_PATHTYPE_DIRECTORY;
    } else {
        info->type = SDL_PATHTYPE_OTHER;
        info->size = (Uint64)st.st_size;
    }
    // struct stat has no creation time in POSIX; st_ctim is the time of the last change to the
    // file's status.
    info->create_time = ts_ns(st.st_ctim);
    info->modify_time = ts_ns(st.st_mtim);
    info->access_time = ts_ns(st.st_atim);
    return true;
}

bool om_sdl3_rename_path(const char *oldpath, const char *newpath)
{
    if (!oldpath || !newpath)
        return SDL_SetError("Parameter '%s' is invalid", !oldpath ? "oldpath" : "newpath");
    // An existing file at newpath is replaced in one step, which om_sdl3_save_png relies on. The
    // two paths must be on the same file system.
    if (rename(oldpath, newpath) != 0)
        return SDL_SetError("Can't rename path: %s", strerror(errno));
    return true;
}

bool om_sdl3_remove_path(const char *path)
{
    if (!path)
        return SDL_SetError("Parameter '%s' is invalid", "path");
    if (unlink(path) == 0)
        return true;
    // unlink refuses a directory with EISDIR on Linux and EPERM elsewhere. rmdir then removes it,
    // but only when it is empty.
    if (errno == EISDIR || errno == EPERM) {
        if (rmdir(path) == 0)
            return true;
    }
    if (errno == ENOENT)
        return true; // SDL3: removing what is not there is not an error
    return SDL_SetError("Can't remove path: %s", strerror(errno));
}

// Creates the missing parents too: for "a/b/c" it makes "a", then "a/b", then "a/b/c". It works on
// a copy because the path is cut at each slash in turn.
bool om_sdl3_create_directory(const char *path)
{
    if (!path || !*path)
        return SDL_SetError("Parameter '%s' is invalid", "path");
    char *p = SDL_strdup(path);
    if (!p)
        return SDL_SetError("Out of memory");
    bool ok = true;
    // Starting at the second character keeps the leading slash of an absolute path from being cut
    // to an empty name.
    for (char *s = p + 1;; s++) {
        if (*s == '/' || *s == '\0') {
            char c = *s;
            *s = '\0';
            // A part that exists already is no error. This also lets through a file of that name,
            // so the last part is checked again below.
            if (mkdir(p, 0755) != 0 && errno != EEXIST) {
                ok = SDL_SetError("Couldn't create directory '%s': %s", p, strerror(errno));
                break;
            }
            *s = c;
            if (c == '\0')
                break;
        }
    }
    if (ok) {
        struct stat st;
        if (stat(p, &st) != 0 || !S_ISDIR(st.st_mode))
            ok = SDL_SetError("Couldn't create directory '%s': a file is in the way", p);
    }
    SDL_free(p);
    return ok;
}

// Calls cb once for each entry, in the order the system gives them, which is not sorted. The
// directory name passed along ends in a slash, so the callback can join it directly with the
// entry's name.
bool om_sdl3_enumerate_directory(const char *path, SDL_EnumerateDirectoryCallback cb, void *userdata)
{
    if (!path || !cb)
        return SDL_SetError("Parameter '%s' is invalid", !path ? "path" : "callback");
    DIR *d = opendir(path);
    if (!d)
        return SDL_SetError("Can't open directory: %s", strerror(errno));
    size_t len = strlen(path);
    // Two bytes more than the text: one for a slash that may have to be added and one for the
    // zero.
    char *dirname = (char *)SDL_malloc(len + 2);
    if (!dirname) {
        closedir(d);
        return SDL_SetError("Out of memory");
    }
    memcpy(dirname, path, len + 1);
    if (len == 0 || dirname[len - 1] != '/') {
        dirname[len] = '/';
        dirname[len + 1] = '\0';
    }
    SDL_EnumerationResult r = SDL_ENUM_CONTINUE;
    struct dirent *e;
    // The result is tested before the next entry is read, so nothing more happens once the
    // callback asks to stop. Stopping with success still returns true; only a failure from the
    // callback becomes an error.
    while (r == SDL_ENUM_CONTINUE && (e = readdir(d)) != nullptr) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, ".."))
            continue;
        r = cb(userdata, dirname, e->d_name);
    }
    closedir(d);
    SDL_free(dirname);
    if (r == SDL_ENUM_FAILURE)
        return SDL_SetError("Enumeration stopped by the callback");
    return true;
}

const char *om_sdl3_get_base_path(void)
{
    // Kept for the life of the process and shared by all callers, who must not free it. After a
    // failure the pointer stays null and the next call tries again.
    static char *base;
    if (!base)
        base = sdl2_get_base_path();
    return base;
}

// ---------------------------------------------------------------- misc

int om_sdl3_get_version(void)
{
    SDL_version v;
    sdl2_get_version(&v);
    // Three decimal digits each for the minor and patch numbers, as SDL3 packs them: 2.26.5
    // becomes 2026005.
    return v.major * 1000000 + v.minor * 1000 + v.patch;
}

// ---------------------------------------------------------------- threads with properties

enum { OM_SDL3_PROP_SETS = 8, OM_SDL3_PROPS_PER_SET = 8, OM_SDL3_PROP_NAME = 64 };
// The kinds start at 1 because 0 in a cleared entry marks it as unused.
enum { OM_SDL3_PROP_POINTER = 1, OM_SDL3_PROP_STRING, OM_SDL3_PROP_NUMBER };

struct om_sdl3_prop_s {
    // Holds names of up to 63 bytes; prop_slot refuses longer ones instead of cutting them.
    char name[OM_SDL3_PROP_NAME];
    int kind; // 0 unused
    void *pointer;
    // A private copy owned by the entry. It comes from strdup, so it is released with free and not
    // SDL_free.
    char *string;
    Sint64 number;
};

struct om_sdl3_props_s {
    bool used;
    om_sdl3_prop_s props[OM_SDL3_PROPS_PER_SET];
};

// A set's id is its index plus 1, which leaves 0 free to mean "no set". The table and everything
// in it is read and changed only under s_prop_lock.
static om_sdl3_props_s s_prop_sets[OM_SDL3_PROP_SETS];
static SDL_SpinLock s_prop_lock;

SDL_PropertiesID om_sdl3_create_properties(void)
{
    SDL_LockSpinlock(&s_prop_lock);
    for (int i = 0; i < OM_SDL3_PROP_SETS; i++) {
        if (!s_prop_sets[i].used) {
            // Cleared when taken, so a set never starts with entries of an earlier owner. Ids are
            // used again after a set is destroyed.
            s_prop_sets[i] = om_sdl3_props_s{};
            s_prop_sets[i].used = true;
            SDL_UnlockSpinlock(&s_prop_lock);
            return (SDL_PropertiesID)(i + 1);
        }
    }
    SDL_UnlockSpinlock(&s_prop_lock);
    SDL_SetError("Too many property sets");
    return 0;
}

// An id out of range is ignored. Clearing the whole set also resets its used flag, which hands the
// place back to om_sdl3_create_properties.
void om_sdl3_destroy_properties(SDL_PropertiesID props)
{
    if (props < 1 || props > OM_SDL3_PROP_SETS)
        return;
    SDL_LockSpinlock(&s_prop_lock);
    om_sdl3_props_s *set = &s_prop_sets[props - 1];
    for (om_sdl3_prop_s &p : set->props)
        free(p.string);
    *set = om_sdl3_props_s{};
    SDL_UnlockSpinlock(&s_prop_lock);
}

// Under the lock: the named entry of a set, a new one when absent.
static om_sdl3_prop_s *prop_slot(SDL_PropertiesID props, const char *name, bool create)
{
    if (props < 1 || props > OM_SDL3_PROP_SETS || !name || !s_prop_sets[props - 1].used)
        return nullptr;
    om_sdl3_props_s *set = &s_prop_sets[props - 1];
    om_sdl3_prop_s *free_slot = nullptr;
    // The whole set is searched for the name before a free entry is used, so a name can't end up
    // in two entries.
    for (om_sdl3_prop_s &p : set->props) {
        if (p.kind && !strcmp(p.name, name))
            return &p;
        if (!p.kind && !free_slot)
            free_slot = &p;
    }
    // The length test is what makes the strcpy below fit into the entry's name.
    if (!create || !free_slot || strlen(name) >= OM_SDL3_PROP_NAME)
        return nullptr;
    // The entry still counts as unused, since its kind is 0. prop_set fills in the kind before it
    // lets go of the lock.
    strcpy(free_slot->name, name);
    return free_slot;
}

// Common part of the three setters. Setting a name again replaces the old value, even one of
// another kind. False when memory runs out, the id or name is not usable or the set is full.
static bool prop_set(SDL_PropertiesID props, const char *name, int kind, void *pointer, const char *string,
                     Sint64 number)
{
    // Copied before the lock is taken, so that other threads don't spin while memory is allocated.
    char *copy = nullptr;
    if (string && !(copy = strdup(string)))
        return SDL_SetError("Out of memory");
    SDL_LockSpinlock(&s_prop_lock);
    om_sdl3_prop_s *p = prop_slot(props, name, true);
    if (!p) {
        SDL_UnlockSpinlock(&s_prop_lock);
        free(copy);
        return SDL_SetError("Invalid property set or name");
    }
    free(p->string);
    p->kind = kind;
    p->pointer = pointer;
    p->string = copy;
    p->number = number;
    SDL_UnlockSpinlock(&s_prop_lock);
    return true;
}

bool om_sdl3_set_pointer_property(SDL_PropertiesID props, const char *name, void *value)
{
    return prop_set(props, name, OM_SDL3_PROP_POINTER, value, nullptr, 0);
}

bool om_sdl3_set_string_property(SDL_PropertiesID props, const char *name, const char *value)
{
    return prop_set(props, name, OM_SDL3_PROP_STRING, nullptr, value, 0);
}

bool om_sdl3_set_number_property(SDL_PropertiesID props, const char *name, Sint64 value)
{
    return prop_set(props, name, OM_SDL3_PROP_NUMBER, nullptr, nullptr, value);
}

SDL_Thread *om_sdl3_create_thread_with_properties(SDL_PropertiesID props)
{
    SDL_ThreadFunction fn = nullptr;
    void *user = nullptr;
    char name[256] = "";
    Sint64 stack = 0;
    // Everything is copied to local variables under the lock, so the thread is created without
    // holding it and the caller may destroy the set as soon as this function returns.
    SDL_LockSpinlock(&s_prop_lock);
    om_sdl3_prop_s *p;
    // A property of the right name but another kind is passed over as if it were not set.
    if ((p = prop_slot(props, SDL_PROP_THREAD_CREATE_ENTRY_FUNCTION_POINTER, false)) && p->kind == OM_SDL3_PROP_POINTER)
        fn = (SDL_ThreadFunction)p->pointer;
    if ((p = prop_slot(props, SDL_PROP_THREAD_CREATE_USERDATA_POINTER, false)) && p->kind == OM_SDL3_PROP_POINTER)
        user = p->pointer;
    if ((p = prop_slot(props, SDL_PROP_THREAD_CREATE_NAME_STRING, false)) && p->kind == OM_SDL3_PROP_STRING)
        SDL_strlcpy(name, p->string, sizeof name);
    if ((p = prop_slot(props, SDL_PROP_THREAD_CREATE_STACKSIZE_NUMBER, false)) && p->kind == OM_SDL3_PROP_NUMBER)
        stack = p->number;
    SDL_UnlockSpinlock(&s_prop_lock);
    if (!fn) {
        SDL_SetError("Thread entry function can't be NULL");
        return nullptr;
    }
    // An unnamed thread is passed as null, not as an empty name. A stack size of 0 leaves the
    // choice to the system.
    return SDL_CreateThreadWithStackSize(fn, name[0] ? name : nullptr, stack > 0 ? (size_t)stack : 0, user);
}

bool om_sdl3_set_current_thread_priority(SDL_ThreadPriority priority)
{
    return SDL_SetThreadPriority(priority) == 0;
}

// ---------------------------------------------------------------- window and OpenGL context
// SDL2's functions of the same names, reached past our macros.
#pragma push_macro("SDL_Init")
#pragma push_macro("SDL_CreateWindow")
#pragma push_macro("SDL_GL_SetAttribute")
#pragma push_macro("SDL_GL_SetSwapInterval")
#pragma push_macro("SDL_GL_GetProcAddress")
#pragma push_macro("SDL_ShowSimpleMessageBox")
#undef SDL_Init
#undef SDL_CreateWindow
#undef SDL_GL_SetAttribute
#undef SDL_GL_SetSwapInterval
#undef SDL_GL_GetProcAddress
#undef SDL_ShowSimpleMessageBox

// SDL2 answers 0 for success where SDL3 answers true. The wrappers that compare with 0 only turn
// the result round; the error text stays as SDL2 set it.
bool om_sdl3_init(Uint32 flags)
{
    return SDL_Init(flags) == 0;
}

SDL_Window *om_sdl3_create_window(const char *title, int w, int h, Uint64 flags)
{
    // SDL3's call has no position, so SDL2 is left to choose one. The flags are narrowed to the 32
    // bits SDL2 takes.
    return SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h, (Uint32)flags);
}

bool om_sdl3_gl_set_attribute(SDL_GLAttr attr, int value)
{
    return SDL_GL_SetAttribute(attr, value) == 0;
}

bool om_sdl3_gl_destroy_context(SDL_GLContext context)
{
    if (!context)
        return SDL_SetError("Parameter '%s' is invalid", "context");
    // SDL2 returns nothing here, so every context that is not null counts as destroyed.
    SDL_GL_DeleteContext(context);
    return true;
}

bool om_sdl3_gl_set_swap_interval(int interval)
{
    return SDL_GL_SetSwapInterval(interval) == 0;
}

SDL_FunctionPointer om_sdl3_gl_get_proc_address(const char *proc)
{
    return (SDL_FunctionPointer)SDL_GL_GetProcAddress(proc);
}

bool om_sdl3_show_simple_message_box(Uint32 flags, const char *title, const char *message, SDL_Window *window)
{
    return SDL_ShowSimpleMessageBox(flags, title, message, window) == 0;
}

#pragma pop_macro("SDL_Init")
#pragma pop_macro("SDL_CreateWindow")
#pragma pop_macro("SDL_GL_SetAttribute")
#pragma pop_macro("SDL_GL_SetSwapInterval")
#pragma pop_macro("SDL_GL_GetProcAddress")
#pragma pop_macro("SDL_ShowSimpleMessageBox")

// ---------------------------------------------------------------- gamepad button and type numbers

// SDL2's buttons in SDL2's order; SDL3 kept the order and added MISC2..MISC6
// after the touchpad (SDL2's PADDLE1..4 are SDL3's RIGHT_PADDLE1,
// LEFT_PADDLE1, RIGHT_PADDLE2, LEFT_PADDLE2: the same Elite paddles P1, P3,
// P2, P4).
static const SDL_GamepadButton om_sdl3_buttons[SDL_CONTROLLER_BUTTON_MAX] = {
    SDL_GAMEPAD_BUTTON_SOUTH,         SDL_GAMEPAD_BUTTON_EAST,          SDL_GAMEPAD_BUTTON_WEST,
    SDL_GAMEPAD_BUTTON_NORTH,         SDL_GAMEPAD_BUTTON_BACK,          SDL_GAMEPAD_BUTTON_GUIDE,
    SDL_GAMEPAD_BUTTON_START,         SDL_GAMEPAD_BUTTON_LEFT_STICK,    SDL_GAMEPAD_BUTTON_RIGHT_STICK,
    SDL_GAMEPAD_BUTTON_LEFT_SHOULDER, SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER, SDL_GAMEPAD_BUTTON_DPAD_UP,
    SDL_GAMEPAD_BUTTON_DPAD_DOWN,     SDL_GAMEPAD_BUTTON_DPAD_LEFT,     SDL_GAMEPAD_BUTTON_DPAD_RIGHT,
    SDL_GAMEPAD_BUTTON_MISC1,         SDL_GAMEPAD_BUTTON_RIGHT_PADDLE1, SDL_GAMEPAD_BUTTON_LEFT_PADDLE1,
    SDL_GAMEPAD_BUTTON_RIGHT_PADDLE2, SDL_GAMEPAD_BUTTON_LEFT_PADDLE2,  SDL_GAMEPAD_BUTTON_TOUCHPAD,
};

SDL_GamepadButton om_sdl3_gamepad_button(SDL_GameControllerButton button)
{
    if (button < 0 || button >= SDL_CONTROLLER_BUTTON_MAX)
        return SDL_GAMEPAD_BUTTON_INVALID;
    return om_sdl3_buttons[button];
}

// The reverse of om_sdl3_gamepad_button, found by searching its table so that the two can't
// disagree. Buttons that only SDL3 has are not in the table and give invalid.
SDL_GameControllerButton om_sdl3_controller_button(SDL_GamepadButton button)
{
    for (int i = 0; i < SDL_CONTROLLER_BUTTON_MAX; i++)
        if (om_sdl3_buttons[i] == button)
            return (SDL_GameControllerButton)i;
    return SDL_CONTROLLER_BUTTON_INVALID;
}

SDL_GamepadAxis om_sdl3_gamepad_axis(SDL_GameControllerAxis axis)
{
    if (axis < 0 || axis >= SDL_CONTROLLER_AXIS_MAX)
        return SDL_GAMEPAD_AXIS_INVALID;
    // Both versions number the axes alike, so only the type changes once the range is checked.
    return (SDL_GamepadAxis)axis;
}

// Indexed by SDL2's SDL_GameControllerType (2.26 has 14 of them).
static const SDL_GamepadType om_sdl3_types[] = {
    SDL_GAMEPAD_TYPE_UNKNOWN,                      // UNKNOWN
    SDL_GAMEPAD_TYPE_XBOX360,                      // XBOX360
    SDL_GAMEPAD_TYPE_XBOXONE,                      // XBOXONE
    SDL_GAMEPAD_TYPE_PS3,                          // PS3
    SDL_GAMEPAD_TYPE_PS4,                          // PS4
    SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_PRO,          // NINTENDO_SWITCH_PRO
    SDL_GAMEPAD_TYPE_STANDARD,                     // VIRTUAL
    SDL_GAMEPAD_TYPE_PS5,                          // PS5
    SDL_GAMEPAD_TYPE_STANDARD,                     // AMAZON_LUNA
    SDL_GAMEPAD_TYPE_STANDARD,                     // GOOGLE_STADIA
    SDL_GAMEPAD_TYPE_STANDARD,                     // NVIDIA_SHIELD
    SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_LEFT,  // NINTENDO_SWITCH_JOYCON_LEFT
    SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT, // NINTENDO_SWITCH_JOYCON_RIGHT
    SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_PAIR,  // NINTENDO_SWITCH_JOYCON_PAIR
};

SDL_GamepadType om_sdl3_gamepad_type(SDL_GameControllerType type)
{
    if ((int)type < 0 || (size_t)type >= sizeof om_sdl3_types / sizeof om_sdl3_types[0])
        return SDL_GAMEPAD_TYPE_STANDARD; // a newer SDL2's type: a pad, of no known family
    return om_sdl3_types[type];
}
// The table is indexed by SDL2's number without any names, so a missing or extra row would shift
// the types. This stops the build instead.
static_assert(sizeof om_sdl3_types / sizeof om_sdl3_types[0] == SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_PAIR + 1,
              "one SDL3 type per SDL2 type");

// ---------------------------------------------------------------- one-time init state
bool om_sdl3_should_init(SDL_InitState *state)
{
    // True for exactly one caller at a time, who must do the work and then call
    // om_sdl3_set_initialized; until then the other threads wait in this loop. They return false
    // once the work succeeded. If it is reported as failed, the status is uninitialised again and
    // one of the waiting threads takes its turn.
    while (SDL_GetAtomicInt(&state->status) != SDL_INIT_STATUS_INITIALIZED) {
        // Test and change are one atomic step, so two threads that both saw the uninitialised
        // state can't both go on.
        if (SDL_CompareAndSwapAtomicInt(&state->status, SDL_INIT_STATUS_UNINITIALIZED, SDL_INIT_STATUS_INITIALIZING)) {
            state->thread = SDL_ThreadID();
            return true;
        }
        SDL_Delay(1); // another thread is initialising or tearing down
    }
    return false;
}

bool om_sdl3_should_quit(SDL_InitState *state)
{
    // The mirror of om_sdl3_should_init: one thread gets true and tears down, the others wait
    // until the state is uninitialised. On something that was never initialised it returns false
    // at once.
    while (SDL_GetAtomicInt(&state->status) != SDL_INIT_STATUS_UNINITIALIZED) {
        if (SDL_CompareAndSwapAtomicInt(&state->status, SDL_INIT_STATUS_INITIALIZED, SDL_INIT_STATUS_UNINITIALIZING)) {
            state->thread = SDL_ThreadID();
            return true;
        }
        SDL_Delay(1);
    }
    return false;
}

void om_sdl3_set_initialized(SDL_InitState *state, bool initialized)
{
    // Cleared before the status is published. After that another thread may claim the state and
    // write its own id, which a later store would wipe out.
    state->thread = 0;
    SDL_SetAtomicInt(&state->status, initialized ? SDL_INIT_STATUS_INITIALIZED : SDL_INIT_STATUS_UNINITIALIZED);
}

// ---------------------------------------------------------------- gamepads and virtual joysticks
// The device index of the joystick with this layer's id, or -1.
static int sdl3_joystick_index(SDL_JoystickID id)
{
    // Ids in this layer are SDL2's instance ids plus 1, because SDL2 counts from 0 and SDL3
    // reserves 0 for "none". Device indices shift when pads come and go, so the index is looked up
    // for each use and not kept.
    int n = SDL_NumJoysticks();
    for (int i = 0; i < n; i++)
        if (SDL_JoystickGetDeviceInstanceID(i) == id - 1)
            return i;
    SDL_SetError("Joystick %d not found", (int)id);
    return -1;
}

SDL_JoystickID om_sdl3_attach_virtual_joystick(const om_sdl3_virtual_joystick_desc_s *desc)
{
    // As in SDL3, the version field holds the size of the structure, so a caller that forgot to
    // initialise it is caught here.
    if (!desc || desc->version != sizeof *desc) {
        SDL_SetError("Invalid virtual joystick description");
        return 0;
    }
    sdl2_virtual_joystick_desc d2;
    // Fields not copied below, such as SDL2's callbacks, stay zero.
    SDL_zero(d2);
    d2.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d2.type = desc->type;
    d2.naxes = desc->naxes;
    d2.nbuttons = desc->nbuttons;
    d2.nhats = desc->nhats;
    d2.vendor_id = desc->vendor_id;
    d2.product_id = desc->product_id;
    d2.button_mask = desc->button_mask;
    d2.axis_mask = desc->axis_mask;
    d2.name = desc->name;
    d2.userdata = desc->userdata;
    int index = SDL_JoystickAttachVirtualEx(&d2);
    if (index < 0)
        return 0;
    // Should the lookup give -1, the sum is 0, the same answer as for a failed attach.
    return SDL_JoystickGetDeviceInstanceID(index) + 1;
}

bool om_sdl3_detach_virtual_joystick(SDL_JoystickID id)
{
    int index = sdl3_joystick_index(id);
    // A joystick that isn't found is reported by the lookup and never reaches SDL2.
    return index >= 0 && SDL_JoystickDetachVirtual(index) == 0;
}

bool om_sdl3_set_joystick_virtual_button(SDL_Joystick *joystick, int button, bool down)
{
    return SDL_JoystickSetVirtualButton(joystick, button, down ? SDL_PRESSED : SDL_RELEASED) == 0;
}

bool om_sdl3_set_joystick_virtual_axis(SDL_Joystick *joystick, int axis, Sint16 value)
{
    return SDL_JoystickSetVirtualAxis(joystick, axis, value) == 0;
}

SDL_Gamepad *om_sdl3_open_gamepad(SDL_JoystickID id)
{
    int index = sdl3_joystick_index(id);
    return index >= 0 ? SDL_GameControllerOpen(index) : nullptr;
}

bool om_sdl3_get_gamepad_button(SDL_Gamepad *gamepad, int button)
{
    // The button number goes through unchanged, since SDL3 kept the order of SDL2's buttons.
    return SDL_GameControllerGetButton(gamepad, (SDL_GameControllerButton)button) != 0;
}

Sint16 om_sdl3_get_gamepad_axis(SDL_Gamepad *gamepad, int axis)
{
    return SDL_GameControllerGetAxis(gamepad, (SDL_GameControllerAxis)axis);
}

// ---------------------------------------------------------------- events

void om_sdl3_event_done(SDL_Event *event)
{
    // SDL2 gives the receiver of a drop event the string to free, while an SDL3 program expects
    // SDL to own it. Call this when an event has been dealt with; the pointer is cleared, so a
    // second call does no harm.
    if (event->type == SDL_DROPFILE || event->type == SDL_DROPTEXT) {
        SDL_free(event->drop.file);
        event->drop.file = nullptr;
    }
}

// SDL2 has one text input state for the whole program, so the window plays no part. The
// parentheses around SDL2's name below keep a macro with arguments from replacing it.
bool om_sdl3_stop_text_input(SDL_Window *window)
{
    (void)window;
    (SDL_StopTextInput)();
    return true;
}

// ---------------------------------------------------------------- displays and full screen
#undef SDL_GetCurrentDisplayMode
#undef SDL_GetDesktopDisplayMode
#undef SDL_GetDisplayUsableBounds
#undef SDL_SetWindowFullscreen
#undef SDL_SetWindowSize
#undef SDL_SetWindowPosition
#undef SDL_GL_GetSwapInterval

SDL_DisplayID om_sdl3_get_display_for_window(SDL_Window *window)
{
    int index = SDL_GetWindowDisplayIndex(window);
    // Display ids are SDL2's indices plus 1, so that 0 can mean failure.
    return index < 0 ? 0 : (SDL_DisplayID)index + 1;
}

// SDL2 knows whole refresh rates only, so 60 Hz becomes 60.0 and the fraction 60/1. The density is
// 1 for every mode.
static void om_sdl3_mode_from(SDL_DisplayID display, const om_sdl2_display_mode_s *in, SDL_DisplayMode *out)
{
    SDL_zerop(out);
    out->displayID = display;
    out->format = in->format;
    out->w = in->w;
    out->h = in->h;
    out->pixel_density = 1.0f;
    out->refresh_rate = (float)in->refresh_rate;
    out->refresh_rate_numerator = in->refresh_rate;
    out->refresh_rate_denominator = 1;
}

static bool om_sdl3_display_index(SDL_DisplayID display, int *index)
{
    // Valid ids run from 1 to the present number of displays. All functions here that take a
    // display id pass through this check.
    if (display == 0 || (int)display > SDL_GetNumVideoDisplays()) {
        SDL_SetError("Invalid display");
        return false;
    }
    *index = (int)display - 1;
    return true;
}

// SDL3 keeps the modes it hands out; one caller at a time here.
const SDL_DisplayMode *om_sdl3_get_current_display_mode(SDL_DisplayID display)
{
    // The result points to this record and is overwritten by the next call. The desktop mode has a
    // record of its own, so a caller can hold one of each and compare them.
    static SDL_DisplayMode mode;
    om_sdl2_display_mode_s m;
    int index;
    if (!om_sdl3_display_index(display, &index) || SDL_GetCurrentDisplayMode(index, &m) != 0)
        return nullptr;
    om_sdl3_mode_from(display, &m, &mode);
    return &mode;
}

const SDL_DisplayMode *om_sdl3_get_desktop_display_mode(SDL_DisplayID display)
{
    static SDL_DisplayMode mode;
    om_sdl2_display_mode_s m;
    int index;
    if (!om_sdl3_display_index(display, &index) || SDL_GetDesktopDisplayMode(index, &m) != 0)
        return nullptr;
    om_sdl3_mode_from(display, &m, &mode);
    return &mode;
}

// Returns a list ended by null, which the caller releases with a single SDL_free, as the records
// live in the same block. An empty list is still a valid pointer; null means an error.
SDL_DisplayMode **om_sdl3_get_fullscreen_display_modes(SDL_DisplayID display, int *count)
{
    if (count)
        *count = 0;
    int index;
    if (!om_sdl3_display_index(display, &index))
        return nullptr;
    int n = SDL_GetNumDisplayModes(index);
    if (n < 0)
        return nullptr;
    // The pointers, their null, then the records, in one block.
    size_t head = ((size_t)n + 1) * sizeof(SDL_DisplayMode *);
    SDL_DisplayMode **list = (SDL_DisplayMode **)SDL_malloc(head + (size_t)n * sizeof(SDL_DisplayMode));
    if (!list) {
        SDL_OutOfMemory();
        return nullptr;
    }
    // For 3 modes there are 4 pointers, 32 bytes on a 64-bit system, and the records begin right
    // after them.
    SDL_DisplayMode *modes = (SDL_DisplayMode *)((char *)list + head);
    int filled = 0;
    for (int i = 0; i < n; i++) {
        om_sdl2_display_mode_s m;
        // A mode that can't be read is skipped. filled counts only the good ones, so the list has
        // no gaps and its null follows the last good entry.
        if (SDL_GetDisplayMode(index, i, &m) != 0)
            continue;
        om_sdl3_mode_from(display, &m, &modes[filled]);
        list[filled] = &modes[filled];
        filled++;
    }
    list[filled] = nullptr;
    if (count)
        *count = filled;
    return list;
}

bool om_sdl3_get_closest_fullscreen_display_mode(SDL_DisplayID display, int w, int h, float refresh_rate,
                                                  bool include_high_density_modes, SDL_DisplayMode *closest)
{
    (void)include_high_density_modes; // SDL2's modes are all of density 1
    int index;
    if (!closest)
        return SDL_SetError("Parameter '%s' is invalid", "closest");
    if (!om_sdl3_display_index(display, &index))
        return false;
    om_sdl2_display_mode_s want, got;
    SDL_zero(want);
    want.w = w;
    want.h = h;
    // Rounds to SDL2's whole rates: 59.94 becomes 60. A rate of 0 stays 0, which SDL2 takes as the
    // desktop's rate, and the zeroed format likewise means the desktop's format.
    want.refresh_rate = (int)(refresh_rate + 0.5f);
    if (!SDL_GetClosestDisplayMode(index, &want, &got))
        return false;
    om_sdl3_mode_from(display, &got, closest);
    return true;
}

bool om_sdl3_get_display_usable_bounds(SDL_DisplayID display, SDL_Rect *rect)
{
    int index;
    return om_sdl3_display_index(display, &index) && SDL_GetDisplayUsableBounds(index, rect) == 0;
}

// Key of a mark on the window itself. om_sdl3_set_window_fullscreen_mode sets it and
// om_sdl3_set_window_fullscreen reads it, so nothing has to be kept for each window elsewhere.
static const char om_sdl3_exclusive[] = "om_sdl3.fullscreen.exclusive";

// A mode asks for exclusive full screen, null for a borderless window of the desktop's size. The
// choice is remembered for the next call of om_sdl3_set_window_fullscreen, so this has to be
// called first. If SDL2 refuses the mode, the earlier choice stays.
bool om_sdl3_set_window_fullscreen_mode(SDL_Window *window, const SDL_DisplayMode *mode)
{
    if (mode) {
        om_sdl2_display_mode_s m;
        SDL_zero(m);
        m.format = mode->format;
        m.w = mode->w;
        m.h = mode->h;
        m.refresh_rate = (int)(mode->refresh_rate + 0.5f);
        if (SDL_SetWindowDisplayMode(window, &m) != 0)
            return false;
    }
    SDL_SetWindowData(window, om_sdl3_exclusive, mode ? (void *)1 : nullptr);
    return true;
}

bool om_sdl3_set_window_fullscreen(SDL_Window *window, bool fullscreen)
{
    Uint32 flags = 0;
    // SDL2 wants the kind of full screen as a flag at the moment of switching; the mark on the
    // window supplies it. Leaving full screen passes no flag.
    if (fullscreen)
        flags = SDL_GetWindowData(window, om_sdl3_exclusive) ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_FULLSCREEN_DESKTOP;
    return SDL_SetWindowFullscreen(window, flags) == 0;
}

float om_sdl3_get_window_pixel_density(SDL_Window *window)
{
    if (!window) {
        SDL_SetError("Invalid window");
        return 0.0f;
    }
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(window, &w, &h);
    SDL_GetWindowSizeInPixels(window, &pw, &ph);
    // A window 800 wide with 1600 pixels has density 2.0. A width of 0 gives 0 in place of a
    // division by zero.
    return w > 0 ? (float)pw / (float)w : 0.0f;
}

bool om_sdl3_set_window_size(SDL_Window *window, int w, int h)
{
    if (!window)
        return SDL_SetError("Invalid window");
    // SDL2's setter returns nothing, so the arguments are checked here to give the caller a
    // result.
    if (w <= 0 || h <= 0)
        return SDL_SetError("Parameter '%s' is invalid", w <= 0 ? "w" : "h");
    SDL_SetWindowSize(window, w, h);
    return true;
}

bool om_sdl3_set_window_position(SDL_Window *window, int x, int y)
{
    if (!window)
        return SDL_SetError("Invalid window");
    SDL_SetWindowPosition(window, x, y);
    return true;
}

bool om_sdl3_gl_get_swap_interval(int *interval)
{
    if (!interval)
        return SDL_SetError("Parameter '%s' is invalid", "interval");
    *interval = 0;
    // The interval belongs to the current context. It has been set to 0 above, so the caller gets
    // a defined value even when this fails.
    if (!SDL_GL_GetCurrentContext())
        return SDL_SetError("No OpenGL context has been made current");
    *interval = SDL_GL_GetSwapInterval();
    return true;
}

// ---------------------------------------------------------------- events on and off, clipboard data
void om_sdl3_set_event_enabled(Uint32 type, bool enabled)
{
    SDL_EventState(type, enabled ? SDL_ENABLE : SDL_DISABLE);
}

bool om_sdl3_event_enabled(Uint32 type)
{
    // SDL_QUERY reads the setting without changing it.
    return SDL_EventState(type, SDL_QUERY) == SDL_ENABLE;
}

// The clipboard's data: om_sdl3_files.cpp.

// ---------------------------------------------------------------- random bits
// SDL3's generator: a 64-bit linear congruential state, the high 32 bits out.
static Uint64 om_sdl3_rand_state;
// Seeding waits for the first number drawn. The performance counter differs from run to run, and
// so does the sequence.
static bool om_sdl3_rand_seeded;

Uint32 om_sdl3_rand_bits(void)
{
    if (!om_sdl3_rand_seeded) {
        om_sdl3_rand_state = SDL_GetPerformanceCounter();
        om_sdl3_rand_seeded = true;
    }
    // The arithmetic wraps at 64 bits, which the generator needs. The low bits of such a generator
    // repeat after short periods, so the high half is returned.
    om_sdl3_rand_state = om_sdl3_rand_state * 0xff1cd035ul + 0x05;
    return (Uint32)(om_sdl3_rand_state >> 32);
}
// ---------------------------------------------------------------- audio device streams
#pragma push_macro("SDL_AudioSpec")
#undef SDL_AudioSpec
// A queue of frames shared by the program and SDL's audio thread. The functions below change it
// with the device locked; the callback runs with that lock already held.
struct om_sdl3_audio_stream_s {
    SDL_AudioDeviceID device;
    int channels;
    float *queue;           // frames, interleaved, oldest at head
    // All three count frames, not floats or bytes. The frames wrap round the end of the queue: the
    // oldest is at head, the newest at (head + count - 1) % capacity.
    size_t capacity, head, count;
    double position;        // fractional read position within the first frame
    float ratio, gain;
};

// SDL's audio thread, with the device locked: one output frame per ratio
// step through the queue; silence once it runs dry.
static void om_sdl3_audio_pull(void *userdata, Uint8 *bytes, int len)
{
    om_sdl3_audio_stream_s *s = (om_sdl3_audio_stream_s *)userdata;
    float *out = (float *)(void *)bytes;
    // One frame is one float per channel: 4096 bytes of stereo are 512 frames.
    int frames = len / (int)(sizeof(float) * s->channels);
    int ch = s->channels;
    for (int f = 0; f < frames; f++) {
        // Each output value is drawn between two neighbouring frames, so the last frame stays
        // queued until another follows it. Playback alone therefore doesn't bring count to 0.
        if (s->count < 2) {
            for (int c = 0; c < ch; c++)
                out[f * ch + c] = 0.0f;
            continue;
        }
        const float *a = s->queue + (s->head % s->capacity) * ch;
        const float *b = s->queue + ((s->head + 1) % s->capacity) * ch;
        float t = (float)s->position;
        for (int c = 0; c < ch; c++)
            out[f * ch + c] = (a[c] + (b[c] - a[c]) * t) * s->gain;
        // With a ratio of 1.5 the position goes from 0 to 1.5, one frame is dropped and 0.5
        // remains as the weight of the next one. A ratio of 0.5 gives two output frames for each
        // queued one, at half the speed and pitch.
        s->position += s->ratio;
        while (s->position >= 1.0 && s->count > 1) {
            s->position -= 1.0;
            s->head = (s->head + 1) % s->capacity;
            s->count--;
        }
    }
}

SDL_AudioStream *SDL_OpenAudioDeviceStream(SDL_AudioDeviceID device, const om_sdl3_audio_spec_s *spec,
                                           SDL_AudioStreamCallback callback, void *userdata)
{
    (void)userdata;
    // Only the use the callback can serve is accepted: float samples pushed by the program with
    // SDL_PutAudioStreamData.
    if (device != SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK || callback || spec->format != AUDIO_F32LSB ||
        spec->channels < 1) {
        SDL_SetError("only float playback streams without a callback are supported");
        return nullptr;
    }
    // Zeroed memory means an empty queue without a buffer; the first data put in allocates it.
    om_sdl3_audio_stream_s *s = (om_sdl3_audio_stream_s *)SDL_calloc(1, sizeof *s);
    if (!s) {
        SDL_SetError("out of memory");
        return nullptr;
    }
    s->channels = spec->channels;
    s->ratio = 1.0f;
    s->gain = 1.0f;
    SDL_AudioSpec want, have;
    SDL_zero(want);
    want.freq = spec->freq;
    want.format = AUDIO_F32SYS;
    want.channels = (Uint8)spec->channels;
    // 512 frames are about 10.7 ms at 48000 Hz, which is how much sound the device asks for at a
    // time.
    want.samples = 512;
    want.callback = om_sdl3_audio_pull;
    want.userdata = s;
    // With no changes allowed, SDL2 converts for the hardware itself, so the callback can count on
    // the channels and format asked for. The device starts paused and stays silent until
    // SDL_ResumeAudioStreamDevice.
    s->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!s->device) {
        SDL_free(s);
        return nullptr;
    }
    return s;
}

bool SDL_PutAudioStreamData(SDL_AudioStream *s, const void *buf, int len)
{
    // Only whole frames are taken: 20 bytes of stereo are two frames of 8 bytes, and the last 4
    // bytes are left out.
    size_t frames = (size_t)len / (sizeof(float) * s->channels);
    SDL_LockAudioDevice(s->device);
    if (s->count + frames > s->capacity) {
        // Starts at 4096 frames and doubles until the data fits, so 5000 frames in an empty queue
        // give 8192.
        size_t capacity = s->capacity ? s->capacity : 4096;
        while (capacity < s->count + frames)
            capacity *= 2;
        // Allocated before the old buffer is let go, so when memory runs out the sound already
        // queued still plays.
        float *queue = (float *)SDL_malloc(capacity * s->channels * sizeof(float));
        if (!queue) {
            SDL_UnlockAudioDevice(s->device);
            return SDL_SetError("out of memory");
        }
        // Copies from the oldest frame on, which straightens the queue so that head can be 0. A
        // plain copy of the block would misplace wrapped frames, since their places depend on the
        // old capacity. For a new stream count is 0 and the loop doesn't divide by the zero
        // capacity.
        for (size_t i = 0; i < s->count; i++)
            SDL_memcpy(queue + i * s->channels, s->queue + ((s->head + i) % s->capacity) * s->channels,
                       s->channels * sizeof(float));
        SDL_free(s->queue);
        s->queue = queue;
        s->capacity = capacity;
        s->head = 0;
    }
    const float *in = (const float *)buf;
    for (size_t i = 0; i < frames; i++)
        SDL_memcpy(s->queue + ((s->head + s->count + i) % s->capacity) * s->channels, in + i * s->channels,
                   s->channels * sizeof(float));
    s->count += frames;
    SDL_UnlockAudioDevice(s->device);
    return true;
}

int SDL_GetAudioStreamQueued(SDL_AudioStream *s)
{
    SDL_LockAudioDevice(s->device);
    // The bytes not yet played, in the format they were put in. The frame that the callback holds
    // back is included, so a stream that has run dry still reports one frame.
    int bytes = (int)(s->count * s->channels * sizeof(float));
    SDL_UnlockAudioDevice(s->device);
    return bytes;
}

bool SDL_ClearAudioStream(SDL_AudioStream *s)
{
    SDL_LockAudioDevice(s->device);
    // Drops the sound but keeps the buffer for later data. Ratio and gain are settings, not data,
    // and stay as they are.
    s->count = 0;
    s->head = 0;
    s->position = 0.0;
    SDL_UnlockAudioDevice(s->device);
    return true;
}

bool SDL_SetAudioStreamFrequencyRatio(SDL_AudioStream *s, float ratio)
{
    // The test is written as a negation so that a NaN, for which every comparison is false, is
    // refused too. 0.01 itself is out of range, 100 is in it.
    if (!(ratio > 0.01f && ratio <= 100.0f))
        return SDL_SetError("frequency ratio %g out of range", (double)ratio);
    SDL_LockAudioDevice(s->device);
    s->ratio = ratio;
    SDL_UnlockAudioDevice(s->device);
    return true;
}

float SDL_GetAudioStreamFrequencyRatio(SDL_AudioStream *s)
{
    SDL_LockAudioDevice(s->device);
    float ratio = s->ratio;
    SDL_UnlockAudioDevice(s->device);
    return ratio;
}

bool SDL_SetAudioStreamGain(SDL_AudioStream *s, float gain)
{
    // 0 is silence and there is no upper limit, so a gain above 1 makes the sound louder.
    if (gain < 0.0f)
        return SDL_SetError("gain %g below 0", (double)gain);
    SDL_LockAudioDevice(s->device);
    s->gain = gain;
    SDL_UnlockAudioDevice(s->device);
    return true;
}

float SDL_GetAudioStreamGain(SDL_AudioStream *s)
{
    SDL_LockAudioDevice(s->device);
    float gain = s->gain;
    SDL_UnlockAudioDevice(s->device);
    return gain;
}

bool SDL_ResumeAudioStreamDevice(SDL_AudioStream *s)
{
    // In SDL2 the second argument says whether to pause; 0 starts playback.
    SDL_PauseAudioDevice(s->device, 0);
    return true;
}

bool SDL_PauseAudioStreamDevice(SDL_AudioStream *s)
{
    SDL_PauseAudioDevice(s->device, 1);
    return true;
}

void SDL_DestroyAudioStream(SDL_AudioStream *s)
{
    if (!s)
        return;
    // Closing comes first: it ends the callback, which reads the queue and the stream until then.
    SDL_CloseAudioDevice(s->device);
    SDL_free(s->queue);
    SDL_free(s);
}
#pragma pop_macro("SDL_AudioSpec")
// ---------------------------------------------------------------- surfaces and PNG writing
#include <png.h>

SDL_Surface *om_sdl3_create_surface(int width, int height, Uint32 format)
{
    return SDL_CreateRGBSurfaceWithFormat(0, width, height, SDL_BITSPERPIXEL(format), format);
}

void om_sdl3_destroy_surface(SDL_Surface *surface)
{
    SDL_FreeSurface(surface);
}

// libpng reports errors by a long jump; the text goes to SDL's error.
static void om_sdl3_png_error(png_structp png, png_const_charp message)
{
    // libpng requires that its error handler doesn't return. The jump lands at the setjmp of the
    // function that is writing or decoding, which cleans up.
    SDL_SetError("PNG: %s", message);
    png_longjmp(png, 1);
}

// Warnings are dropped. With a null handler libpng would print them to stderr.
static void om_sdl3_png_warning(png_structp, png_const_charp) {}

// Writes the RGBA32 rows to an open file; false with the error set.
static bool om_sdl3_png_rows(FILE *f, SDL_Surface *rgba, bool alpha)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, om_sdl3_png_error, om_sdl3_png_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Catches both a missing write structure and a missing info structure; the destroy call
    // accepts a null one.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return SDL_SetError("PNG: out of memory");
    }
    // An error in any libpng call below comes back here a second time with a value other than 0.
    // The file is left open, since the caller opened it.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, (png_uint_32)rgba->w, (png_uint_32)rgba->h, 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    if (!alpha)
        png_set_filler(png, 0, PNG_FILLER_AFTER); // each RGBA32 pixel's fourth byte is dropped
    // Rows are found by the pitch and not by width times 4, because a surface may have padding at
    // the end of a row.
    for (int y = 0; y < rgba->h; y++)
        png_write_row(png, (png_const_bytep)rgba->pixels + (size_t)y * (size_t)rgba->pitch);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Writes to a file with ".tmp" added to its name and renames it at the end, so the real name holds
// either what it held before or a complete image.
bool om_sdl3_save_png(SDL_Surface *surface, const char *file)
{
    if (!surface || !file)
        return SDL_SetError("Parameter '%s' is invalid", surface ? "file" : "surface");
    // Asked of the original surface, because the RGBA32 copy below has an alpha channel in every
    // case. An image without alpha is written as plain RGB.
    bool alpha = SDL_ISPIXELFORMAT_ALPHA(surface->format->format);
    SDL_Surface *rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
    if (!rgba)
        return false;
    char *tmp = nullptr;
    if (SDL_asprintf(&tmp, "%s.tmp", file) < 0) {
        SDL_FreeSurface(rgba);
        return SDL_SetError("out of memory");
    }
    FILE *f = fopen(tmp, "wb");
    bool ok = f != nullptr;
    if (!ok)
        SDL_SetError("%s: %s", tmp, strerror(errno));
    if (ok && SDL_MUSTLOCK(rgba))
        SDL_LockSurface(rgba);
    ok = ok && om_sdl3_png_rows(f, rgba, alpha);
    if (SDL_MUSTLOCK(rgba))
        SDL_UnlockSurface(rgba);
    if (f) {
        // The data must be on the disk before the rename, or a power cut could leave the final
        // name on an empty file. fflush empties the C library's buffer, fsync the system's.
        if (ok && (fflush(f) != 0 || fsync(fileno(f)) != 0))
            ok = SDL_SetError("%s: %s", tmp, strerror(errno));
        // The file is closed whatever happened before. The ok at the end keeps a second error from
        // replacing the text of the first.
        if (fclose(f) != 0 && ok)
            ok = SDL_SetError("%s: %s", tmp, strerror(errno));
    }
    if (ok)
        ok = om_sdl3_rename_path(tmp, file);
    // Removes the temporary file only if this call managed to open it.
    if (!ok && f)
        remove(tmp);
    SDL_free(tmp);
    SDL_FreeSurface(rgba);
    return ok;
}

// libpng reads the bytes from memory.
struct om_sdl3_png_src_s {
    // The next byte to hand out; it moves forward as left shrinks, so together they mark the
    // unread part.
    const Uint8 *at;
    size_t left;
};
static void om_sdl3_png_read(png_structp png, png_bytep out, size_t n)
{
    om_sdl3_png_src_s *src = (om_sdl3_png_src_s *)png_get_io_ptr(png);
    // png_error doesn't return, so the copy below runs only when enough bytes are left.
    if (n > src->left)
        png_error(png, "the image is cut short");
    memcpy(out, src->at, n);
    src->at += n;
    src->left -= n;
}

// Every form as 8-bit RGBA: palettes and small greys expanded, transparency
// turned into alpha, 16-bit samples scaled, grey made RGB, opaque alpha added.
static SDL_Surface *om_sdl3_png_decode(const Uint8 *bytes, size_t size)
{
    // The length is tested first, because the signature check reads 8 bytes.
    if (size < 8 || png_sig_cmp(bytes, 0, 8) != 0) {
        SDL_SetError("not a PNG image");
        return nullptr;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, om_sdl3_png_error, om_sdl3_png_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        SDL_SetError("out of memory");
        return nullptr;
    }
    // Both are changed after setjmp, and the error path reads them after the jump back. Without
    // volatile their values would be indeterminate there.
    SDL_Surface *volatile out = nullptr;
    png_bytep *volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        SDL_free(rows);
        if (out)
            SDL_FreeSurface(out);
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr; // the error text is SDL's already
    }
    // libpng keeps only a pointer to this, so it must live until the read structure is destroyed
    // at the end of the function.
    om_sdl3_png_src_s src = {bytes, size};
    png_set_read_fn(png, &src, om_sdl3_png_read);
    png_read_info(png, info);
    png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    // The type as stored in the file, read before the conversions below are asked for.
    int colour = png_get_color_type(png, info);
    png_set_expand(png);
    png_set_scale_16(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Has to follow all the conversions: it fixes the row layout, which must be 4 bytes per pixel
    // to match the surface made below.
    png_read_update_info(png, info);
    // Checked before the surface is allocated, so a header with huge dimensions costs no memory.
    // Larger than 32767 on either side is refused.
    if (w > 0x7FFF || h > 0x7FFF)
        png_error(png, "the image is too large");
    out = SDL_CreateRGBSurfaceWithFormat(0, (int)w, (int)h, 32, SDL_PIXELFORMAT_RGBA32);
    rows = (png_bytep *)SDL_malloc(sizeof *rows * (h ? h : 1));
    if (!out || !rows)
        png_error(png, "out of memory");
    // libpng writes straight into the surface. It takes all row addresses at once because an
    // interlaced image visits each row several times.
    for (png_uint_32 y = 0; y < h; y++)
        rows[y] = (png_bytep)out->pixels + (size_t)y * (size_t)out->pitch;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    SDL_free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return out;
}

SDL_Surface *om_sdl3_load_png_io(SDL_IOStream *src, bool closeio)
{
    if (!src) {
        SDL_SetError("Parameter '%s' is invalid", "src");
        return nullptr;
    }
    size_t size = 0;
    // Reads the whole source into memory first, so the decoder meets no stream errors. With
    // closeio the source is closed here, even if reading fails.
    void *bytes = om_sdl3_load_file_io(src, &size, closeio);
    if (!bytes)
        return nullptr;
    SDL_Surface *out = om_sdl3_png_decode((const Uint8 *)bytes, size);
    SDL_free(bytes);
    return out;
}

SDL_Surface *om_sdl3_convert_surface(SDL_Surface *surface, Uint32 format)
{
    if (!surface) {
        SDL_SetError("Parameter '%s' is invalid", "surface");
        return nullptr;
    }
    // Makes a new surface; the one passed in stays the caller's to free.
    return SDL_ConvertSurfaceFormat(surface, format, 0);
}

// ---------------------------------------------------------------- gamepad queries, rumble, labels and events

SDL_JoystickID *om_sdl3_get_gamepads(int *count)
{
    int n = SDL_NumJoysticks();
    if (n < 0)
        n = 0;
    // One more than the number of joysticks, all zero, so the list ends in 0 even when every
    // device is a gamepad. The caller releases it with SDL_free.
    SDL_JoystickID *ids = (SDL_JoystickID *)SDL_calloc((size_t)n + 1, sizeof *ids);
    if (!ids) {
        if (count)
            *count = 0;
        SDL_OutOfMemory();
        return nullptr;
    }
    int k = 0;
    for (int i = 0; i < n; i++) {
        // Joysticks that SDL2 has no gamepad mapping for are left out, so the count can be lower
        // than the number of devices.
        if (!SDL_IsGameController(i))
            continue;
        SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
        if (id >= 0)
            ids[k++] = id + 1;
    }
    if (count)
        *count = k;
    return ids;
}

SDL_JoystickID om_sdl3_get_gamepad_id(SDL_Gamepad *gamepad)
{
    SDL_Joystick *j = gamepad ? SDL_GameControllerGetJoystick(gamepad) : nullptr;
    // A null gamepad and a failed lookup both become -1 and then the id 0.
    SDL_JoystickID id = j ? SDL_JoystickInstanceID(j) : -1;
    return id < 0 ? 0 : id + 1;
}

const char *om_sdl3_get_gamepad_name(SDL_Gamepad *gamepad)
{
    return gamepad ? SDL_GameControllerName(gamepad) : nullptr;
}

SDL_GamepadType om_sdl3_get_gamepad_type(SDL_Gamepad *gamepad)
{
    return gamepad ? om_sdl3_gamepad_type(SDL_GameControllerGetType(gamepad)) : SDL_GAMEPAD_TYPE_UNKNOWN;
}

Uint16 om_sdl3_get_gamepad_vendor(SDL_Gamepad *gamepad)
{
    return gamepad ? SDL_GameControllerGetVendor(gamepad) : 0;
}

Uint16 om_sdl3_get_gamepad_product(SDL_Gamepad *gamepad)
{
    return gamepad ? SDL_GameControllerGetProduct(gamepad) : 0;
}

bool om_sdl3_rumble_gamepad(SDL_Gamepad *gamepad, Uint16 low, Uint16 high, Uint32 ms)
{
    // A null gamepad gives false without reaching SDL2 or setting an error.
    return gamepad && SDL_GameControllerRumble(gamepad, low, high, ms) == 0;
}

// South, east, west, north by face style.
static const SDL_GamepadButtonLabel om_sdl3_labels_abxy[4] = {
    SDL_GAMEPAD_BUTTON_LABEL_A, SDL_GAMEPAD_BUTTON_LABEL_B, SDL_GAMEPAD_BUTTON_LABEL_X, SDL_GAMEPAD_BUTTON_LABEL_Y,
};
// The same places as above with each pair swapped: south is B and east is A.
static const SDL_GamepadButtonLabel om_sdl3_labels_bayx[4] = {
    SDL_GAMEPAD_BUTTON_LABEL_B, SDL_GAMEPAD_BUTTON_LABEL_A, SDL_GAMEPAD_BUTTON_LABEL_Y, SDL_GAMEPAD_BUTTON_LABEL_X,
};
static const SDL_GamepadButtonLabel om_sdl3_labels_sony[4] = {
    SDL_GAMEPAD_BUTTON_LABEL_CROSS, SDL_GAMEPAD_BUTTON_LABEL_CIRCLE, SDL_GAMEPAD_BUTTON_LABEL_SQUARE,
    SDL_GAMEPAD_BUTTON_LABEL_TRIANGLE,
};

SDL_GamepadButtonLabel om_sdl3_gamepad_button_label_for_type(SDL_GamepadType type, int button)
{
    // Only the four face buttons have labels here. The check also keeps the index within the
    // arrays of four below.
    if (button < SDL_GAMEPAD_BUTTON_SOUTH || button > SDL_GAMEPAD_BUTTON_NORTH)
        return SDL_GAMEPAD_BUTTON_LABEL_UNKNOWN;
    switch (type) {
    case SDL_GAMEPAD_TYPE_PS3:
    case SDL_GAMEPAD_TYPE_PS4:
    case SDL_GAMEPAD_TYPE_PS5:
        return om_sdl3_labels_sony[button];
    case SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_PRO:
    case SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_LEFT:
    case SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT:
    case SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_PAIR:
        return om_sdl3_labels_bayx[button];
    // Xbox pads, standard pads and unknown ones share this: south is A here, B on the Switch types
    // and the cross on the PlayStation types.
    default:
        return om_sdl3_labels_abxy[button];
    }
}

SDL_GamepadButtonLabel om_sdl3_get_gamepad_button_label(SDL_Gamepad *gamepad, int button)
{
    if (!gamepad)
        return SDL_GAMEPAD_BUTTON_LABEL_UNKNOWN;
    return om_sdl3_gamepad_button_label_for_type(om_sdl3_get_gamepad_type(gamepad), button);
}

SDL_JoystickID om_sdl3_event_gamepad_id(const SDL_Event *event)
{
    switch (event->type) {
    case SDL_CONTROLLERDEVICEADDED: {
        // In this one event SDL2 gives a device index, not an instance id, so it must be looked
        // up. A pad unplugged again in the meantime gives 0.
        SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(event->cdevice.which);
        return id < 0 ? 0 : id + 1;
    }
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERDEVICEREMAPPED:
        // Here and in the cases below SDL2 supplies the instance id itself, so adding 1 is enough.
        return event->cdevice.which < 0 ? 0 : event->cdevice.which + 1;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        return event->cbutton.which < 0 ? 0 : event->cbutton.which + 1;
    case SDL_CONTROLLERAXISMOTION:
        return event->caxis.which < 0 ? 0 : event->caxis.which + 1;
    default:
        return 0;
    }
}

int om_sdl3_event_gamepad_button(const SDL_Event *event)
{
    // Reads the button part of the event, so it is meant for button events only; the number is
    // translated to SDL3's.
    return om_sdl3_gamepad_button((SDL_GameControllerButton)event->cbutton.button);
}

int om_sdl3_event_gamepad_axis(const SDL_Event *event)
{
    return om_sdl3_gamepad_axis((SDL_GameControllerAxis)event->caxis.axis);
}

Sint16 om_sdl3_event_gamepad_value(const SDL_Event *event)
{
    return event->caxis.value;
}

SDL_Scancode om_sdl3_event_scancode(const SDL_Event *event)
{
    return event->key.keysym.scancode;
}

bool om_sdl3_event_repeat(const SDL_Event *event)
{
    return event->key.repeat != 0;
}

bool om_sdl3_event_pixel_size(const SDL_Event *event, Uint32 *window)
{
    // SDL2 sends this event for every change of size, whether the user or the program made it. The
    // window id is written only when the answer is true.
    if (event->type != SDL_WINDOWEVENT || event->window.event != SDL_WINDOWEVENT_SIZE_CHANGED)
        return false;
    *window = event->window.windowID;
    return true;
}

// ---------------------------------------------------------------- text input and keyboard state
#undef SDL_GetKeyboardState

// The counterpart of om_sdl3_stop_text_input: the state is the program's, not the window's.
bool om_sdl3_start_text_input(SDL_Window *window)
{
    (void)window;
    (SDL_StartTextInput)();
    return true;
}

bool om_sdl3_text_input_active(SDL_Window *window)
{
    (void)window;
    return SDL_IsTextInputActive() == SDL_TRUE;
}

const bool *om_sdl3_get_keyboard_state(int *numkeys)
{
    // The caller gets the same array each time, but it is a copy: unlike SDL's own, it changes
    // only when this function is called again.
    static bool keys[SDL_NUM_SCANCODES]; // SDL3 keeps the array; main thread only here
    int n = 0;
    const Uint8 *state = SDL_GetKeyboardState(&n);
    // Keeps the index within the array should SDL2 report more keys. With fewer keys or no state
    // at all, the rest reads as not pressed.
    if (n > SDL_NUM_SCANCODES)
        n = SDL_NUM_SCANCODES;
    for (int i = 0; i < SDL_NUM_SCANCODES; i++)
        keys[i] = state && i < n && state[i] != 0;
    if (numkeys)
        *numkeys = SDL_NUM_SCANCODES;
    return keys;
}

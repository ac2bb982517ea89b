// Runs one crash test the way the program's --crash-test does, so that the
// tests can read its report: crash_child <data folder or -> <kind> [nodump]
// [phase]. Kinds besides om_crash_test's, which end as the signal would
// without the reporter: "overflow" (the stack runs out), "ill", "fpe" and
// "bus"; and "thread:<kind>" (the kind on a thread named "om_worker").
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "port/host/om_crash.h"
#include "port/host/om_log.h"

static const char *s_kind;
static volatile bool s_deeper = true;

static size_t child_state(char *buf, size_t size)
{
    int n = snprintf(buf, size, "state: crash child\ngame thread: not started, 0 frames, 0 vblanks\n");
    return n < 0 ? 0 : (size_t)n < size ? (size_t)n : size - 1;
}

__attribute__((noinline)) static int child_overflow(int depth)
{
    volatile char pad[4096];
    pad[0] = (char)depth;
    return (s_deeper ? child_overflow(depth + 1) : 0) + pad[0];
}

__attribute__((noinline)) static int child_ill(const char *)
{
    __builtin_trap();
}

static volatile int s_zero = 0;

__attribute__((noinline)) static int child_fpe(const char *)
{
    return 7 / s_zero;
}

// Reading a mapped page past the end of its file.
__attribute__((noinline)) static int child_bus(const char *folder)
{
    std::string path = std::string(folder) + "empty.bin";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    volatile const char *p = (const char *)mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
    return p == MAP_FAILED ? 1 : p[0];
}

static const struct {
    const char *kind;
    int (*fn)(const char *folder);
} child_kinds[] = {{"ill", child_ill}, {"fpe", child_fpe}, {"bus", child_bus}};

static int child_thread(void *)
{
    om_crash_test(s_kind);
}

int main(int argc, char **argv)
{
    om_log_init(argc, argv);
    if (argc < 3)
        return 2;
    om_crash_on_state(child_state);
    if (strcmp(argv[1], "-") != 0 && !om_log_open(argv[1])) {
        fprintf(stderr, "crash_child: %s\n", SDL_GetError());
        return 2;
    }
    for (int i = 3; i < argc; i++) {
        if (strcmp(argv[i], "nodump") == 0)
            om_crash_dumps(nullptr);
        else if (strcmp(argv[i], "phase") == 0)
            om_crash_phase("drawing", 2, 5);
    }
    SDL_LogInfo(OM_LOG_GAME, "crash child: %s", argv[2]);
    if (strcmp(argv[2], "overflow") == 0)
        return child_overflow(0);
    for (const auto &k : child_kinds)
        if (strcmp(argv[2], k.kind) == 0)
            return k.fn(argv[1]);
    if (strncmp(argv[2], "thread:", 7) == 0) {
        s_kind = argv[2] + 7;
        SDL_Thread *t = SDL_CreateThread(child_thread, "om_worker", nullptr);
        SDL_WaitThread(t, nullptr);
        return 1;
    }
    om_crash_test(argv[2]);
}

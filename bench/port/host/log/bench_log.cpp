// The cost of one log line: written (to the standard error stream and the
// log file; target under 2 us), kept in the ring only (a debug line at the
// info level), and filtered out by its level (a trace line; target under
// 50 ns). The standard error stream goes to /dev/null while measuring.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "port/host/om_log.h"

namespace {

int g_file_fd = -1;
std::string g_folder;

void setup()
{
    static bool done;
    if (done)
        return;
    done = true;
    static char arg0[] = "bench_log";
    static char *argv[] = {arg0, nullptr};
    om_log_init(1, argv);
    char folder[] = "/tmp/bench_log.XXXXXX";
    if (!mkdtemp(folder))
        abort();
    g_folder = folder;
    std::string path = g_folder + "/olmrake.log";
    if (!om_log_open_file(path.c_str()))
        abort();
    g_file_fd = open((path + ".bare").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 2);
    close(null_fd);
}

void BM_LineWritten(benchmark::State &state)
{
    setup();
    int i = 0;
    for (auto _ : state)
        SDL_LogInfo(OM_LOG_GAME, "frame %d: level %s loaded in %d ms", i++, "hub", 42);
}
BENCHMARK(BM_LineWritten);

// The floor under a written line: its two writes alone (the standard error
// stream, here /dev/null, and a file beside the log).
void BM_BareWrites(benchmark::State &state)
{
    setup();
    static const char line[] = "[00:00.000] main    game   frame 1: level hub loaded in 42 ms\n";
    for (auto _ : state) {
        benchmark::DoNotOptimize(write(2, line, sizeof line - 1));
        benchmark::DoNotOptimize(write(g_file_fd, line, sizeof line - 1));
    }
}
BENCHMARK(BM_BareWrites);

void BM_LineInRingOnly(benchmark::State &state)
{
    setup();
    int i = 0;
    for (auto _ : state)
        SDL_LogDebug(OM_LOG_GAME, "frame %d: level %s loaded in %d ms", i++, "hub", 42);
}
BENCHMARK(BM_LineInRingOnly);

void BM_LineFilteredOut(benchmark::State &state)
{
    setup();
    int i = 0;
    for (auto _ : state)
        SDL_LogTrace(OM_LOG_GAME, "frame %d: level %s loaded in %d ms", i++, "hub", 42);
}
BENCHMARK(BM_LineFilteredOut);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!g_folder.empty()) {
        om_log_close(0);
        close(g_file_fd);
        unlink((g_folder + "/olmrake.log").c_str());
        unlink((g_folder + "/olmrake.log.bare").c_str());
        rmdir(g_folder.c_str());
    }
    return 0;
}

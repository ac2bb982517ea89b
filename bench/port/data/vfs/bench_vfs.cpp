// Opening and reading 1,000 files of 64 KiB through cdrom0: paths against
// plain open/read/close of the same host files. Target: the VFS within 1.3x
// of the plain reads (counter "ratio" at most 1.3).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "port/data/om_vfs.h"
#include "tests/port/data/fixture/om_fixture.h"

namespace fs = std::filesystem;

// Writes a tree of files, mounts it as the disc of a VFS and reads the whole set twice per
// iteration, first through console paths and then with plain system calls. Two lists built in the
// same order hold both spellings of each file, so both passes visit the same files in the same
// sequence. The summed times of the passes give the counters.
static const int kFiles = 1000;
static const size_t kFileSize = 64 * 1024;

static void BM_CdromReadsVsPlainReads(benchmark::State &state)
{
    setenv("OM_TEST_TMP", getenv("OM_BENCH_TMP") ? getenv("OM_BENCH_TMP") : "/tmp", 1);
    std::string dir = fx_tmp("om_bench_vfs"), disc = dir + "disc/";
    std::vector<std::string> console, host;
    for (int i = 0; i < kFiles; i++) {
        char name[32];
        snprintf(name, sizeof name, "f%04d.bin", i);
        std::string folder = "levels/l" + std::to_string(i % 10) + "/";
        fx_write(disc + folder + name, fx_bytes(kFileSize, (uint32_t)i));
        // For i = 123 the console path is cdrom0:\levels\l3\f0123.bin;1 and the host path ends in
        // disc/levels/l3/f0123.bin.
        std::string c = "cdrom0:\\" + folder + name + ";1";
        for (char &ch : c)
            if (ch == '/')
                ch = '\\';
        console.push_back(c);
        host.push_back(disc + folder + name);
    }
    om_vfs_s vfs = {};
    if (!om_vfs_mount(&vfs, OM_VFS_DISC, disc.c_str())) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    // One buffer serves both passes, so neither pays for an allocation of its own here.
    std::vector<char> buf(kFileSize);
    double ours = 0, plain = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (const std::string &p : console) {
            om_vfs_file_s *f = om_vfs_open(&vfs, p.c_str(), OM_VFS_READ);
            // A short read counts as a failure, since it would make the pass look faster than it
            // is.
            if (!f || om_vfs_read(f, buf.data(), kFileSize) != (int64_t)kFileSize)
                state.SkipWithError("a cdrom0: read failed");
            om_vfs_close(f);
        }
        double a = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        t0 = std::chrono::steady_clock::now();
        for (const std::string &p : host) {
            int fd = open(p.c_str(), O_RDONLY);
            if (fd < 0 || read(fd, buf.data(), kFileSize) != (ssize_t)kFileSize)
                state.SkipWithError("a plain read failed");
            close(fd);
        }
        double b = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // Just the VFS pass is reported as the iteration's time; the plain pass appears only in
        // the counters.
        state.SetIterationTime(a);
        ours += a;
        plain += b;
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * kFiles * kFileSize));
    state.counters["cdrom0_ms"] = 1000 * ours / (double)state.iterations();
    state.counters["plain_ms"] = 1000 * plain / (double)state.iterations();
    // Both sums cover the same iterations, so 26 ms against 20 ms gives 1.3.
    state.counters["ratio"] = ours / plain; // target <= 1.3
    om_vfs_shutdown(&vfs);
    fs::remove_all(dir);
}
BENCHMARK(BM_CdromReadsVsPlainReads)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

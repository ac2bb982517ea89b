// Real-time quality of the vblank clock and the frame pacer on this machine.
// Targets on an idle machine: worst edge error under 1 ms; pacer p99 jitter
// under 0.5 ms at 60, 144 and 240 frames per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <math.h>
#include <vector>

#include "bench/om_bench.h"
#include "port/host/om_clock.h"

namespace {

struct EdgeLog {
    std::vector<uint64_t> times; // one per counted edge, when it was counted
    std::atomic<bool> full{false};
};

void log_edges(void *user, Uint32 edges)
{
    EdgeLog *log = static_cast<EdgeLog *>(user);
    uint64_t now = om_time_now_ns();
    for (Uint32 i = 0; i < edges && log->times.size() < log->times.capacity(); i++)
        log->times.push_back(now);
    if (log->times.size() >= log->times.capacity())
        log->full = true;
}

// 10 s of edges at 60 Hz: each edge's time against the ideal grid from the
// clock's base time (base + k x period).
void BM_ClockEdgeAccuracy(benchmark::State &state)
{
    const int rate = 60;
    for (auto _ : state) {
        EdgeLog log;
        log.times.reserve((size_t)(om_bench_quick() ? 3 : 10 * rate));
        om_clock_s c;
        if (!om_clock_start(&c, false, rate, log_edges, &log)) {
            state.SkipWithError("no clock thread");
            return;
        }
        uint64_t seen = 0;
        while (!log.full)
            seen = om_clock_watch(&c, seen, 100);
        uint64_t base = c.counter.base_ns, period = c.counter.period_ns;
        om_clock_stop(&c);
        double sum = 0, worst = 0;
        for (size_t k = 0; k < log.times.size(); k++) {
            double err = fabs((double)log.times[k] - (double)(base + (k + 1) * period));
            sum += err;
            worst = std::max(worst, err);
        }
        state.counters["mean_us"] = sum / (double)log.times.size() / 1000.0;
        state.counters["worst_us"] = worst / 1000.0;
        state.counters["edges"] = (double)log.times.size();
    }
}
BENCHMARK(BM_ClockEdgeAccuracy)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// 3 s of paced frames: the deviation of each frame's interval from the period.
void BM_PacerJitter(benchmark::State &state)
{
    const int fps = (int)state.range(0);
    const double period = 1e9 / (double)fps;
    for (auto _ : state) {
        std::vector<uint64_t> t;
        const int frames = om_bench_quick() ? 3 : 3 * fps;
        t.reserve((size_t)frames + 1);
        uint64_t deadline = 0;
        for (int i = 0; i <= frames; i++) {
            om_pacer_wait(&deadline, fps);
            t.push_back(om_time_now_ns());
        }
        std::vector<double> dev;
        for (size_t i = 2; i < t.size(); i++) // the first interval starts the cadence
            dev.push_back(fabs((double)(t[i] - t[i - 1]) - period));
        std::sort(dev.begin(), dev.end());
        state.counters["p50_us"] = dev[dev.size() / 2] / 1000.0;
        state.counters["p99_us"] = dev[(dev.size() * 99) / 100] / 1000.0;
        state.counters["worst_us"] = dev.back() / 1000.0;
    }
}
BENCHMARK(BM_PacerJitter)->Arg(60)->Arg(144)->Arg(240)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

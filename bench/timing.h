// The best wall time of reps calls of f, in seconds, for the C++ benchmarks.
#ifndef VRELKO_BENCH_TIMING_H
#define VRELKO_BENCH_TIMING_H

#include <chrono>

template <class F>
static double best_seconds(F f, int reps) {
    double best = 1e300;
    for (int r = 0; r < reps; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (t < best) best = t;
    }
    return best;
}

#endif

// The machine's limits that the benchmarks' rows are measured against, on
// one core: the mul+add peak of every path the CPU has (the core's
// muladd_peak: independent vector multiplies and adds, as many as the
// path's registers hold, from registers), the read bandwidth of one stream
// (a sum over 512 MiB, far past the caches, with eight independent running
// sums so that the adds never wait), and a random gather (one double from a random place of the same
// array per access: one cache line from memory each).  Best of 5 each.
// Prints "name value" lines: peak_<path> in GFLOPS, read in GB/s, gather in
// nanoseconds per access.
#include "fp_contract_off.h"

#include "cross.h"
#include "timing.h"

#include <cstdint>
#include <cstdio>
#include <vector>

typedef double v2 __attribute__((vector_size(16)));

int main(int argc, char **) {
    const size_t n = (size_t)1 << 26;  // 512 MiB of doubles
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i) x[i] = (double)(i % 1000) * 0.001;
    double sink = 0.0;

    // One stream read: eight running sums of two lanes each.
    const double tr = best_seconds([&] {
        v2 s[8] = {};
        for (size_t i = 0; i < n; i += 16)
            for (int k = 0; k < 8; ++k) {
                v2 v;
                __builtin_memcpy(&v, x.data() + i + 2 * k, sizeof v);
                s[k] = s[k] + v;
            }
        for (int k = 0; k < 8; ++k) sink = sink + s[k][0] + s[k][1];
    }, 5);

    // Random gather: independent accesses (the next index does not depend
    // on the value read), from a fixed linear congruential sequence.
    const size_t m = (size_t)1 << 24;
    const double tg = best_seconds([&] {
        uint64_t state = 12345;
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        for (size_t i = 0; i < m; i += 4) {
            size_t j[4];
            for (int k = 0; k < 4; ++k) {
                state = state * 6364136223846793005ULL + 1442695040888963407ULL;
                j[k] = (size_t)(state >> 38) & (n - 1);
            }
            s0 = s0 + x[j[0]];
            s1 = s1 + x[j[1]];
            s2 = s2 + x[j[2]];
            s3 = s3 + x[j[3]];
        }
        sink = sink + s0 + s1 + s2 + s3;
    }, 5);

    const char *names[] = {"portable", "avx2", "avx512"};
    // y = 1.0 comes from outside, so the compiler cannot fold the multiplies.
    const double one = argc > 5 ? 2.0 : 1.0;
    const long reps = 20000000;
    for (int isa = 0; isa <= 2; ++isa) {
        if (!vrelko::isa_supported((vrelko::Isa)isa)) continue;
        const double tp = best_seconds([&] { sink = sink + vrelko::muladd_peak((vrelko::Isa)isa, reps, 1.5, one); }, 5);
        std::printf("peak_%s %.3f\n", names[isa], vrelko::muladd_flops((vrelko::Isa)isa, reps) / tp / 1e9);
    }
    std::printf("read %.3f\n", 8.0 * n / tr / 1e9);
    std::printf("gather %.3f\n", tg / m * 1e9);
    std::printf("check %g\n", sink > 0 ? 0.0 : 1.0);
    return 0;
}

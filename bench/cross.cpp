// The cross-product kernel against the machine's mul+add ceiling, on every
// path the CPU has: n = 10^6 rows, K = 50 columns on both sides (L^T R, as
// the factored hat path forms it), best of 5 calls; the ceiling is
// muladd_peak's loop of independent multiplies and adds from registers.
// Prints one line per path: name, kernel GFLOPS (2 n K^2 flops per call),
// peak GFLOPS.
#include "fp_contract_off.h"

#include "cross.h"
#include "timing.h"

#include <cstdio>
#include <random>
#include <vector>

int main(int argc, char **argv) {
    const int n = 1000000, K = 50;
    std::vector<double> L((size_t)n * K), R((size_t)n * K);
    std::mt19937_64 rng(3);
    std::normal_distribution<double> z;
    for (double &v : L) v = z(rng);
    for (double &v : R) v = z(rng);
    std::vector<const double *> lc(K), rc(K);
    for (int j = 0; j < K; ++j) {
        lc[j] = L.data() + (size_t)j * n;
        rc[j] = R.data() + (size_t)j * n;
    }
    std::vector<double> C((size_t)K * K), scratch(vrelko::cross_scratch_size(K, K));
    const char *names[] = {"portable", "avx2", "avx512"};
    // y = 1.0 comes from outside, so the compiler cannot fold the multiplies.
    const double one = argc > 5 ? 2.0 : 1.0;
    for (int isa = 0; isa <= 2; ++isa) {
        if (!vrelko::isa_supported((vrelko::Isa)isa)) continue;
        // The kernel and the peak loop in turn, best of 9 each, so that both
        // see the same state of a shared machine.
        const long reps = 20000000;
        double sink = 0.0, t = 1e300, tp = 1e300;
        for (int round = 0; round < 9; ++round) {
            const double tk = best_seconds([&] {
                vrelko::cross_product((vrelko::Isa)isa, lc.data(), K, rc.data(), K, nullptr, n, false,
                                      C.data(), scratch.data(), nullptr);
            }, 1);
            const double tm = best_seconds([&] { sink = sink + vrelko::muladd_peak((vrelko::Isa)isa, reps, 1.5, one); }, 1);
            if (tk < t) t = tk;
            if (tm < tp) tp = tm;
        }
        std::printf("%s %.2f %.2f %g\n", names[isa], 2.0 * n * K * K / t / 1e9,
                    vrelko::muladd_flops((vrelko::Isa)isa, reps) / tp / 1e9, sink > 0 ? 0.0 : 1.0);
    }
    return 0;
}

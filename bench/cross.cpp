// The cross-product kernel against the machine's mul+add ceiling, on every
// path the CPU has: n = 10^6 rows, the symmetric form of K = 52 and K = 100
// columns (X^T X, as boost_l2 forms it for 50 columns, ones and the
// residual), best of 9 calls alternating with the ceiling's.  The flops
// counted are those the result needs, K (K + 1) per row (a multiply and an
// add for each element of the triangle), not those the blocks do.  The
// ceiling is muladd_peak's loop of independent multiplies and adds from
// registers.  Prints one line per path and K: name, K, kernel GFLOPS,
// peak GFLOPS.
#include "fp_contract_off.h"

#include "cross.h"
#include "timing.h"

#include <cstdio>
#include <random>
#include <vector>

int main(int argc, char **) {
    const int n = 1000000;
    const char *names[] = {"portable", "avx2", "avx512"};
    // y = 1.0 comes from outside, so the compiler cannot fold the multiplies.
    const double one = argc > 5 ? 2.0 : 1.0;
    double sink = 0.0;
    for (int K : {52, 100}) {
        std::vector<double> X((size_t)n * K);
        std::mt19937_64 rng(3);
        std::normal_distribution<double> z;
        for (double &v : X) v = z(rng);
        std::vector<const double *> cols(K);
        for (int j = 0; j < K; ++j) cols[j] = X.data() + (size_t)j * n;
        std::vector<double> C((size_t)K * K), scratch(vrelko::cross_scratch_size(K, K));
        for (int isa = 0; isa <= 2; ++isa) {
            if (!vrelko::isa_supported((vrelko::Isa)isa)) continue;
            const long reps = 20000000;
            double t = 1e300, tp = 1e300;
            for (int round = 0; round < 9; ++round) {
                const double tk = best_seconds([&] {
                    vrelko::cross_product((vrelko::Isa)isa, cols.data(), K, cols.data(), K, nullptr, n, true,
                                          C.data(), scratch.data(), nullptr);
                }, 1);
                const double tm = best_seconds([&] { sink = sink + vrelko::muladd_peak((vrelko::Isa)isa, reps, 1.5, one); }, 1);
                if (tk < t) t = tk;
                if (tm < tp) tp = tm;
            }
            std::printf("%s %d %.2f %.2f\n", names[isa], K, (double)n * K * (K + 1) / t / 1e9,
                        vrelko::muladd_flops((vrelko::Isa)isa, reps) / tp / 1e9);
        }
    }
    std::printf("check 0 0 %g\n", sink > 0 ? 0.0 : 1.0);
    return 0;
}

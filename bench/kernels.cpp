// Times the core's hat, risk-set and Cox kernels on the machine's best path,
// with no R around them, so that builds by different compilers can be
// compared on the same work.  Prints one line per kernel: name and median
// milliseconds of repeated calls.
#include "fp_contract_off.h"

#include "cox_exact.h"
#include "hat.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

template <class F>
static double median_ms(F f, int reps) {
    std::vector<double> t;
    for (int r = 0; r < reps; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

int main() {
    const vrelko::Isa isa = vrelko::best_isa();
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> unif(-1.0, 1.0);

    const int n = 1500, p = 20, M = 120;
    std::vector<double> X((size_t)n * p), V((size_t)n * p), B((size_t)n * n), T(M),
        work(vrelko::glv_scratch_size(n));
    for (double &x : X) x = unif(rng);
    for (double &v : V) v = unif(rng) * 0.1 / n;
    std::vector<int> sel(M);
    for (int &s : sel) s = 1 + (int)(rng() % p);
    std::printf("linear hat path %.3f\n", median_ms([&] {
        vrelko::glv_path(isa, X.data(), V.data(), sel.data(), M, n, B.data(), T.data(),
                         work.data(), nullptr);
    }, 9));

    const int m = 6000;
    std::vector<double> t(m), val(m), out(m), e(m), w(m);
    std::vector<int> ev(m);
    int ne = 0;
    for (int i = 0; i < m; ++i) {
        t[i] = (double)(rng() % 100000) / 100.0;
        val[i] = unif(rng) + 2.0;
        e[i] = val[i];
        w[i] = 1.0;
        ev[i] = (int)(rng() % 10) < 7;
        ne += ev[i];
    }
    std::vector<double> scratch(vrelko::cox_scratch_size(m, ne)), rscratch(vrelko::risk_scratch_size(m));
    std::printf("risk-set sums %.3f\n", median_ms([&] {
        vrelko::risk_sums(isa, t.data(), val.data(), m, out.data(), rscratch.data(), nullptr);
    }, 15));
    std::printf("Cox gradient %.3f\n", median_ms([&] {
        vrelko::cox_gradient(isa, m, ne, t.data(), ev.data(), e.data(), w.data(), scratch.data(),
                             out.data(), nullptr);
    }, 15));
    return 0;
}

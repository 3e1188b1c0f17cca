// Every kernel path this CPU supports against the plain loops, bit for bit.
#include "test_util.h"
#include "reference.h"

#include <limits>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
// R's missing double: a NaN with the payload 1954.
const double kNA = [] {
    const unsigned long long bits = 0x7FF00000000007A2ULL;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}();

std::vector<double> normals(std::mt19937_64 &rng, size_t count, double scale = 1.0) {
    std::normal_distribution<double> z;
    std::vector<double> v(count);
    for (double &x : v) x = z(rng) * scale;
    return v;
}

// Sizes around every block width (8, 16, 32, 64 lanes) and a few odd ones.
const int kSizes[] = {1, 2, 3, 7, 8, 9, 16, 17, 31, 32, 33, 63, 64, 65, 100, 131};

}  // namespace

TEST(Kernels, LinearHatPathOnEveryPath) {
    std::mt19937_64 rng(21);
    for (int n : kSizes) {
        const int p = 5, M = 12;
        std::vector<double> X = normals(rng, (size_t)n * p), V = normals(rng, (size_t)n * p, 1.0 / n);
        if (n > 3) {
            X[2] = -0.0;
            V[n + 1] = kInf;  // column 2 turns into NaNs and infinities
            X[4 * n] = kNaN;
        }
        std::vector<int> sel(M);
        for (int m = 0; m < M; ++m) sel[m] = 1 + (int)(rng() % p);
        sel[3] = sel[2];
        if (n % 2) sel[0] = 2;  // a first step with infinite projections: no shortcut
        std::vector<double> B0(n * n), T0(M), u(n);
        ref::glv_path(X.data(), V.data(), sel.data(), M, n, B0.data(), T0.data(), u.data());
        for (vrelko::Isa isa : supported_paths()) {
            std::vector<double> B(n * n, 99.0), T(M, 99.0), work(vrelko::glv_scratch_size(n), kNaN);
            ASSERT_TRUE(vrelko::glv_path(isa, X.data(), V.data(), sel.data(), M, n, B.data(),
                                         T.data(), work.data(), nullptr));
            EXPECT_TRUE(same_array(B, B0)) << path_name(isa) << " n = " << n;
            EXPECT_TRUE(same_array(T, T0)) << path_name(isa) << " n = " << n;
        }
    }
}

TEST(Kernels, LinearHatPathInChunksOfSteps) {
    // Long paths are taken in chunks of steps per column block.
    std::mt19937_64 rng(25);
    const int n = 600, p = 3, M = 450;
    std::vector<double> X = normals(rng, (size_t)n * p), V = normals(rng, (size_t)n * p, 0.1 / n);
    std::vector<int> sel(M);
    for (int m = 0; m < M; ++m) sel[m] = 1 + (int)(rng() % p);
    std::vector<double> B0((size_t)n * n), T0(M), u(n);
    ref::glv_path(X.data(), V.data(), sel.data(), M, n, B0.data(), T0.data(), u.data());
    for (vrelko::Isa isa : supported_paths()) {
        std::vector<double> B((size_t)n * n), T(M), work(vrelko::glv_scratch_size(n), kNaN);
        ASSERT_TRUE(vrelko::glv_path(isa, X.data(), V.data(), sel.data(), M, n, B.data(), T.data(),
                                     work.data(), nullptr));
        EXPECT_TRUE(same_array(B, B0)) << path_name(isa);
        EXPECT_TRUE(same_array(T, T0)) << path_name(isa);
    }
}

TEST(Kernels, LinearHatPathWithNoSteps) {
    for (vrelko::Isa isa : supported_paths()) {
        const int n = 37;
        std::vector<double> X(n), V(n), B(n * n, 5.0), work(vrelko::glv_scratch_size(n), kNaN);
        ASSERT_TRUE(vrelko::glv_path(isa, X.data(), V.data(), nullptr, 0, n, B.data(), nullptr,
                                     work.data(), nullptr));
        EXPECT_TRUE(same_array(B, std::vector<double>(n * n, 0.0))) << path_name(isa);
    }
}

TEST(Kernels, SmootherUpdateOnEveryPath) {
    std::mt19937_64 rng(22);
    for (int nn : {1, 3, 8, 15, 64, 1000, 1001}) {
        std::vector<double> S = normals(rng, nn), P = normals(rng, nn), B = normals(rng, nn);
        S[0] = kNaN;
        if (nn > 2) P[2] = kInf;
        std::vector<double> B0 = B;
        ref::gav_update(S.data(), P.data(), B0.data(), nn);
        for (vrelko::Isa isa : supported_paths()) {
            std::vector<double> B1 = B;
            vrelko::gav_update(isa, S.data(), P.data(), B1.data(), nn);
            EXPECT_TRUE(same_array(B1, B0)) << path_name(isa) << " nn = " << nn;
        }
    }
}

TEST(Kernels, FactoredHatPathOnEveryPath) {
    // Stacks of K columns around every block of the cross product (4 rows,
    // 16 columns) and rows around every vector and chunk width; base-learners
    // of widths 1 to 3, some columns of L never stacked.
    std::mt19937_64 rng(26);
    for (int K : {1, 2, 3, 5, 15, 16, 17, 33}) {
        for (int n : {0, 1, 7, 16, 17, 100, 1100}) {
            const int p = K + 2, M = 40;
            std::vector<double> L = normals(rng, (size_t)n * p), R = normals(rng, (size_t)n * p, 0.5 / (n + 1));
            std::vector<int> lc(K), width;
            for (int i = 0; i < K; ++i) lc[i] = (i * 7 + 3) % p;
            for (int left = K; left > 0;) {
                const int draw = 1 + (int)(rng() % 3), w = draw < left ? draw : left;
                width.push_back(w);
                left -= w;
            }
            const int nb = (int)width.size();
            std::vector<int> steps(M);
            for (int &s : steps) s = (int)(rng() % nb);
            std::vector<double> T0(M), right0((size_t)n * K);
            ref::factor_path(L.data(), R.data(), lc.data(), n, K, width.data(), nb, steps.data(), M,
                             T0.data(), right0.data());
            const vrelko::FactorStack f = {L.data(), R.data(), lc.data(), lc.data(), n, K, width.data(), nb};
            for (vrelko::Isa isa : supported_paths()) {
                std::vector<double> T(M, 99.0), right((size_t)n * K, 99.0);
                std::vector<double> scratch(vrelko::factor_scratch_size(f), kNaN);
                ASSERT_TRUE(vrelko::factor_path(isa, f, steps.data(), M, T.data(), right.data(),
                                                scratch.data(), nullptr));
                EXPECT_TRUE(same_array(T, T0)) << path_name(isa) << " K = " << K << " n = " << n;
                EXPECT_TRUE(same_array(right, right0)) << path_name(isa) << " K = " << K << " n = " << n;
            }
        }
    }
}

TEST(Kernels, FiniteCheck) {
    std::vector<double> x(37, 1.5);
    EXPECT_TRUE(vrelko::all_finite(x.data(), 37));
    EXPECT_TRUE(vrelko::all_finite(x.data(), 0));
    for (double bad : {kNaN, kNA, kInf, -kInf}) {
        x[36] = bad;
        EXPECT_FALSE(vrelko::all_finite(x.data(), 37));
        EXPECT_TRUE(vrelko::all_finite(x.data(), 36));
    }
    x[36] = 1e308;
    EXPECT_TRUE(vrelko::all_finite(x.data(), 37));
}

// Times with ties, NaNs, infinities and signed zeros.
static std::vector<double> times(std::mt19937_64 &rng, int n) {
    std::vector<double> t(n);
    for (double &x : t) x = (double)(rng() % 23) / 2.0;
    if (n > 4) {
        t[1] = kNaN;
        t[3] = -0.0;
        t[n - 1] = kInf;
        t[n - 2] = -kInf;
    }
    return t;
}

// Puts R's NA, NaN, infinities, -0.0 and values at the ends of the double
// range into x, one every few elements.
static void sprinkle(std::vector<double> &x, std::mt19937_64 &rng) {
    const double specials[] = {kNA, kNaN, kInf, -kInf, -0.0, 1e308, -1e308, 4e-320, -1e-310};
    for (size_t i = rng() % 3; i < x.size(); i += 3 + rng() % 4) x[i] = specials[rng() % 9];
}

TEST(Kernels, RiskSumsOnEveryPath) {
    std::mt19937_64 rng(23);
    for (int n : kSizes) {
        for (int variant = 0; variant < 2; ++variant) {
            std::vector<double> t = times(rng, n), v = normals(rng, n);
            if (variant == 1) sprinkle(v, rng);
            std::vector<double> r0(n);
            ref::risk(t.data(), v.data(), n, r0.data());
            for (vrelko::Isa isa : supported_paths()) {
                std::vector<double> r(n, 99.0);
                std::vector<double> scratch(vrelko::risk_scratch_size(n), kNaN);
                ASSERT_TRUE(vrelko::risk_sums(isa, t.data(), v.data(), n, r.data(), scratch.data(),
                                              nullptr));
                EXPECT_TRUE(same_array(r, r0))
                    << path_name(isa) << " n = " << n << " variant " << variant;
            }
        }
    }
}

TEST(Kernels, CoxGradientOnEveryPath) {
    std::mt19937_64 rng(24);
    const int codes[] = {0, 1, 1, 1, 0, 2, 3, -1, -2};
    for (int n : kSizes) {
        for (int variant = 0; variant < 4; ++variant) {
            std::vector<double> t = times(rng, n), lp = normals(rng, n), w(n);
            std::vector<int> ev(n);
            for (int i = 0; i < n; ++i) {
                w[i] = (double)(rng() % 4) / 2.0;  // zeros among them
                ev[i] = codes[rng() % 9];
            }
            if (variant == 1 && n > 2) lp[0] = -800.0;  // exp underflows, zero sums
            if (variant == 2) std::fill(w.begin(), w.end(), 0.0);
            if (variant == 3) {
                // Exponentials that overflow, are subnormal or NaN; negative
                // and huge weights.
                const double big[] = {710.0, -740.0, -745.5, 709.7, kNaN, kNA};
                for (int i = 0; i < n; i += 3) lp[i] = big[rng() % 6];
                for (int i = 1; i < n; i += 4) w[i] = i % 8 == 1 ? -1.5 : 1e300;
            }
            std::vector<double> e = lp, S(n), g0(n);
            ref::cox_gradient(t.data(), ev.data(), e.data(), w.data(), n, S.data(), g0.data());
            int ne = 0;
            for (int c : ev) ne += c & 1;
            for (vrelko::Isa isa : supported_paths()) {
                std::vector<double> scratch(vrelko::cox_scratch_size(n, ne), kNaN), g(n, 99.0);
                ASSERT_TRUE(vrelko::cox_gradient(isa, n, ne, t.data(), ev.data(), e.data(),
                                                 w.data(), scratch.data(), g.data(), nullptr));
                EXPECT_TRUE(same_array(g, g0))
                    << path_name(isa) << " n = " << n << " variant " << variant;
            }
        }
    }
}

// Every sum starts at +0.0: a sum whose terms are all -0.0 is +0.0 (a sum
// started at -0.0 would stay -0.0).  Checked where the sign reaches the
// output, on every path and around every block width.
TEST(Kernels, EverySumStartsAtPositiveZero) {
    auto all_plus_zero = [](const std::vector<double> &v) {
        for (double d : v)
            if (d != 0.0 || std::signbit(d)) return false;
        return true;
    };
    for (int n : {1, 2, 5, 8, 17, 64, 65, 130}) {
        std::vector<double> t(n), neg(n, -0.0), out(n);
        for (int i = 0; i < n; ++i) t[i] = i % 3 ? i : i / 2;  // ties and distinct times
        for (vrelko::Isa isa : supported_paths()) {
            std::vector<double> scratch(vrelko::risk_scratch_size(n), kNaN), r(n, 99.0);
            ASSERT_TRUE(vrelko::risk_sums(isa, t.data(), neg.data(), n, r.data(), scratch.data(), nullptr));
            EXPECT_TRUE(all_plus_zero(r)) << "risk-set sums, " << path_name(isa) << " n = " << n;
            // right = R A with R all -0.0 and A from the path.
            const int K = 3;
            std::vector<double> L(n * K, 1.0), R(n * K, -0.0), T(4), right(n * K, 99.0);
            std::vector<int> lc = {0, 1, 2}, width = {1, 2}, steps = {0, 1, 0, 1};
            const vrelko::FactorStack f = {L.data(), R.data(), lc.data(), lc.data(), n, K, width.data(), 2};
            std::vector<double> fs(vrelko::factor_scratch_size(f), kNaN);
            ASSERT_TRUE(vrelko::factor_path(isa, f, steps.data(), 4, T.data(), right.data(), fs.data(), nullptr));
            EXPECT_TRUE(all_plus_zero(right)) << "factored right, " << path_name(isa) << " n = " << n;
        }
        std::vector<int> g(n, 1);
        std::vector<double> sums(1, 99.0), cum(n * 3, 99.0), neg3(n * 3, -0.0);
        vrelko::group_sums(neg.data(), g.data(), n, 1, sums.data());
        EXPECT_TRUE(all_plus_zero(sums)) << "grouped sums n = " << n;
        vrelko::row_cumsums(neg3.data(), n, 3, cum.data());
        EXPECT_TRUE(all_plus_zero(cum)) << "row cumulative sums n = " << n;
        EXPECT_TRUE(all_plus_zero({vrelko::diagonal_sum(neg3.data(), 1)})) << "diagonal n = " << n;
    }
}

// A poll that counts its calls and stops at the one numbered `at`.
struct StopAt {
    int calls, at;
    static bool stop(void *ctx) {
        StopAt *s = (StopAt *)ctx;
        return ++s->calls == s->at;
    }
};

TEST(Kernels, LongLoopsPollAndStop) {
    const int n = 8000;
    std::vector<double> t(n), v(n, 1.0), out(n), e(n, 1.0);
    std::vector<int> ev(n, 1);
    for (int i = 0; i < n; ++i) t[i] = i;
    const int M = 450, m = 600;
    std::vector<double> X(m, 0.5), B((size_t)m * m), T(M), work(vrelko::glv_scratch_size(m));
    std::vector<int> sel(M, 1);
    std::vector<double> scratch(vrelko::cox_scratch_size(n, n)), rscratch(vrelko::risk_scratch_size(n));
    auto run = [&](vrelko::Isa isa, int which, const vrelko::Interrupt *irq) {
        if (which == 0)
            return vrelko::risk_sums(isa, t.data(), v.data(), n, out.data(), rscratch.data(), irq);
        if (which == 1)
            return vrelko::cox_gradient(isa, n, n, t.data(), ev.data(), e.data(), v.data(),
                                        scratch.data(), out.data(), irq);
        return vrelko::glv_path(isa, X.data(), X.data(), sel.data(), M, m, B.data(), T.data(),
                                work.data(), irq);
    };
    for (vrelko::Isa isa : supported_paths()) {
        for (int which = 0; which < 3; ++which) {
            StopAt never = {0, -1}, first = {0, 1};
            const vrelko::Interrupt counting = {StopAt::stop, &never}, stopping = {StopAt::stop, &first};
            EXPECT_TRUE(run(isa, which, &counting));
            EXPECT_GE(never.calls, 1) << path_name(isa) << " loop " << which;
            EXPECT_FALSE(run(isa, which, &stopping)) << path_name(isa) << " loop " << which;
            EXPECT_EQ(first.calls, 1);
        }
    }
}

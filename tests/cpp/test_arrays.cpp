// The core's exported array functions on their own.
#include "test_util.h"
#include "reference.h"

#include <climits>

TEST(DvecImat, DiagonalTermRoundsAsWritten) {
    double V = 0.1, B = 0.7, u = -1;
    C_dvecImat(&V, 1, 0, &B, &u);
    EXPECT_TRUE(same_bits(u, 0.030000000000000006));
    V = -0.0;
    B = 0.0;
    C_dvecImat(&V, 1, 0, &B, &u);
    EXPECT_TRUE(same_bits(u, 0.0));
    // n <= 0 touches nothing, so null pointers are fine.
    C_dvecImat(nullptr, 0, 5, nullptr, nullptr);
    C_dvecImat(nullptr, -3, 5, nullptr, nullptr);
    C_updateB(nullptr, 0, nullptr, 5, nullptr);
}

TEST(DvecImat, AccumulatesInPlaceEvenWhenUOverlapsV) {
    // u written over column 1 of V: later terms read the values already
    // written, exactly as the reference loop does.
    std::mt19937_64 rng(11);
    std::normal_distribution<double> z;
    const int n = 9;
    std::vector<double> V(2 * n), B(n * n);
    for (double &x : V) x = z(rng);
    for (double &x : B) x = z(rng) / n;
    std::vector<double> V2 = V;
    C_dvecImat(V.data(), n, 1, B.data(), V.data() + n);
    // The reference reads V afresh too.
    ref::dvecImat(V2.data(), n, 1, B.data(), V2.data() + n);
    EXPECT_TRUE(same_array(V, V2));
}

TEST(UpdateB, RankOneUpdateMatchesReference) {
    std::mt19937_64 rng(12);
    std::normal_distribution<double> z;
    for (int n : {1, 2, 5, 17}) {
        std::vector<double> X(3 * n), u(n), B(n * n);
        for (double &x : X) x = z(rng);
        for (double &x : u) x = z(rng);
        for (double &x : B) x = z(rng);
        std::vector<double> B2 = B;
        C_updateB(B.data(), n, X.data(), 2, u.data());
        ref::updateB(B2.data(), n, X.data(), 2, u.data());
        EXPECT_TRUE(same_array(B, B2)) << "n = " << n;
    }
}

TEST(Dispatch, PicksTheWidestPathTheCpuHas) {
    const std::vector<vrelko::Isa> paths = supported_paths();
    EXPECT_EQ(vrelko::best_isa(), paths.back()) << "widest path of this CPU: " << path_name(paths.back());
    for (vrelko::Isa isa : {vrelko::kPortable, vrelko::kAvx2, vrelko::kAvx512})
        EXPECT_EQ(vrelko::isa_supported(isa), isa <= paths.back()) << path_name(isa);
}

TEST(Intmax, LargestNonMissingAndAtLeastZero) {
    int a[] = {-3, vrelko::kNaInt, -1}, b[] = {5, 7, 7, 2}, c[] = {vrelko::kNaInt, INT_MAX - 1, 3};
    EXPECT_EQ(C_intmax(a, 3), 0);
    EXPECT_EQ(C_intmax(b, 4), 7);
    EXPECT_EQ(C_intmax(b, 0), 0);
    EXPECT_EQ(C_intmax(b, -2), 0);
    EXPECT_EQ(C_intmax(c, 3), INT_MAX - 1);
}

TEST(GroupCodeRange, LargestCodeAndCodesBelowOneOnEveryPath) {
    std::mt19937_64 rng(13);
    for (vrelko::Isa isa : supported_paths()) {
        for (int n : {0, 1, 5, 16, 17, 63, 1000}) {
            for (int bad : {0, 1}) {
                std::vector<int> g(n);
                for (int &c : g) c = rng() % 5 ? 1 + (int)(rng() % 1000) : vrelko::kNaInt;
                if (n > 2) g[n - 2] = INT_MAX;  // the largest code there is
                if (bad && n > 0) g[rng() % n] = rng() % 2 ? 0 : INT_MIN + 1;
                int m = -1;
                const bool ok = vrelko::group_code_range(isa, g.data(), n, &m);
                EXPECT_EQ(ok, !(bad && n > 0)) << path_name(isa) << " n = " << n;
                if (ok) {
                    EXPECT_EQ(m, C_intmax(g.data(), n)) << path_name(isa) << " n = " << n;
                }
            }
        }
        std::vector<int> na(40, vrelko::kNaInt);
        int m = -1;
        EXPECT_TRUE(vrelko::group_code_range(isa, na.data(), 40, &m));
        EXPECT_EQ(m, 0);
    }
}

// The totals against sums known exactly (integers times powers of two up
// to 2^52, whose sums a 64-bit integer holds: past 2^53, where a plain sum
// of doubles rounds), at every length around the lanes and on every
// path with the same bits; cancellations that a plain sum, or R's long
// double one, gets wrong; the counts and the finiteness flags, an overflow
// kept apart from a value that is not finite.
TEST(WeightedTotals, ExactSumsCountsAndFlagsOnEveryPath) {
    std::mt19937_64 rng(29);
    for (int n : {0, 1, 7, 8, 9, 15, 16, 17, 31, 1003}) {
        std::vector<double> y(n), w(n);
        long long exact_y = 0, exact_wy = 0, exact_w = 0;
        long long pos = 0;
        for (int i = 0; i < n; ++i) {
            const long long a = (long long)(rng() % 2000001) - 1000000;
            const int e = (int)(rng() % 3) * 15;
            y[i] = std::ldexp((double)a, e);
            exact_y += a * (1LL << e);
            const long long b = (long long)(rng() % 4);  // weights 0 .. 3
            w[i] = (double)b;
            exact_wy += a * b * (1LL << e);
            exact_w += b;
            pos += b > 0;
        }
        const double want_y = (double)exact_y, want_wy = (double)exact_wy;
        std::vector<double> first;
        for (vrelko::Isa isa : supported_paths()) {
            const vrelko::Totals u = vrelko::weighted_totals(isa, y.data(), nullptr, n);
            const vrelko::Totals t = vrelko::weighted_totals(isa, y.data(), w.data(), n);
            EXPECT_EQ(u.wy, want_y) << path_name(isa) << " n = " << n;
            EXPECT_EQ(t.wy, want_wy) << path_name(isa) << " n = " << n;
            EXPECT_EQ(t.wsum, (double)exact_w);
            EXPECT_EQ(u.wsum, (double)n);
            EXPECT_EQ(t.positive, pos);
            EXPECT_EQ(u.positive, n);
            EXPECT_EQ(t.negative + u.negative, 0);
            EXPECT_TRUE(u.y_finite && u.w_finite && t.y_finite && t.w_finite);
            const std::vector<double> bits = {u.wy, t.wy, t.wsum};
            if (first.empty()) first = bits;
            EXPECT_TRUE(same_array(bits, first)) << path_name(isa) << " n = " << n;
        }
    }
    // On every lane, 2^70 then 1 then -2^70 then 1: the 1s vanish from a
    // plain sum and from a 64-bit significand's.
    std::vector<double> c;
    for (double v : {std::ldexp(1.0, 70), 1.0, -std::ldexp(1.0, 70), 1.0})
        for (int l = 0; l < 8; ++l) c.push_back(v);
    for (vrelko::Isa isa : supported_paths()) {
        EXPECT_EQ(vrelko::weighted_totals(isa, c.data(), nullptr, 32).wy, 16.0) << path_name(isa);
        // A weight below 0, a NaN y where its weight is 0, an overflow of
        // finite values.
        std::vector<double> y = {1, 2, 3, 4, 5, 6, 7, 8, 9}, w = {1, 1, 0, 1, 1, 1, 1, 1, -2};
        vrelko::Totals t = vrelko::weighted_totals(isa, y.data(), w.data(), 9);
        EXPECT_EQ(t.negative, 1);
        EXPECT_EQ(t.positive, 7);
        EXPECT_EQ(t.wy, 1 + 2 + 4 + 5 + 6 + 7 + 8 - 18.0);
        y[2] = NAN;
        t = vrelko::weighted_totals(isa, y.data(), w.data(), 9);
        EXPECT_FALSE(t.y_finite);
        EXPECT_TRUE(t.w_finite);
        w[8] = INFINITY;
        y[2] = 3;
        t = vrelko::weighted_totals(isa, y.data(), w.data(), 9);
        EXPECT_TRUE(t.y_finite);
        EXPECT_FALSE(t.w_finite);
        std::vector<double> big(20, 1e308);
        t = vrelko::weighted_totals(isa, big.data(), nullptr, 20);
        EXPECT_TRUE(t.y_finite);
        EXPECT_EQ(t.wy, INFINITY);
    }
}

// The B-spline basis rows against the Cox-de Boor recursion written out.
#include "test_util.h"

#include <cmath>
#include <limits>

namespace {

// B_{i,d}(x) by the two-term recursion on the degree for x in the basis's
// range, whose last interval (last) holds its right end.
double cox_de_boor(const std::vector<double> &t, int i, int d, double x, int last) {
    if (d == 0) return i <= last && ((t[i] <= x && x < t[i + 1]) || (i == last && x == t[i + 1])) ? 1.0 : 0.0;
    double b = 0.0;
    if (t[i + d] > t[i]) b += (x - t[i]) / (t[i + d] - t[i]) * cox_de_boor(t, i, d - 1, x, last);
    if (t[i + d + 1] > t[i + 1])
        b += (t[i + d + 1] - x) / (t[i + d + 1] - t[i + 1]) * cox_de_boor(t, i + 1, d - 1, x, last);
    return b;
}

}  // namespace

TEST(Spline, BasisRowsMatchTheRecursionInsideAndAreZeroOutside) {
    std::mt19937_64 rng(71);
    std::uniform_real_distribution<double> unif(0.0, 1.0);
    for (int d = 0; d <= 5; ++d)
        for (bool even : {true, false}) {
            // Knots equally spaced (as the learners place them) or not.
            const int nt = 2 * d + 2 + 7;
            std::vector<double> t(nt);
            for (int j = 0; j < nt; ++j) t[j] = even ? -1.0 + 0.25 * j : (j ? t[j - 1] + 0.05 + unif(rng) : -0.3);
            const double lo = t[d], hi = t[nt - d - 1];
            std::vector<double> x = {lo, hi, std::nextafter(hi, lo), std::nextafter(lo, hi),
                                     std::nextafter(lo, -1e9), std::nextafter(hi, 1e9), lo - 5.0, hi + 1.0,
                                     std::numeric_limits<double>::quiet_NaN()};
            for (int j = d; j < nt - d; ++j) x.push_back(t[j]);
            for (int r = 0; r < 200; ++r) x.push_back(lo + (hi - lo) * unif(rng));
            const int n = (int)x.size(), w = d + 1, k = nt - d - 1;
            std::vector<int> first(n, 7);
            std::vector<double> v((size_t)n * w, 9.0);
            vrelko::spline_rows(t.data(), nt, d, x.data(), n, first.data(), v.data());
            for (int i = 0; i < n; ++i) {
                const bool inside = x[i] >= lo && x[i] <= hi;
                if (!inside) {
                    EXPECT_EQ(first[i], -1) << "d " << d << " x " << x[i];
                    for (int a = 0; a < w; ++a) EXPECT_EQ(v[(size_t)i * w + a], 0.0);
                    continue;
                }
                ASSERT_GE(first[i], 0);
                ASSERT_LE(first[i] + d, k - 1);
                double sum = 0.0;
                for (int b = 0; b < k; ++b) {
                    const double ref = cox_de_boor(t, b, d, x[i], k - 1);
                    const int a = b - first[i];
                    const double got = a >= 0 && a < w ? v[(size_t)i * w + a] : 0.0;
                    EXPECT_NEAR(got, ref, 1e-14) << "d " << d << " even " << even << " x " << x[i] << " b " << b;
                    sum += got;
                }
                EXPECT_NEAR(sum, 1.0, 1e-14) << "d " << d << " x " << x[i];
            }
        }
}

// The B-spline basis rows against the Cox-de Boor recursion written out.
#include "test_util.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// B_{i,d}(x) by the two-term recursion on the degree for x in the basis's
// range, whose last interval (last) holds its right end.
double cox_de_boor(const std::vector<double> &t, int i, int d, double x, int last) {
    // A knot belongs to the interval that starts at it, so neighbouring intervals never both count
    // it. Only interval last also takes its right end, and those after it give 0. At the right end
    // of the range exactly one function of degree 0 is therefore 1.
    if (d == 0) return i <= last && ((t[i] <= x && x < t[i + 1]) || (i == last && x == t[i + 1])) ? 1.0 : 0.0;
    double b = 0.0;
    // With equal knots the denominator would be zero; the term is then left out, which is the
    // usual convention of 0 / 0 = 0.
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
            // With nt = 2 * d + 9 knots the range from t[d] to t[nt - d - 1] has eight intervals,
            // whatever the degree.
            std::vector<double> t(nt);
            // The even knots are multiples of 0.25 and exact in binary. The uneven ones grow by at
            // least 0.05 each, so the knots are strictly increasing either way.
            for (int j = 0; j < nt; ++j) t[j] = even ? -1.0 + 0.25 * j : (j ? t[j - 1] + 0.05 + unif(rng) : -0.3);
            const double lo = t[d], hi = t[nt - d - 1];
            // Both ends, their nearest doubles on either side, points further out and a NaN: the
            // places where the choice of interval can be off by one.
            std::vector<double> x = {lo, hi, std::nextafter(hi, lo), std::nextafter(lo, hi),
                                     std::nextafter(lo, -1e9), std::nextafter(hi, 1e9), lo - 5.0, hi + 1.0,
                                     std::numeric_limits<double>::quiet_NaN()};
            for (int j = d; j < nt - d; ++j) x.push_back(t[j]);
            for (int r = 0; r < 200; ++r) x.push_back(lo + (hi - lo) * unif(rng));
            const int n = (int)x.size(), w = d + 1, k = nt - d - 1;
            // The fills of 7 and 9.0 differ from the -1 and zeros expected outside the range, so a
            // row that was not written shows up.
            std::vector<int> first(n, 7), first0;
            std::vector<double> v((size_t)n * w, 9.0), v0;
            // kPortable has to come first in supported_paths(): its results fill first0 and v0,
            // which are empty until then and which each later path is compared with.
            for (vrelko::Isa isa : supported_paths()) {
                vrelko::spline_rows(isa, t.data(), nt, d, x.data(), n, first.data(), v.data());
                // Every path has the first path's bits.
                if (isa == vrelko::kPortable) {
                    first0 = first;
                    v0 = v;
                }
                EXPECT_TRUE(first == first0) << path_name(isa);
                for (size_t e = 0; e < v.size(); ++e)
                    ASSERT_EQ(std::memcmp(&v[e], &v0[e], sizeof(double)), 0) << path_name(isa) << " value " << e;
                for (int i = 0; i < n; ++i) {
                    // Both comparisons are false for a NaN, so it counts as outside.
                    const bool inside = x[i] >= lo && x[i] <= hi;
                    if (!inside) {
                        EXPECT_EQ(first[i], -1) << "d " << d << " x " << x[i];
                        for (int a = 0; a < w; ++a) EXPECT_EQ(v[(size_t)i * w + a], 0.0);
                        continue;
                    }
                    ASSERT_GE(first[i], 0);
                    // A row holds the functions first[i] to first[i] + d, and all of them must
                    // exist among the k of the basis. These checks are assertions because the
                    // index arithmetic below relies on them.
                    ASSERT_LE(first[i] + d, k - 1);
                    double sum = 0.0;
                    for (int b = 0; b < k; ++b) {
                        const double ref = cox_de_boor(t, b, d, x[i], k - 1);
                        // Function b sits at place b - first[i] of the row. Functions without a
                        // place count as 0, so the recursion must give nearly 0 for them too, and
                        // a row stored under a wrong first index fails.
                        const int a = b - first[i];
                        const double got = a >= 0 && a < w ? v[(size_t)i * w + a] : 0.0;
                        // The recursion rounds differently from the kernel, so this is a tolerance
                        // and not a comparison of bits.
                        EXPECT_NEAR(got, ref, 1e-14) << "d " << d << " even " << even << " x " << x[i] << " b " << b;
                        sum += got;
                    }
                    // Inside the range the B-splines add up to 1 at every point.
                    EXPECT_NEAR(sum, 1.0, 1e-14) << "d " << d << " x " << x[i];
                }
            }
        }
}

// A tensor product's rows (runs of d2 + 1 functions, k2 apart) and rows
// outside the range: the cross products, B^T v and B c from the nonzero
// values have the bits of the same sums over the basis written out densely.
TEST(Spline, TensorRowsGiveTheDenseBasisBits) {
    std::mt19937_64 rng(72);
    std::uniform_real_distribution<double> unif(0.0, 1.0);
    const int d1 = 2, d2 = 1, nt1 = 2 * d1 + 2 + 3, nt2 = 2 * d2 + 2 + 4, n = 150;
    const int k1 = nt1 - d1 - 1, k2 = nt2 - d2 - 1, k = k1 * k2, w1 = d1 + 1, w2 = d2 + 1, wd = w1 * w2;
    std::vector<double> t1(nt1), t2(nt2), x1(n), x2(n);
    for (int j = 0; j < nt1; ++j) t1[j] = 0.2 * j;
    for (int j = 0; j < nt2; ++j) t2[j] = -1.0 + 0.5 * j;
    for (int i = 0; i < n; ++i) {
        x1[i] = t1[d1] + (t1[nt1 - d1 - 1] - t1[d1]) * unif(rng);
        // 99.0 lies outside the range of t2, which is -0.5 to 2.0. This gives nine rows without a
        // basis value: 3, 20, 37 and so on up to 139.
        x2[i] = i % 17 == 3 ? 99.0 : t2[d2] + (t2[nt2 - d2 - 1] - t2[d2]) * unif(rng);
    }
    std::vector<int> f1(n), f2(n), first(n);
    std::vector<double> v1((size_t)n * w1), v2((size_t)n * w2), v((size_t)n * wd), dense((size_t)n * k, 0.0);
    vrelko::spline_rows(vrelko::kPortable, t1.data(), nt1, d1, x1.data(), n, f1.data(), v1.data());
    vrelko::spline_rows(vrelko::kPortable, t2.data(), nt2, d2, x2.data(), n, f2.data(), v2.data());
    for (int i = 0; i < n; ++i) {
        // Both margins have six functions here. With f1 = 2 and f2 = 3 the row starts at 2 * 6 + 3
        // = 15, and its values belong to columns 15, 16, 21, 22, 27 and 28. x1 is always in range,
        // so only f2 needs the test.
        first[i] = f2[i] < 0 ? -1 : f1[i] * k2 + f2[i];
        for (int a = 0; a < w1; ++a)
            for (int b = 0; b < w2; ++b) {
                const double val = v1[(size_t)i * w1 + a] * v2[(size_t)i * w2 + b];
                v[(size_t)i * wd + a * w2 + b] = first[i] < 0 ? 0.0 : val;
                if (first[i] >= 0) dense[(size_t)((f1[i] + a) * k2 + f2[i] + b) * n + i] = val;
            }
    }
    // Origin 0 means that first counts from 0. Each row has runs of w2 values whose starts are k2
    // columns apart, and the next row's values begin wd further on in v.
    const vrelko::BasisRows B = {k, wd, 0, first.data(), v.data(), w2, k2, wd};
    std::vector<double> y(n), w(n), ones(n, 1.0), c(k);
    for (int i = 0; i < n; ++i) {
        y[i] = unif(rng) - 0.5;
        w[i] = unif(rng);
    }
    for (int j = 0; j < k; ++j) c[j] = unif(rng) - 0.5;
    // G of [x, B, ones, y] against the dense columns' symmetric cross product.
    std::vector<const double *> cols = {y.data()}, tail = {ones.data(), y.data()}, all = {y.data()};
    for (int j = 0; j < k; ++j) all.push_back(dense.data() + (size_t)j * n);
    all.push_back(ones.data());
    all.push_back(y.data());
    const int K = (int)all.size();
    std::vector<double> G((size_t)K * K), ref((size_t)K * K);
    // The 3 counts the dense columns: one before the basis and two after it.
    std::vector<double> scratch(vrelko::basis_cross_scratch_size(3, &B, 1));
    for (vrelko::Isa isa : supported_paths()) {
        ASSERT_TRUE(vrelko::basis_cross(isa, cols.data(), 1, &B, 1, tail.data(), 2, w.data(), n, G.data(), scratch.data(),
                                        nullptr));
        std::vector<double> cs(vrelko::cross_scratch_size(K, K));
        ASSERT_TRUE(vrelko::cross_product(isa, all.data(), K, all.data(), K, w.data(), n, true, ref.data(), cs.data(),
                                          nullptr));
        for (size_t e = 0; e < G.size(); ++e) ASSERT_EQ(G[e], ref[e]) << path_name(isa) << " element " << e;
    }
    std::vector<double> e(k), f(n, 0.25);
    vrelko::basis_transpose_times(B, y.data(), n, e.data());
    // Adds to f, which starts at 0.25, so the check below has to include that value.
    vrelko::basis_add_times(B, c.data(), n, f.data());
    for (int j = 0; j < k; ++j) {
        double s = 0.0;
        // Leaving out the zero entries changes no bits: y is finite, and adding a zero of either
        // sign to s leaves it as it was.
        for (int i = 0; i < n; ++i)
            if (dense[(size_t)j * n + i] != 0.0) s = s + dense[(size_t)j * n + i] * y[i];
        EXPECT_EQ(e[j], s) << "column " << j;
    }
    for (int i = 0; i < n; ++i) {
        double s = 0.0;
        for (int j = 0; j < k; ++j) s = s + dense[(size_t)j * n + i] * c[j];
        // The row's sum is formed first and then added to 0.25. Adding the terms to f one at a
        // time could round differently.
        EXPECT_EQ(f[i], 0.25 + s) << "row " << i;
    }
}

// Several bases in one G, each written out densely: cubic and quintic
// splines (runs longer than a vector, and their tails), a tensor product and
// a factor's indicators (one value held for every row, R's 1-based codes
// with NA), beside two dense columns and the tail, with and without weights,
// over more rows than one chunk of the row loop.
TEST(Spline, SeveralBasesGiveTheDenseBits) {
    std::mt19937_64 rng(73);
    std::uniform_real_distribution<double> unif(0.0, 1.0);
    const int n = 1000;
    struct Held {
        std::vector<int> first;
        std::vector<double> v;
        vrelko::BasisRows B;
    };
    std::vector<Held> held(4);
    for (int s = 0; s < 2; ++s) {
        const int d = s ? 5 : 3, nt = 2 * d + 2 + 6;
        std::vector<double> t(nt), x(n);
        for (int j = 0; j < nt; ++j) t[j] = 0.1 * j;
        // Every 31st row gets -1.0, below the range, and so has no basis values.
        for (int i = 0; i < n; ++i) x[i] = i % 31 == 5 ? -1.0 : t[d] + (t[nt - d - 1] - t[d]) * unif(rng);
        held[s].first.resize(n);
        held[s].v.resize((size_t)n * (d + 1));
        vrelko::spline_rows(vrelko::best_isa(), t.data(), nt, d, x.data(), n, held[s].first.data(), held[s].v.data());
        // Gives k = 10 for the cubic spline and 12 for the quintic. Each row is a single run, so
        // no distance between runs is needed. The pointers are filled in later, when a set of
        // bases is put together.
        held[s].B = {nt - d - 1, d + 1, 0, nullptr, nullptr, d + 1, 0, d + 1};
    }
    // A tensor product's shape: runs of 3 values, 5 apart, on 4 x 5 functions.
    held[2].first.resize(n);
    held[2].v.resize((size_t)n * 6);
    for (int i = 0; i < n; ++i) {
        // The start is at most 2 * 5 + 2 = 12, so the second run ends at column 12 + 5 + 2 = 19,
        // the last of the 20.
        held[2].first[i] = i % 13 == 2 ? -1 : (int)(unif(rng) * 3) * 5 + (int)(unif(rng) * 3);
        for (int a = 0; a < 6; ++a) held[2].v[(size_t)i * 6 + a] = unif(rng) - 0.3;
    }
    held[2].B = {20, 6, 0, nullptr, nullptr, 3, 5, 6};
    held[3].first.resize(n);
    held[3].v = {1.0};
    for (int i = 0; i < n; ++i) held[3].first[i] = i % 11 == 4 ? INT32_MIN : 1 + (int)(unif(rng) * 9);
    // The origin is 1 for the 1-based codes, and the row step of 0 makes every row read the same
    // single 1.0. INT32_MIN lies below the origin, so a row with NA has no indicator set.
    held[3].B = {9, 1, 1, nullptr, nullptr, 1, 0, 0};
    std::vector<double> x1(n), x2(n), y(n), w(n), ones(n, 1.0);
    for (int i = 0; i < n; ++i) {
        x1[i] = unif(rng) - 0.5;
        x2[i] = 3.0 * unif(rng);
        y[i] = unif(rng) - 0.5;
        w[i] = i % 7 == 0 ? 0.0 : unif(rng);
    }
    // All four, and the cubic spline twice (rows of 4 values each, summed
    // a pair of bases at a time).
    for (const std::vector<int> &set : {std::vector<int>{0, 1, 2, 3}, std::vector<int>{0, 0}}) {
        std::vector<vrelko::BasisRows> B;
        std::vector<std::vector<double>> dense;
        for (int s : set) {
            Held &h = held[s];
            // B only points at the vectors in held, which are not resized from here on, so the
            // copies pushed below stay valid.
            h.B.first = h.first.data();
            h.B.v = h.v.data();
            B.push_back(h.B);
            std::vector<double> d((size_t)n * h.B.k, 0.0);
            for (int i = 0; i < n; ++i)
                if (h.first[i] >= h.B.origin)
                    for (int a = 0; a < h.B.width; ++a)
                        d[(size_t)(h.first[i] - h.B.origin + vrelko::basis_column(h.B, a)) * n + i] =
                            vrelko::basis_row(h.B, i)[a];
            dense.push_back(d);
        }
        std::vector<const double *> cols = {x1.data(), x2.data()}, tail = {ones.data(), y.data()}, all = cols;
        for (size_t s = 0; s < B.size(); ++s)
            for (int j = 0; j < B[s].k; ++j) all.push_back(dense[s].data() + (size_t)j * n);
        // The order has to be that of basis_cross: dense columns, then each basis in turn, then
        // the tail. With all four bases K is 2 + 10 + 12 + 20 + 9 + 2 = 55.
        all.insert(all.end(), tail.begin(), tail.end());
        const int K = (int)all.size();
        std::vector<double> G((size_t)K * K), ref((size_t)K * K);
        std::vector<double> scratch(vrelko::basis_cross_scratch_size(4, B.data(), (int)B.size()));
        std::vector<double> cs(vrelko::cross_scratch_size(K, K));
        // The null pointer stands for no weights. The reference is computed with the same wt and
        // on the same path, so the two results can be compared exactly.
        for (const double *wt : {(const double *)w.data(), (const double *)nullptr})
            for (vrelko::Isa isa : supported_paths()) {
                ASSERT_TRUE(vrelko::basis_cross(isa, cols.data(), 2, B.data(), (int)B.size(), tail.data(), 2, wt,
                                                n, G.data(), scratch.data(), nullptr));
                ASSERT_TRUE(vrelko::cross_product(isa, all.data(), K, all.data(), K, wt, n, true, ref.data(),
                                                  cs.data(), nullptr));
                for (size_t e = 0; e < G.size(); ++e)
                    ASSERT_EQ(G[e], ref[e]) << path_name(isa) << (wt ? " weighted" : "") << " bases "
                                            << B.size() << " element " << e;
            }
    }
}

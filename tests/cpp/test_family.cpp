// The families' boosting: the library's logarithm against the C library's,
// and every family's path with the same bits on every path, at sizes from
// the exponential's lanes.
#include "test_util.h"
#include "sizes.h"

#include <cfloat>
#include <limits>

namespace {

// Distance in units in the last place between two finite doubles of one sign.
double ulps(double a, double b) {
    // Equal values return first, which covers two zeros: ilogb of zero is not a usable exponent
    // for the scaling below.
    if (a == b) return 0.0;
    // The unit is taken from the larger magnitude: with exponent e, neighbouring doubles lie
    // 2^(e-52) apart. For 1.0 and the double just below it, the difference is 2^-53 and the unit
    // 2^-52, so the distance reads 0.5.
    return std::fabs(a - b) / std::ldexp(1.0, std::ilogb(std::fmax(std::fabs(a), std::fabs(b))) - 52);
}

}  // namespace

TEST(Family, FixedLogarithmIsWithinAnUlpAndHandlesTheEnds) {
    std::mt19937_64 rng(61);
    std::uniform_real_distribution<double> mant(1.0, 2.0);
    double worst = 0.0;
    for (int i = 0; i < 200000; ++i) {
        // The exponent runs from -1074 to 1025, so the draws reach down into the subnormals and,
        // at 1024 and 1025, overflow to infinity. The check that follows drops those, since the
        // distance in ulps needs finite logarithms.
        const double x = std::ldexp(mant(rng), (int)(rng() % 2100) - 1074);
        if (!(x > 0.0) || !std::isfinite(x)) continue;
        worst = std::fmax(worst, ulps(vrelko::log_fixed(x), std::log(x)));
    }
    // Chosen points that random draws would hardly hit: exact powers of two, the two neighbours of
    // 1 where the logarithm is nearly zero and cancellation would show, the largest and smallest
    // normal numbers, and the smallest subnormal.
    for (double x : {1.0, 2.0, 0.5, 1.0 + DBL_EPSILON, 1.0 - DBL_EPSILON / 2, DBL_MAX, DBL_MIN, 4.9e-324,
                     std::exp(1.0), 1e-300, 1e300})
        worst = std::fmax(worst, ulps(vrelko::log_fixed(x), std::log(x)));
    // The bound is relative to std::log's result, not to the exact logarithm, so it also depends
    // on the C library in use.
    EXPECT_LE(worst, 1.0);
    EXPECT_EQ(vrelko::log_fixed(1.0), 0.0);
    // The ends are compared directly, because ulps is defined for finite values only. Both zeros
    // give minus infinity; a negative zero must not fall into the NaN case of the negative
    // numbers.
    EXPECT_EQ(vrelko::log_fixed(0.0), -HUGE_VAL);
    EXPECT_EQ(vrelko::log_fixed(-0.0), -HUGE_VAL);
    EXPECT_EQ(vrelko::log_fixed(HUGE_VAL), HUGE_VAL);
    EXPECT_TRUE(std::isnan(vrelko::log_fixed(-1.0)));
    EXPECT_TRUE(std::isnan(vrelko::log_fixed(-HUGE_VAL)));
    EXPECT_TRUE(std::isnan(vrelko::log_fixed(std::numeric_limits<double>::quiet_NaN())));
}

TEST(Family, EveryPathGivesTheBinomialRowsOfTheScalarFunctions) {
    // The kernel's loss and gradient are exp_fixed and log_fixed composed
    // as one row would be, lane by lane, on every path and at every length
    // around the lanes; f across the range, its ends and the specials.
    std::mt19937_64 rng(63);
    std::normal_distribution<double> z;
    // The last count is used as the array length n, and shorter runs take prefixes of the same
    // data. This relies on the list being ascending; a longer count elsewhere in it would read
    // past the end.
    const std::vector<int> counts = sizes_around([](const vrelko::PathWidths &w) { return w.lanes; }, {1, 1000});
    const int n = counts.back();
    std::vector<double> f(n), y(n);
    for (int i = 0; i < n; ++i) {
        // A normal draw scaled by 2^-12 to 2^11, so the sample holds both nearly flat and
        // saturated values of the logistic curve.
        f[i] = std::ldexp(z(rng), (int)(rng() % 24) - 12);
        y[i] = (double)(rng() % 2);
    }
    const double ends[] = {0.0, -0.0, 800.0, -800.0, 36.7, -36.7, 1e-300, HUGE_VAL, -HUGE_VAL, NAN, DBL_MAX, -DBL_MAX};
    // The twelve specials go to indices 0, 7, ..., 77. As 7 is odd, they fall on different lanes
    // of a power-of-two width: with 4 lanes the positions run 0, 3, 2, 1. The array must be longer
    // than 77.
    for (size_t i = 0; i < sizeof ends / sizeof ends[0]; ++i) f[i * 7] = ends[i];
    std::vector<double> l0(n), u0(n);
    for (int i = 0; i < n; ++i) {
        // This is exp(-|f|), which cannot overflow. NaN fails the comparison and is passed on
        // unchanged, so it propagates to both results.
        const double e = vrelko::exp_fixed(f[i] > 0.0 ? -f[i] : f[i]);
        // log(1 + exp(f)) - y * f, rewritten as max(f, 0) + log(1 + exp(-|f|)) - y * f so that
        // large f stays finite. For f = 800 and y = 1, e underflows to 0 and the loss is 800 + 0 -
        // 800 = 0. An infinite f with y = 0 gives NaN through 0 * infinity.
        l0[i] = ((f[i] > 0.0 ? f[i] : 0.0) + vrelko::log_fixed(1.0 + e)) - y[i] * f[i];
        // The response minus the probability, where the numerator is 1 for f >= 0 and e below, so
        // both branches use the same bounded e. At f = 0 and y = 1 this is 1 - 1/2 = 0.5.
        // Regrouping either formula could change the last bit, and the kernel is held to these
        // bits.
        u0[i] = y[i] - (f[i] >= 0.0 ? 1.0 : e) / (1.0 + e);
    }
    for (vrelko::Isa isa : supported_paths())
        for (int count : counts) {
            // The fill of 99 makes a row the kernel fails to write show up as a mismatch, for
            // instance in the tail after the last full vector.
            std::vector<double> l(count, 99.0), u(count, 99.0);
            using namespace vrelko;
            // The kernel takes the gradient's array before the loss's, the reverse of the order in
            // which they are checked below.
            VRELKO_DISPATCH(isa, binomial_rows(y.data(), f.data(), count, u.data(), l.data()));
            EXPECT_TRUE(same_array(l, std::vector<double>(l0.begin(), l0.begin() + count), true))
                << path_name(isa) << " count " << count;
            EXPECT_TRUE(same_array(u, std::vector<double>(u0.begin(), u0.begin() + count), true))
                << path_name(isa) << " count " << count;
        }
}

TEST(Family, EveryPathUpdatesADiagonalLearnerAsOneLevelAtATime) {
    // The levels path's update of a factor learner just taken: each level's
    // terms as the scalar steps form them, the four sums in ascending
    // levels, at lengths around the lanes and the kernel's blocks.
    std::mt19937_64 rng(64);
    std::normal_distribution<double> z;
    const std::vector<int> counts =
        sizes_around([](const vrelko::PathWidths &w) { return w.lanes; }, {1, 63, 64, 65, 130});
    const int k = counts.back();
    std::vector<double> lev(k), M(k), mine0(k);
    for (int a = 0; a < k; ++a) {
        // Levels are whole numbers from 1 to 9, and M is the reciprocal of the level plus 0.5, so
        // a level of 1 gives 2/3. No divisor can be zero.
        lev[a] = (double)(1 + rng() % 9);
        M[a] = 1.0 / (lev[a] + 0.5);
        mine0[a] = std::ldexp(z(rng), (int)(rng() % 20) - 10);
    }
    const double nu = 0.1;
    for (int count : counts) {
        // e0 starts as a copy because the loop overwrites it; mine0 must stay intact as the
        // starting point for each path and count.
        std::vector<double> coef0(count), e0(mine0.begin(), mine0.begin() + count);
        double s0[4] = {0.0, 0.0, 0.0, 0.0};
        for (int a = 0; a < count; ++a) {
            // With nu = 0.1, lev = 1, M = 2/3 and e = 3, ca is 0.2 and la is 0.2, leaving ea =
            // 2.8. The additions of 0.0 are not idle: they turn a negative zero into a positive
            // one, which a comparison of bits can see.
            const double ca = nu * (0.0 + M[a] * e0[a]), la = lev[a] * ca;
            coef0[a] = ca;
            // The first two sums need the value of e0 from before the update, the last two the one
            // after it, so the order of these statements matters. The sums grow level by level
            // because floating-point addition is not associative: a kernel that added lanes
            // separately could round differently.
            s0[0] = s0[0] + ca * e0[a];
            s0[1] = s0[1] + ca * (0.0 + la);
            const double ea = e0[a] - la, d = 0.0 + M[a] * ea;
            e0[a] = ea;
            s0[2] = s0[2] + ea * d;
            s0[3] = s0[3] + d * (0.0 + lev[a] * d);
        }
        for (vrelko::Isa isa : supported_paths()) {
            // Both arrays are rebuilt for each path, since the kernel changes e in place and a
            // second path would otherwise start from the first one's result.
            std::vector<double> coef(count, 9.0), e(mine0.begin(), mine0.begin() + count);
            double s[4] = {0.0, 0.0, 0.0, 0.0};
            using namespace vrelko;
            VRELKO_DISPATCH(isa, level_update(lev.data(), M.data(), nu, count, coef.data(), e.data(), s));
            EXPECT_TRUE(same_array(coef, coef0)) << path_name(isa) << " count " << count;
            EXPECT_TRUE(same_array(e, e0)) << path_name(isa) << " count " << count;
            EXPECT_TRUE(same_array(std::vector<double>(s, s + 4), std::vector<double>(s0, s0 + 4)))
                << path_name(isa) << " count " << count;
        }
    }
}

TEST(Family, EveryFamilyHasTheSameBitsOnEveryPath) {
    std::mt19937_64 rng(62);
    std::normal_distribution<double> z;
    const vrelko::FamilyKind kinds[] = {vrelko::kGaussian, vrelko::kBinomial, vrelko::kPoisson, vrelko::kGamma,
                                        vrelko::kHuber, vrelko::kQuantile, vrelko::kExpectile};
    for (int n : sizes_around([](const vrelko::PathWidths &w) { return w.lanes; }, {1, 2, 50})) {
        const int p = 3, k = 2, M = 25;
        std::vector<double> x((size_t)n * p), L((size_t)n * k), R((size_t)n * k), w(n), eta(n);
        for (double &v : x) v = z(rng);
        for (double &v : L) v = z(rng);
        // Dividing by n keeps a right factor's sums over the rows from growing with the number of
        // rows.
        for (double &v : R) v = z(rng) / n;
        for (int i = 0; i < n; ++i) {
            w[i] = 0.5 + (double)(rng() % 4) / 2.0;
            // x is stored column by column, so x[n + i] is row i of the second column. The third
            // column has no part in the signal.
            eta[i] = 0.4 * x[i] - 0.3 * x[n + i];
        }
        const double *cols[] = {x.data(), x.data() + n, x.data() + 2 * n};
        const double *left[] = {L.data()}, *right[] = {R.data()};
        const int width[] = {k};
        // The candidates are the three plain columns and one factor learner of width 2. The struct
        // is given pointers into the vectors above, which must outlive the calls.
        const vrelko::Learners lr = {n, p, 1, cols, left, right, width, w.data(), 0, nullptr, nullptr, nullptr};
        for (vrelko::FamilyKind kind : kinds) {
            std::vector<double> y(n);
            for (int i = 0; i < n; ++i) {
                const double mu = std::exp(eta[i]);
                // Each response stays in its family's range: 0 or 1 for the binomial, a whole
                // number of at least 0 for the Poisson, and strictly positive for the gamma
                // through the 0.2. The others take the signal plus noise.
                y[i] = kind == vrelko::kBinomial ? (double)(z(rng) < eta[i])
                       : kind == vrelko::kPoisson ? std::floor(mu * (1.0 + std::fabs(z(rng))))
                       : kind == vrelko::kGamma ? mu * (0.2 + std::fabs(z(rng)))
                                                : eta[i] + z(rng);
            }
            // The Huber family gets delta 0.8 at odd n and -1 at even n, so the sweep over sizes
            // runs both settings. The other families are handed -1.
            const vrelko::Family fam = {kind, 0.7, kind == vrelko::kHuber && n % 2 ? 0.8 : -1.0};
            std::vector<double> f0(n, 0.1);
            std::vector<int> path0;
            std::vector<double> inc0, risk0, fit0;
            for (vrelko::Isa isa : supported_paths()) {
                // Outputs are sized for M steps: k = 2 increments a step, and one risk more than
                // there are steps.
                std::vector<double> scratch(vrelko::boost_family_scratch_size(lr)), inc(M * k), risk(M + 1), f(n);
                std::vector<int> path(M);
                int at = -1;
                // A failing status ends the test at once, since comparing the outputs of an
                // incomplete run would say nothing.
                ASSERT_EQ(vrelko::boost_family(isa, lr, fam, y.data(), f0.data(), 0.1, M, scratch.data(), path.data(),
                                               inc.data(), risk.data(), f.data(), &at, nullptr), 0)
                    << path_name(isa) << " family " << kind << " n " << n;
                // The portable path supplies the reference, so it must come first in
                // supported_paths; a path run before it would be compared with empty vectors.
                if (isa == vrelko::kPortable) {
                    path0 = path;
                    inc0 = inc;
                    risk0 = risk;
                    fit0 = f;
                }
                EXPECT_EQ(path, path0) << path_name(isa) << " family " << kind << " n " << n;
                EXPECT_TRUE(same_array(inc, inc0)) << path_name(isa) << " family " << kind << " n " << n;
                EXPECT_TRUE(same_array(risk, risk0)) << path_name(isa) << " family " << kind << " n " << n;
                EXPECT_TRUE(same_array(f, fit0)) << path_name(isa) << " family " << kind << " n " << n;
            }
        }
    }
}

TEST(Family, OnePassHasTheBitsOfItsParts) {
    // A step's pass: the linear step added, the loss, gradient and risk,
    // the weighted gradient and the first columns' sums, as add_fit,
    // family_eval and a plain loop give them one after the other; with
    // and without weights and a step, at every tail of rows and of
    // columns and of the pass's stretches of rows, a gradient that is not
    // finite flagged, and the binomial's risk left to a second pass.
    using namespace vrelko;
    std::mt19937_64 rng(64);
    std::normal_distribution<double> z;
    const FamilyKind kinds[] = {kGaussian, kBinomial, kPoisson, kGamma, kHuber, kQuantile, kExpectile};
    std::vector<int> rows = path_constants([](const PathWidths &w) { return w.lanes; });
    rows.push_back(kPassRows);
    for (int n : sweep(rows, {1, 37}))
        for (FamilyKind kind : kinds)
            for (int variant = 0; variant < 4; ++variant) {
                // The two low bits of the variant choose the case: 0 is plain, 1 weighted, 2
                // stepped, 3 both.
                const bool weighted = variant & 1, stepped = variant & 2;
                const int p = kDotCols;
                std::vector<double> x((size_t)n * p), y(n), f(n), w(n);
                for (double &v : x) v = z(rng);
                for (int i = 0; i < n; ++i) {
                    f[i] = 0.5 * z(rng);
                    w[i] = 0.25 * (double)(1 + rng() % 4);
                    y[i] = kind == kBinomial ? (double)(rng() % 2)
                           : kind == kPoisson ? (double)(rng() % 5)
                           : kind == kGamma ? 0.1 + std::fabs(z(rng)) : z(rng);
                }
                // The overflow must survive the step, and does: 0.125 times a normal draw cannot
                // bring 800 back into exp's range. It sits in the last row, where a tail loop
                // could miss it.
                if (n > 2 && kind == kPoisson && variant == 3) f[n - 1] = 800.0;  // exp overflows: u = -inf
                std::vector<const double *> cols(p);
                for (int j = 0; j < p; ++j) cols[j] = x.data() + (size_t)j * n;
                const Family fam = {kind, 0.3, 0.7};
                const double s = stepped ? 0.125 : 0.0;
                // A null pointer stands for no step or no weights. The step uses the fourth
                // column, so kDotCols must be at least 4.
                const double *xb = stepped ? cols[3] : nullptr, *wp = weighted ? w.data() : nullptr;
                // The parts.
                std::vector<double> f0 = f, u0(n), v0(n), scratch(2 * n);
                if (xb)
                    for (int i = 0; i < n; ++i) f0[i] = f0[i] + s * xb[i];
                for (Isa isa : supported_paths()) {
                    // The reference is worked out anew on each path, so the pass is compared with
                    // the separate parts on the same path, not with another path's results.
                    const double risk0 = family_eval(isa, fam, y.data(), f0.data(), wp, n, u0.data(), scratch.data());
                    for (int i = 0; i < n; ++i) v0[i] = weighted ? w[i] * u0[i] : u0[i];
                    for (int m : sweep(path_constants([](const PathWidths &pw) { return pw.lanes; }),
                                       {0, kDotCols - 1, kDotCols})) {
                        // Only kDotCols columns exist, so larger counts from the sweep would read
                        // beyond cols.
                        if (m > kDotCols) continue;
                        std::vector<double> c0(m);
                        for (int j = 0; j < m; ++j) {
                            double t = 0.0;
                            // One column at a time in ascending rows, starting from zero: this
                            // order fixes the rounding that the pass must reproduce.
                            for (int i = 0; i < n; ++i) t = t + cols[j][i] * v0[i];
                            c0[j] = t;
                        }
                        const std::string at = std::string(path_name(isa)) + " family " + std::to_string(kind) +
                                               " n " + std::to_string(n) + " variant " + std::to_string(variant) +
                                               " columns " + std::to_string(m);
                        // The whole pass, then (binomial) the pass that
                        // leaves its risk to a second one over the columns.
                        for (bool deferred : {false, true}) {
                            if (deferred && kind != kBinomial) continue;
                            // f1 starts from f, before the step, because the pass adds the step
                            // itself. c1 has one slot too many; its 99 must survive, which shows
                            // that the pass writes m sums and no more.
                            std::vector<double> f1 = f, u1(n, 99.0), v1(n, 99.0), c1(m + 1, 99.0), e1(n, 99.0);
                            bool finite = false;
                            FamilyPass a = {kind, fam.tau, fam.delta, y.data(), f1.data(), xb, s, wp, n, u1.data(),
                                            v1.data(), cols.data(), m, c1.data(), &finite,
                                            deferred ? e1.data() : nullptr};
                            double risk1 = VRELKO_DISPATCH(isa, family_pass(a));
                            if (deferred) {
                                EXPECT_EQ(risk1, 0.0) << at;
                                std::vector<double> c2(m + 1, 99.0);
                                // The second pass writes its sums to a separate array, so they are
                                // checked on their own and c1 still holds those of the first pass.
                                a.c = c2.data();
                                risk1 = VRELKO_DISPATCH(isa, binomial_risk_pass(a));
                                EXPECT_EQ(c2[m], 99.0) << at;
                                c2.pop_back();
                                EXPECT_TRUE(same_array(c2, c0, true)) << at << " (the risk's pass)";
                            }
                            EXPECT_TRUE(same_bits(risk1, risk0, true)) << at;
                            EXPECT_TRUE(same_array(f1, f0, true)) << at;
                            EXPECT_TRUE(same_array(u1, u0, true)) << at;
                            // Without weights v0 is only a copy of u0, and v1 is not compared.
                            if (weighted) {
                                EXPECT_TRUE(same_array(v1, v0, true)) << at;
                            }
                            EXPECT_EQ(c1[m], 99.0) << at;
                            c1.pop_back();
                            EXPECT_TRUE(same_array(c1, c0, true)) << at;
                            // The flag answers for the unweighted gradient: one infinite entry, as
                            // in the Poisson case above, must make it false.
                            EXPECT_EQ(finite, all_finite(u0.data(), n)) << at;
                        }
                    }
                }
            }
}

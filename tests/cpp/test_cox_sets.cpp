// Cox risk sets built once: the fixed exponential, the gradient and risk-set
// sums on the structure against the definitions, and Cox boosting against a
// plain loop over the same gradient.
#include "fp_contract_off.h"

#include "family.h"
#include "test_util.h"
#include "sizes.h"

#include <cfloat>

namespace {

// One data set: times, entry times (or none), events, strata, weights.
struct CoxCase {
    int n, ns;
    std::vector<double> stop, start, w;
    std::vector<int> status, strata;
    bool counting;
};

CoxCase make_case(int n, int ns, bool counting, bool ties, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    CoxCase c = {n, ns, {}, {}, {}, {}, {}, counting};
    for (int k = 0; k < n; ++k) {
        const double entry = counting ? std::floor(u(rng) * 8.0) : 0.0;
        const double len = ties ? 1.0 + std::floor(u(rng) * 6.0) : 0.01 + u(rng) * 6.0;
        c.start.push_back(entry);
        c.stop.push_back(entry + len);
        c.status.push_back(u(rng) < 0.6);
        c.strata.push_back((int)(u(rng) * ns));
        c.w.push_back(0.5 * std::floor(u(rng) * 5.0));
    }
    return c;
}

// The structure's arrays, owned.
struct Built {
    std::vector<int> order, gfirst, sfirst, status, entry, genter, before, gslot, gdest, sslot, sdest, gcode, gbefore;
    std::vector<double> w;
    vrelko::RiskSets rs;
};

void build(const CoxCase &c, bool efron, bool weighted, Built &b, double tol = 0.0) {
    const int n = c.n;
    for (auto *v : {&b.order, &b.status, &b.entry, &b.before, &b.gslot, &b.gdest, &b.sslot, &b.sdest, &b.gcode, &b.gbefore})
        v->assign(n, 0);
    b.gfirst.assign(n + 1, 0);
    b.genter.assign(n + 1, 0);
    b.sfirst.assign(c.ns + 1, 0);
    b.w.assign(n, 0.0);
    const vrelko::CoxData d = {n, c.stop.data(), c.counting ? c.start.data() : nullptr, c.status.data(),
                               c.ns > 1 ? c.strata.data() : nullptr, c.ns, weighted ? c.w.data() : nullptr,
                               tol};
    // Observation order through the groups' codes, as the glue builds them.
    const bool coded = !weighted;
    const vrelko::RiskArrays a = {b.order.data(), b.gfirst.data(), b.sfirst.data(), b.status.data(),
                                  b.entry.data(), b.genter.data(), b.before.data(), b.gslot.data(),
                                  b.gdest.data(), b.sslot.data(), b.sdest.data(), b.w.data()};
    std::vector<double> scratch(vrelko::build_scratch_size(n, c.ns));
    const int G = vrelko::risk_sets_build(d, a, scratch.data());
    if (coded)
        vrelko::risk_sets_codes(b.order.data(), b.gfirst.data(), b.status.data(),
                                c.counting ? b.before.data() : nullptr, G, n, b.gcode.data(), b.gbefore.data());
    b.rs = {n, G, c.ns, b.order.data(), b.gfirst.data(), b.sfirst.data(), b.status.data(),
            weighted ? b.w.data() : nullptr, c.counting ? b.entry.data() : nullptr,
            c.counting ? b.genter.data() : nullptr, c.counting ? b.before.data() : nullptr,
            b.gslot.data(), b.gdest.data(), b.sslot.data(), b.sdest.data(), coded ? b.gcode.data() : nullptr,
            coded && c.counting ? b.gbefore.data() : nullptr, efron};
}

// The definitions, pair by pair: the risk set of time t in stratum s holds
// the stratum's k with stop >= t and start < t.
struct Reference {
    const CoxCase &c;
    bool efron, weighted;
    double wt(int k) const { return weighted ? c.w[k] : 1.0; }
    bool at_risk(int k, int s, double t) const {
        return c.strata[k] == s && c.stop[k] >= t && (!c.counting || c.start[k] < t);
    }
    // Every sum at the scale of its risk set's largest eta of positive
    // weight (0 where there is none), so eta of any spread stays in range.
    std::vector<double> gradient(const std::vector<double> &eta) const {
        const int n = c.n;
        std::vector<double> out(n);
        for (int k = 0; k < n; ++k) {
            double H = 0.0;  // the sum of exp(eta[k] - M) times each time's quotient
            // Every distinct event time of k's stratum at which k is at risk.
            const int s = c.strata[k];
            std::vector<double> times;
            for (int l = 0; l < n; ++l)
                if (c.status[l] && c.strata[l] == s && at_risk(k, s, c.stop[l])) times.push_back(c.stop[l]);
            std::sort(times.begin(), times.end());
            times.erase(std::unique(times.begin(), times.end()), times.end());
            for (double t : times) {
                double M = -HUGE_VAL;
                for (int m = 0; m < n; ++m)
                    if (at_risk(m, s, t) && wt(m) > 0.0) M = std::max(M, eta[m]);
                if (M == -HUGE_VAL) M = 0.0;
                double S = 0.0, Sd = 0.0, wd = 0.0, q = 0.0;
                int d = 0;
                for (int m = 0; m < n; ++m) {
                    if (!at_risk(m, s, t)) continue;
                    S += wt(m) * std::exp(eta[m] - M);
                    if (c.status[m] && c.stop[m] == t) {
                        ++d;
                        wd += wt(m);
                        Sd += wt(m) * std::exp(eta[m] - M);
                    }
                }
                const bool dies = c.status[k] && c.stop[k] == t;
                if (!efron || d == 1) {
                    q = wd / (S == 0.0 ? 1.0 : S);
                } else {
                    for (int j = 0; j < d; ++j) {
                        const double f = (double)j / d, den = S - f * Sd;
                        q += (dies ? 1.0 - f : 1.0) * (wd / d) / (den == 0.0 ? 1.0 : den);
                    }
                }
                H += std::exp(eta[k] - M) * q;
            }
            out[k] = c.status[k] - H;
        }
        return out;
    }
};

double max_rel(const std::vector<double> &a, const std::vector<double> &b) {
    double d = 0.0, m = 1.0;
    for (size_t i = 0; i < a.size(); ++i) {
        d = std::max(d, std::fabs(a[i] - b[i]));
        m = std::max(m, std::fabs(b[i]));
    }
    return d / m;
}

}  // namespace

TEST(CoxSets, FixedExponentialIsWithinAnUlpAndHandlesTheEnds) {
    EXPECT_TRUE(same_bits(vrelko::exp_fixed(0.0), 1.0));
    EXPECT_TRUE(same_bits(vrelko::exp_fixed(-0.0), 1.0));
    EXPECT_TRUE(same_bits(vrelko::exp_fixed(710.0), HUGE_VAL));
    EXPECT_TRUE(same_bits(vrelko::exp_fixed(HUGE_VAL), HUGE_VAL));
    EXPECT_TRUE(same_bits(vrelko::exp_fixed(-HUGE_VAL), 0.0));
    EXPECT_TRUE(same_bits(vrelko::exp_fixed(-746.0), 0.0));
    EXPECT_TRUE(std::isnan(vrelko::exp_fixed(NAN)));
    EXPECT_TRUE(std::isfinite(vrelko::exp_fixed(709.78)));
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(-745.0, 709.7);
    for (int i = 0; i < 200000; ++i) {
        const double x = i % 2 ? u(rng) : u(rng) / 1000.0;
        const double got = vrelko::exp_fixed(x), want = std::exp(x);
        if (want < DBL_MIN) {
            EXPECT_LE(std::fabs(got - want), 2 * 4.9406564584124654e-324) << x;
        } else {
            EXPECT_LE(std::fabs(got - want), std::nextafter(want, HUGE_VAL) - want) << x;
        }
    }
}

TEST(CoxSets, EveryPathGivesTheExponentialsAndLogsOfTheScalarOnes) {
    // Lengths from the sweep of the lanes and of the strata the risk sets
    // take them in (the tails), values across the range, its ends and the
    // special values.
    std::mt19937_64 rng(8);
    std::uniform_real_distribution<double> u(-760.0, 720.0);
    const std::vector<int> counts = strata_sizes();
    std::vector<double> x(counts.back()), y(counts.back());
    for (size_t i = 0; i < x.size(); ++i) x[i] = i % 3 ? u(rng) : u(rng) / 512.0;
    // The logs' arguments: positive values from 2^-1074 to DBL_MAX, some
    // within 2^-20 of 1 (the polynomial's short form).
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = i % 5 ? std::ldexp(1.0 + std::fabs(u(rng)) / 1000.0, (int)(u(rng) * 1.4)) : 1.0 + u(rng) * 0x1p-30;
    const double ends[] = {0.0, -0.0, NAN, HUGE_VAL, -HUGE_VAL, 709.782712893383973096, 709.7827128933841,
                           -745.13321910194110842, -745.1332191019412, -708.4, -744.9, 1e-300, -1e-300,
                           0.5 * 0.6931471805599453, 1.5 * 0.6931471805599453, DBL_MAX, -DBL_MAX,
                           700.0, -700.0, std::nextafter(700.0, 800.0), std::nextafter(-700.0, -800.0)};
    const double log_ends[] = {0.0, -0.0, -1.0, NAN, HUGE_VAL, -HUGE_VAL, 1.0, 4.9406564584124654e-324,
                               2.2250738585072014e-308, 2.225073858507201e-308, DBL_MAX,
                               std::nextafter(1.0, 2.0), std::nextafter(1.0, 0.0), 0.7071067811865476, 1.4142135623730951};
    for (size_t i = 0; i < sizeof ends / sizeof ends[0]; ++i) x[i * 7] = ends[i];
    for (size_t i = 0; i < sizeof log_ends / sizeof log_ends[0]; ++i) y[i * 7] = log_ends[i];
    for (bool log : {false, true}) {
        const std::vector<double> &in = log ? y : x;
        std::vector<double> want(in.size());
        for (size_t i = 0; i < in.size(); ++i) want[i] = log ? vrelko::log_fixed(in[i]) : vrelko::exp_fixed(in[i]);
        for (vrelko::Isa isa : supported_paths()) {
            for (int count : counts) {
                std::vector<double> got(count), w(want.begin(), want.begin() + count);
                using namespace vrelko;
                if (log) {
                    VRELKO_DISPATCH(isa, log_block(in.data(), got.data(), count));
                } else {
                    VRELKO_DISPATCH(isa, exp_block(in.data(), got.data(), count));
                }
                EXPECT_TRUE(same_array(got, w)) << (log ? "log " : "exp ") << path_name(isa) << " count " << count;
            }
        }
    }
}

TEST(CoxSets, EveryPathFormsEfronsTermsOfGroupsSideBySideAsEachOnItsOwn) {
    // Groups of tied deaths on lanes of their own as far as the fewest
    // deaths: each group's sums the bits of its own terms in ascending
    // deaths, for every count of groups up to the batch, a risk-set sum
    // that cancels to 0 (taken as 1) among them.
    std::mt19937_64 rng(9);
    std::uniform_real_distribution<double> u(0.1, 3.0);
    for (vrelko::Isa isa : supported_paths())
        for (int count = 1; count <= vrelko::kEfronBatch; ++count) {
            double S[vrelko::kEfronBatch], Sd[vrelko::kEfronBatch], wbar[vrelko::kEfronBatch], d[vrelko::kEfronBatch];
            int jmin = 1 << 30;
            for (int i = 0; i < count; ++i) {
                // Group 2: 6 deaths at S = Sd / 2, whose fourth (j / d = 1 / 2)
                // sees a sum of 0.
                const int deaths = i == 2 ? 6 : 5 + (int)(rng() % 90);
                d[i] = deaths;
                Sd[i] = u(rng) * deaths;
                S[i] = i == 2 ? 0.5 * Sd[i] : Sd[i] + u(rng) * 50.0;
                wbar[i] = u(rng);
                jmin = deaths < jmin ? deaths : jmin;
            }
            double hz[vrelko::kEfronBatch], ez[vrelko::kEfronBatch];
            for (int i = 0; i < count; ++i) hz[i] = ez[i] = 0.0;
            using namespace vrelko;
            VRELKO_DISPATCH(isa, efron_lanes(S, Sd, wbar, d, count, jmin, hz, ez));
            for (int i = 0; i < count; ++i) {
                double h = 0.0, e = 0.0, den[128];
                VRELKO_DISPATCH(kPortable, efron_terms(S[i], Sd[i], wbar[i], (int)d[i], 0, jmin, den, &h, &e));
                EXPECT_TRUE(same_array({hz[i]}, {h})) << path_name(isa) << " count " << count << " group " << i;
                EXPECT_TRUE(same_array({ez[i]}, {e})) << path_name(isa) << " count " << count << " group " << i;
            }
        }
}

TEST(CoxSets, GradientAndSumsFollowTheDefinitions) {
    // Sizes around the 2^11 places of a bucket; ties and distinct times;
    // strata; entry times; weights with zeros; Breslow and Efron.
    const int bucket = 1 << vrelko::kBucketShift;  // positions per bucket of the moves
    for (int n : {1, 2, 9, 300, bucket, bucket + 1}) {
        for (int variant = 0; variant < 8; ++variant) {
            const bool counting = variant & 1, ties = variant & 2, efron = variant & 4;
            if (n > 300 && variant != 7) continue;  // the reference is slow: one variant past a bucket
            const int ns = n > 2 ? 3 : 1;
            const CoxCase c = make_case(n, ns, counting, ties, 100 + n + variant);
            for (bool weighted : {false, true}) {
                Built b;
                build(c, efron, weighted, b);
                std::mt19937 rng(n);
                std::normal_distribution<double> z(0.0, 0.5);
                std::vector<double> eta(n), got(n), scratch(vrelko::sets_scratch_size(b.rs));
                for (double &v : eta) v = z(rng);
                // A row far above the rest: the shifted sums, and the scaled
                // ones where eta spans more than the exponent range.
                if (n > 2 && variant % 3 == 1) eta[n / 2] = 720.0;
                if (n > 2 && variant % 3 == 2) eta[n / 3] = 1500.0;
                const vrelko::SetsScratch ss = vrelko::sets_scratch(b.rs, scratch.data());
                vrelko::sets_gradient(vrelko::kPortable, b.rs, eta.data(), got.data(), nullptr, ss);
                CoxCase cs = c;
                if (ns == 1) cs.strata.assign(n, 0);
                const Reference ref = {cs, efron, weighted};  // strata 0 .. ns - 1
                EXPECT_LT(max_rel(got, ref.gradient(eta)), 1e-12)
                    << "n " << n << " variant " << variant << " weighted " << weighted;
                std::vector<double> v(n), sums(n), want(n, 0.0);
                for (int k = 0; k < n; ++k) v[k] = eta[k] * 3.0;
                vrelko::sets_risk(b.rs, v.data(), sums.data(), ss);
                for (int k = 0; k < n; ++k)
                    for (int m = 0; m < n; ++m)
                        if (ref.at_risk(m, cs.strata[k], c.stop[k])) want[k] += v[m];
                EXPECT_LT(max_rel(sums, want), 1e-12) << "n " << n << " variant " << variant;
            }
        }
    }
}

TEST(CoxSets, EveryPathGivesThePortableBitsAtEveryStratumSize) {
    // Strata from the sweep of the lanes and the build's bucket; ties and
    // distinct times, entry times, weights, Breslow and Efron; eta with a
    // few rows far above the rest in some strata (shifted and scaled sums).
    for (int n : strata_sizes()) {
        for (int variant = 0; variant < 8; ++variant) {
            const bool counting = variant & 1, ties = variant & 2, efron = variant & 4;
            const CoxCase c = make_case(n, 1, counting, ties, 500 + n + variant);
            Built b;
            build(c, efron, variant % 3 != 0, b);
            std::mt19937 rng(n + variant);
            std::normal_distribution<double> z(0.0, 0.7);
            std::vector<double> eta(n);
            for (double &v : eta) v = z(rng);
            // With and without entry times and weights, Breslow and Efron.
            if (variant % 3 == 1) eta[n / 2] = 720.0;   // shifted
            if (variant % 3 == 2) eta[n / 3] = 1500.0;  // wider than the exponent range
            std::vector<double> g0, scratch(vrelko::sets_scratch_size(b.rs));
            double ll0 = 0.0;
            for (vrelko::Isa isa : supported_paths()) {
                std::vector<double> g(n, 99.0);
                double ll = 99.0;
                vrelko::sets_gradient(isa, b.rs, eta.data(), g.data(), &ll,
                                      vrelko::sets_scratch(b.rs, scratch.data()));
                if (isa == vrelko::kPortable) {
                    g0 = g;
                    ll0 = ll;
                }
                EXPECT_TRUE(same_array(g, g0)) << path_name(isa) << " n " << n << " variant " << variant;
                EXPECT_TRUE(same_array({ll}, {ll0})) << path_name(isa) << " n " << n << " variant " << variant;
                // The gradient alone (Efron's tied groups then wait in batches):
                // the same bits.
                std::vector<double> g1(n, 99.0);
                vrelko::sets_gradient(isa, b.rs, eta.data(), g1.data(), nullptr,
                                      vrelko::sets_scratch(b.rs, scratch.data()));
                EXPECT_TRUE(same_array(g1, g0)) << path_name(isa) << " alone, n " << n << " variant " << variant;
            }
        }
    }
}

TEST(CoxSets, TimefixOnTheSortedKeysTiesAsOnTheTimes) {
    // Times with runs of near ties (relative 1e-10 apart, and below the
    // tolerance in absolute terms near 0), strata, right-censored.
    CoxCase c = make_case(500, 3, false, true, 11);
    for (int k = 0; k < c.n; ++k) {
        if (k % 3 == 1) c.stop[k] *= 1.0 + 1e-10 * (k % 5);
        if (k % 50 == 0) c.stop[k] = 1e-9 * (k % 7);
    }
    const double tol = 1.4901161193847656e-08;
    std::vector<double> fixed(c.n), scratch(vrelko::timefix_scratch_size(c.n, false));
    ASSERT_TRUE(vrelko::timefix(c.stop.data(), nullptr, c.n, tol, fixed.data(), nullptr, scratch.data()));
    CoxCase f = c;
    f.stop = fixed;
    for (bool efron : {false, true}) {
        Built a, b;
        build(c, efron, true, a, tol);
        build(f, efron, true, b);
        ASSERT_EQ(a.rs.G, b.rs.G);
        EXPECT_EQ(std::vector<int>(a.gfirst.begin(), a.gfirst.begin() + a.rs.G + 1),
                  std::vector<int>(b.gfirst.begin(), b.gfirst.begin() + b.rs.G + 1));
        std::vector<double> eta(c.n), ga(c.n), gb(c.n), sa(vrelko::sets_scratch_size(a.rs)),
            sb(vrelko::sets_scratch_size(b.rs));
        for (int k = 0; k < c.n; ++k) eta[k] = 0.01 * (k % 13);
        vrelko::sets_gradient(vrelko::kPortable, a.rs, eta.data(), ga.data(), nullptr, vrelko::sets_scratch(a.rs, sa.data()));
        vrelko::sets_gradient(vrelko::kPortable, b.rs, eta.data(), gb.data(), nullptr, vrelko::sets_scratch(b.rs, sb.data()));
        EXPECT_LT(max_rel(ga, gb), 1e-13);
        Built none;
        build(c, efron, true, none);
        EXPECT_GT(none.rs.G, a.rs.G);  // the near ties were there to merge
    }
}

TEST(CoxSets, ShiftedWhereTheExponentialsOverflowAndNowhereElse) {
    const CoxCase c = make_case(300, 2, true, true, 5);
    for (bool efron : {false, true}) {
        Built b;
        build(c, efron, true, b);
        std::vector<double> eta(300), big(300), a(300), g(300), scratch(vrelko::sets_scratch_size(b.rs));
        for (int k = 0; k < 300; ++k) {
            eta[k] = (k % 7) * 0.1;
            big[k] = eta[k] + 5000.0;
        }
        double la, lg;
        const vrelko::SetsScratch ss = vrelko::sets_scratch(b.rs, scratch.data());
        vrelko::sets_gradient(vrelko::kPortable, b.rs, eta.data(), a.data(), &la, ss);
        vrelko::sets_gradient(vrelko::kPortable, b.rs, big.data(), g.data(), &lg, ss);
        EXPECT_LT(max_rel(g, a), 1e-12);
        for (double v : g) EXPECT_TRUE(std::isfinite(v));
    }
}

TEST(CoxSets, BoostingFollowsTheLoopOverTheGradient) {
    const int n = 400, p = 5, M = 60;
    const CoxCase c = make_case(n, 2, true, true, 9);
    Built b;
    build(c, true, true, b);
    std::mt19937 rng(3);
    std::normal_distribution<double> z(0.0, 1.0);
    std::vector<double> x((size_t)n * p);
    for (double &v : x) v = z(rng);
    std::vector<const double *> cols(p);
    for (int j = 0; j < p; ++j) cols[j] = x.data() + (size_t)j * n;
    std::vector<double> eta(n, 0.0), inc(M), risk(M + 1), xtx(p),
        scratch(vrelko::boost_cox_scratch_size(b.rs, p));
    std::vector<int> path(M);
    ASSERT_EQ(vrelko::boost_cox(vrelko::kPortable, b.rs, cols.data(), p, 0.1, M, eta.data(), path.data(),
                                inc.data(), risk.data(), xtx.data(), scratch.data(), nullptr),
              0);
    // The loop: weights by observation, the gradient, weighted least squares.
    std::vector<double> w(n), e2(n, 0.0), u(n), s2(vrelko::sets_scratch_size(b.rs));
    for (int k = 0; k < n; ++k) w[k] = c.w[k];
    for (int m = 0; m < M; ++m) {
        double ll;
        vrelko::sets_gradient(vrelko::kPortable, b.rs, e2.data(), u.data(), &ll,
                              vrelko::sets_scratch(b.rs, s2.data()));
        EXPECT_TRUE(same_bits(risk[m], -ll)) << m;
        int best = -1;
        double top = 0.0, bb = 0.0;
        for (int j = 0; j < p; ++j) {
            double cj = 0.0, xx = 0.0;
            for (int r = 0; r < n; ++r) {
                cj = cj + cols[j][r] * (u[r] * w[r]);
                xx = xx + cols[j][r] * (cols[j][r] * w[r]);
            }
            const double bj = cj / xx, crit = bj * bj * xx;
            if (best < 0 || crit > top) {
                best = j;
                top = crit;
                bb = bj;
            }
        }
        ASSERT_EQ(path[m], best) << m;
        EXPECT_TRUE(same_bits(inc[m], 0.1 * bb));
        for (int r = 0; r < n; ++r) e2[r] = e2[r] + (0.1 * bb) * cols[best][r];
    }
    EXPECT_TRUE(same_array(eta, e2));
    // Every path gives the same bits.
    for (vrelko::Isa isa : supported_paths()) {
        std::vector<double> eta2(n, 0.0), inc2(M), risk2(M + 1);
        std::vector<int> path2(M);
        vrelko::boost_cox(isa, b.rs, cols.data(), p, 0.1, M, eta2.data(), path2.data(), inc2.data(),
                          risk2.data(), xtx.data(), scratch.data(), nullptr);
        EXPECT_TRUE(same_array(eta2, eta)) << path_name(isa);
        EXPECT_TRUE(same_array(risk2, risk)) << path_name(isa);
    }
}

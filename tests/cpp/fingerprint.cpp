// Prints a checksum of the bits of a fixed set of results of every kernel of
// the core: the linear hat path and its step functions, the factored hat
// path, the cross product, L2 boosting, the smoother update,
// risk-set sums, the Cox gradient, Cox risk sets built once and boosting on
// them, group codes and sums, row cumulative sums
// and the diagonal sum.  Each kernel runs on two families of inputs:
//   - ordinary values, approximately normal with magnitudes from 2^-30 to
//     2^30, whose sums round, so that any change in the order of additions
//     or any fused multiply-add changes the bits;
//   - ties, NaN, R's NA, infinities, -0.0 and values at the ends of the
//     double range.
// The inputs come from integer arithmetic and exact IEEE operations only (no
// libm), so every target computes the same inputs; every path the CPU has
// must give the same checksum, and every target the same checksums as
// x86-64.  The paths are those the CPU reports, not those the dispatcher
// picks.  Exits 1 when two paths disagree.
#include "fp_contract_off.h"

#include "core_all.h"
#include "cpu_paths.h"
#include "blocks.h"
#include "sizes.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct Rng {
    uint64_t s;
    uint64_t next() {  // splitmix64
        uint64_t z = (s += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    double uniform() { return (double)(next() >> 11) * 0x1p-53; }  // [0, 1)
    double centred(double scale) { return (uniform() - 0.5) * scale; }
    int below(int k) { return (int)(next() % (uint64_t)k); }
    // Approximately standard normal (the sum of 12 uniforms, less 6), times
    // 2^e for e from -lo to hi: mixed magnitudes, so sums of them round.
    double normal(int lo = 30, int hi = 30) {
        double z = 0.0;
        for (int i = 0; i < 12; ++i) z = z + uniform();
        const int e = below(lo + hi + 1) - lo;
        return (z - 6.0) * pow2(e);
    }
    static double pow2(int e) {
        const uint64_t b = (uint64_t)(1023 + e) << 52;
        double d;
        std::memcpy(&d, &b, sizeof d);
        return d;
    }
};

double from_bits(uint64_t b) {
    double d;
    std::memcpy(&d, &b, sizeof d);
    return d;
}

const double kNaN = from_bits(0x7FF8000000000000ULL);
const double kNA = from_bits(0x7FF00000000007A2ULL);
const double kInf = from_bits(0x7FF0000000000000ULL);

// FNV-1a over the 64-bit patterns.  With exact false every NaN counts as
// one pattern: which of two NaNs survives where they meet is the compiler's
// choice of operand order.  The missing family, whose only NaN is R's NA,
// is hashed with its payloads.
struct Hash {
    bool exact = false;
    uint64_t h = 0xCBF29CE484222325ULL;
    void word(uint64_t w) {
        for (int i = 0; i < 8; ++i) {
            h ^= (w >> (8 * i)) & 0xFF;
            h *= 0x100000001B3ULL;
        }
    }
    void add(const std::vector<double> &v) {
        word(v.size());
        for (double d : v) {
            uint64_t b;
            std::memcpy(&b, &d, sizeof b);
            word(d != d && !exact ? 0x7FF8000000000000ULL : b);
        }
    }
};

// The input families: ordinary values; specials; ordinary values with R's NA
// (a signalling NaN with the payload 1954) as their only NaN, so that every
// NaN result must carry NA's payload (quieted) on every path.
enum Family { kOrdinary = 0, kSpecial = 1, kMissing = 2 };

void missing(std::vector<double> &x, Rng &rng) {
    for (size_t i = (size_t)rng.below(7); i < x.size(); i += 7 + (size_t)rng.below(13)) x[i] = kNA;
}

void sprinkle(std::vector<double> &x, Rng &rng) {
    const double specials[] = {kNA, kNaN, kInf, -kInf, -0.0, 1e308, -1e308, 4e-320, -1e-310};
    for (size_t i = (size_t)rng.below(5); i < x.size(); i += 5 + (size_t)rng.below(9))
        x[i] = specials[rng.below(9)];
}

std::vector<double> values(Rng &rng, size_t count, Family f, int lo = 30, int hi = 30) {
    std::vector<double> x(count);
    for (double &v : x) v = f != kSpecial ? rng.normal(lo, hi) : rng.centred(8.0);
    if (f == kSpecial) sprinkle(x, rng);
    if (f == kMissing) missing(x, rng);
    return x;
}

// Times with ties, and for the special family NaN, NA, -0.0 and infinities.
std::vector<double> times(Rng &rng, int n, Family f) {
    std::vector<double> t(n);
    for (double &x : t) x = (double)rng.below(40) / 4.0;
    if (f == kSpecial && n > 4) {
        t[1] = kNaN;
        t[2] = kNA;
        t[3] = -0.0;
        t[n - 1] = kInf;
        t[n - 2] = -kInf;
    }
    if (f == kMissing && n > 4) t[1] = t[n - 1] = kNA;
    return t;
}

// Distinct times in a shuffled order: every block of query times full but
// the last.
std::vector<double> distinct_times(Rng &rng, int n) {
    std::vector<double> t(n);
    for (int i = 0; i < n; ++i) t[i] = i * 0.25;
    for (int i = n - 1; i > 0; --i) std::swap(t[i], t[rng.below(i + 1)]);
    return t;
}

int lanes(const vrelko::PathWidths &w) { return w.lanes; }

uint64_t linear_hat(vrelko::Isa isa, Family f) {
    Rng rng = {1};
    Hash h;
    h.exact = f == kMissing;
    for (int n : sizes_around([](const vrelko::PathWidths &w) { return w.glv_block; },
                              sizes_around(lanes, {1, 100, 131, 257}))) {
        const int p = 4, M = 10;
        std::vector<double> X = values(rng, (size_t)n * p, f, 4, 4), V((size_t)n * p);
        for (double &v : V) v = (f != kSpecial ? rng.normal(4, 4) : rng.centred(2.0)) / n;
        if (f == kSpecial && n > 3) {
            X[2] = -0.0;
            V[n + 1] = kInf;
            X[3 * n] = kNA;
            V[3 * n + 1] = 1e-310;
        }
        std::vector<int> sel(M);
        for (int &s : sel) s = 1 + rng.below(p);
        std::vector<double> B((size_t)n * n), T(M), work(vrelko::glv_scratch_size(n));
        vrelko::glv_path(isa, X.data(), V.data(), sel.data(), M, n, B.data(), T.data(),
                         work.data(), nullptr);
        h.add(B);
        h.add(T);
    }
    return h.h;
}

// The step functions of the linear path: u = v^T (I - B), then B + x u^T.
uint64_t hat_steps(vrelko::Isa, Family f) {
    Rng rng = {6};
    Hash h;
    h.exact = f == kMissing;
    for (int n : {1, 2, 5, 33}) {
        std::vector<double> X = values(rng, (size_t)n * 2, f), V = values(rng, (size_t)n * 2, f);
        std::vector<double> B = values(rng, (size_t)n * n, f), u(n);
        C_dvecImat(V.data(), n, 1, B.data(), u.data());
        h.add(u);
        C_updateB(B.data(), n, X.data(), 1, u.data());
        h.add(B);
    }
    return h.h;
}

uint64_t smoother_update(vrelko::Isa isa, Family f) {
    Rng rng = {2};
    Hash h;
    h.exact = f == kMissing;
    for (int nn : sizes_around(lanes, {1, 64, 1001})) {
        std::vector<double> S = values(rng, nn, f), P = values(rng, nn, f), B = values(rng, nn, f);
        vrelko::gav_update(isa, S.data(), P.data(), B.data(), nn);
        h.add(B);
    }
    return h.h;
}

uint64_t risk(vrelko::Isa isa, Family f) {
    Rng rng = {3};
    Hash h;
    h.exact = f == kMissing;
    for (int n : sizes_around([](const vrelko::PathWidths &w) { return w.risk_block; }, {1, 2, 257})) {
        for (bool distinct : {false, true}) {
            std::vector<double> t = distinct ? distinct_times(rng, n) : times(rng, n, f),
                                v = values(rng, n, f), out(n);
            std::vector<double> scratch(vrelko::risk_scratch_size(n));
            vrelko::risk_sums(isa, t.data(), v.data(), n, out.data(), scratch.data(), nullptr);
            h.add(out);
        }
    }
    return h.h;
}

uint64_t cox(vrelko::Isa isa, Family f) {
    Rng rng = {4};
    Hash h;
    h.exact = f == kMissing;
    const int codes[] = {0, 1, 1, 1, 0, 2, 3, -1, -2};
    const double exps[] = {0.0, kInf, kNaN, 4e-320, 1e300, 2.5};
    for (int n : sizes_around([](const vrelko::PathWidths &w) { return w.grad_block; }, {1, 2, 100, 257})) {
        for (int variant = 0; variant < 4; ++variant) {
            // Variant 3: distinct times, each event its own group.
            std::vector<double> t = variant == 3 ? distinct_times(rng, n) : times(rng, n, f), e(n), w(n),
                                out(n);
            std::vector<int> ev(n);
            int ne = 0;
            for (int i = 0; i < n; ++i) {
                // Exponentials of predictors from -8 to 8, weights with zeros
                // among them; both of mixed magnitudes for the ordinary family.
                e[i] = f != kSpecial ? rng.uniform() * Rng::pow2(rng.below(24) - 12)
                                      : rng.uniform() * 3.0;
                w[i] = variant == 3 ? 0.5 + rng.uniform()
                       : f != kSpecial ? (rng.below(5) ? rng.uniform() * 4.0 : 0.0)
                                        : (double)rng.below(4) / 2.0;
                ev[i] = codes[rng.below(9)];
                ne += ev[i] & 1;
            }
            if (f == kSpecial && variant == 1)
                for (int i = 0; i < n; i += 3) e[i] = exps[rng.below(6)];
            if (f == kSpecial && variant == 2)
                for (int i = 0; i < n; i += 2) w[i] = i % 4 ? -1.5 : 0.0;
            if (f == kMissing) {
                missing(e, rng);
                if (variant == 2) missing(w, rng);
            }
            std::vector<double> scratch(vrelko::cox_scratch_size(n, ne));
            vrelko::cox_gradient(isa, n, ne, t.data(), ev.data(), e.data(), w.data(),
                                 scratch.data(), out.data(), nullptr);
            h.add(out);
        }
    }
    return h.h;
}

// Risk sets built once: Breslow and Efron, strata, entry times, weights, n
// across a bucket of the moves; the gradient, log partial likelihood (its
// logs are the platform's, so only the gradient, the sums and the fixed
// exponential enter), risk-set sums, Cox boosting.  The special family adds
// -0.0 and infinite times, eta near and past exp's range, and tiny weights.
uint64_t cox_sets(vrelko::Isa isa, Family f) {
    Rng rng = {17};
    Hash h;
    h.exact = f == kMissing;
    const int bucket = 1 << vrelko::kBucketShift;
    for (int n : {1, 2, 9, 64, 257, bucket - 1, bucket, bucket + 1, 2 * bucket + 1}) {
        for (int variant = 0; variant < 4; ++variant) {
            const bool counting = variant & 1, efron = variant & 2;
            const int ns = n > 8 ? 3 : 1;
            std::vector<double> stop(n), start(n), w(n), eta(n), out(n), sums(n);
            std::vector<int> status(n), strata(n);
            for (int k = 0; k < n; ++k) {
                start[k] = counting ? (double)rng.below(6) : 0.0;
                stop[k] = start[k] + 1.0 + (f != kSpecial ? rng.uniform() * 4.0 : (double)rng.below(5) / 2.0);
                status[k] = rng.below(5) < 3;
                strata[k] = rng.below(ns);
                w[k] = rng.below(5) ? rng.uniform() * 2.0 : 0.0;
                eta[k] = f != kSpecial ? rng.normal(2, 1) : rng.centred(40.0);
            }
            if (f == kMissing) missing(eta, rng);
            if (f == kSpecial && n > 4) {
                stop[0] = -0.0 + (counting ? 10.0 : 0.0);
                stop[1] = kInf;
                eta[2] = 750.0;
                eta[3] = -800.0;
                w[4] = 4e-320;
            }
            std::vector<int> order(n), gfirst(n + 1), sfirst(ns + 1), st(n), entry(n), genter(n + 1),
                before(n), gslot(n), gdest(n), sslot(n), sdest(n);
            std::vector<double> wp(n), bs(vrelko::build_scratch_size(n, ns));
            const vrelko::CoxData d = {n, stop.data(), counting ? start.data() : nullptr, status.data(),
                                       ns > 1 ? strata.data() : nullptr, ns, w.data(),
                                       counting ? 0.0 : 1.4901161193847656e-08};
            const vrelko::RiskArrays a = {order.data(), gfirst.data(), sfirst.data(), st.data(), entry.data(),
                                          genter.data(), before.data(), gslot.data(), gdest.data(),
                                          sslot.data(), sdest.data(), wp.data()};
            const int G = vrelko::risk_sets_build(d, a, bs.data());
            const vrelko::RiskSets rs = {n, G, ns, order.data(), gfirst.data(), sfirst.data(), st.data(),
                                         wp.data(), counting ? entry.data() : nullptr,
                                         counting ? genter.data() : nullptr,
                                         counting ? before.data() : nullptr, gslot.data(), gdest.data(),
                                         sslot.data(), sdest.data(), nullptr, nullptr, efron};
            std::vector<double> scratch(vrelko::sets_scratch_size(rs)), e(n);
            const vrelko::SetsScratch ss = vrelko::sets_scratch(rs, scratch.data());
            vrelko::sets_gradient(isa, rs, eta.data(), out.data(), nullptr, ss);
            h.add(out);
            {
                // Unweighted: the coded path in observation order.
                std::vector<int> gcode(n), gbefore(n);
                const vrelko::CoxData du = {n, stop.data(), d.start, status.data(), d.strata, ns, nullptr, d.tol};
                vrelko::RiskArrays au = a;
                au.w = nullptr;
                const int Gu = vrelko::risk_sets_build(du, au, bs.data());
                vrelko::risk_sets_codes(order.data(), gfirst.data(), st.data(), counting ? before.data() : nullptr, Gu,
                                        n, gcode.data(), gbefore.data());
                vrelko::RiskSets ru = rs;
                ru.G = Gu;
                ru.w = nullptr;
                ru.gcode = gcode.data();
                ru.gbefore = counting ? gbefore.data() : nullptr;
                std::vector<double> su(vrelko::sets_scratch_size(ru));
                double ll = 0.0;
                vrelko::sets_gradient(isa, ru, eta.data(), out.data(), &ll, vrelko::sets_scratch(ru, su.data()));
                h.add(out);
                h.add(std::vector<double>{ll});
            }
            vrelko::sets_risk(rs, eta.data(), sums.data(), ss);
            h.add(sums);
            for (int k = 0; k < n; ++k) e[k] = vrelko::exp_fixed(eta[k] / 8.0);
            h.add(e);
            const int p = 3, M = 20;
            std::vector<double> x = values(rng, (size_t)n * p, kOrdinary, 2, 2), e0(n, 0.0), inc(M),
                risk(M + 1), xtx(p), bscr(vrelko::boost_cox_scratch_size(rs, p));
            std::vector<const double *> cols(p);
            for (int j = 0; j < p; ++j) cols[j] = x.data() + (size_t)j * n;
            std::vector<int> path(M);
            const int status_b = vrelko::boost_cox(isa, rs, cols.data(), p, 0.3, M, e0.data(), path.data(),
                                                   inc.data(), risk.data(), xtx.data(), bscr.data(), nullptr);
            std::vector<double> codes = {(double)status_b};
            for (int m = 0; m < M; ++m) codes.push_back(path[m]);
            h.add(codes);
            h.add(inc);
            h.add(e0);
            h.add(risk);  // the log likelihoods: the library's logs
        }
    }
    return h.h;
}

// The factored hat path: stacks around the cross product's register blocks
// with rows around the tiles and chunks of the product with A, in
// base-learners of widths 1 to 3; then the recursion alone at every stack
// size up to past eight tiles of the widest path.
uint64_t factored_hat(vrelko::Isa isa, Family f) {
    Rng rng = {7};
    Hash h;
    h.exact = f == kMissing;
    for (int K : sizes_around([](const vrelko::PathWidths &w) { return w.cross_cols; })) {
        const int chunk = vrelko::combine_chunk_rows(K);
        for (int n : sizes_around([](const vrelko::PathWidths &w) { return w.tile_rows; }, {1, chunk + 1})) {
            const int p = K + 1, M = 25;
            std::vector<double> L = values(rng, (size_t)n * p, f, 4, 4), R = values(rng, (size_t)n * p, f, 4, 4);
            for (double &r : R) r = r / (8.0 * n);
            std::vector<int> lc(K), width;
            for (int i = 0; i < K; ++i) lc[i] = (i * 5 + 1) % p;
            for (int left = K; left > 0;) {
                const int draw = 1 + rng.below(3), w = draw < left ? draw : left;
                width.push_back(w);
                left -= w;
            }
            std::vector<int> steps(M);
            for (int &s : steps) s = rng.below((int)width.size());
            const vrelko::FactorStack fs = {L.data(), R.data(), lc.data(), lc.data(), n, K,
                                            width.data(), (int)width.size()};
            std::vector<double> T(M), right((size_t)n * K),
                scratch(vrelko::factor_scratch_size(fs));
            vrelko::factor_path(isa, fs, steps.data(), M, T.data(), right.data(),
                                scratch.data(), nullptr);
            h.add(T);
            h.add(right);
        }
    }
    for (int K : factored_ks()) {
        std::vector<double> G = values(rng, (size_t)K * K, f, 6, 0);
        for (double &g : G) g = g / K;
        std::vector<int> width;
        for (int left = K; left > 0;) {
            const int draw = 1 + rng.below(3), w = draw < left ? draw : left;
            width.push_back(w);
            left -= w;
        }
        const int nb = (int)width.size(), M = nb + 4;
        std::vector<int> steps(M);
        for (int m = 0; m < M; ++m) steps[m] = m < nb ? m : rng.below(nb);
        std::vector<double> T(M), A((size_t)K * K), scratch(vrelko::traces_scratch_size(K, 3, nb));
        vrelko::factor_traces(isa, G.data(), K, width.data(), nb, steps.data(), M, T.data(), A.data(),
                              scratch.data(), nullptr);
        h.add(T);
        h.add(A);
    }
    return h.h;
}

// The cross product, plain, weighted and symmetric, at and around the
// block widths of every path and across a chunk of rows.
uint64_t cross(vrelko::Isa isa, Family f) {
    Rng rng = {11};
    Hash h;
    h.exact = f == kMissing;
    for (int nA : cross_rows_sizes()) {
        for (int nB : sizes_around([](const vrelko::PathWidths &w) { return w.cross_cols; })) {
            for (int n : {1, 9, vrelko::cross_chunk_rows(nB) + 3}) {
                std::vector<double> a = values(rng, (size_t)n * nA, f, 10, 10),
                                    b = values(rng, (size_t)n * nB, f, 10, 10), w = values(rng, n, f, 4, 4);
                std::vector<const double *> A(nA), B(nB);
                for (int j = 0; j < nA; ++j) A[j] = a.data() + (size_t)j * n;
                for (int j = 0; j < nB; ++j) B[j] = b.data() + (size_t)j * n;
                std::vector<double> C((size_t)nA * nB), S((size_t)nA * nA),
                    scratch(vrelko::cross_scratch_size(nA, nB > nA ? nB : nA));
                vrelko::cross_product(isa, A.data(), nA, B.data(), nB, w.data(), n, false, C.data(),
                                      scratch.data(), nullptr);
                h.add(C);
                vrelko::cross_product(isa, A.data(), nA, A.data(), nA, nullptr, n, true, S.data(),
                                      scratch.data(), nullptr);
                h.add(S);
            }
        }
    }
    return h.h;
}

// L2 boosting, dense and lazy, with linear and smoother base-learners and
// weights: its path, coefficients, risk and degrees of freedom; and the
// summaries of its rows with the path from them.
uint64_t boosting(vrelko::Isa isa, Family f) {
    Rng rng = {13};
    Hash h;
    h.exact = f == kMissing;
    for (int n : {9, 64, 301}) {
        for (int p : {1, 6, 40}) {
            const int nb = 2, M = 40;
            std::vector<double> x = values(rng, (size_t)n * p, kOrdinary, 4, 4),
                                y = values(rng, n, f, 4, 4), w(n), ones(n, 1.0);
            // Special inputs enter through y only: the learners' fits stay defined.
            if (f != kOrdinary)
                for (double &v : y)
                    if (v != v || v - v != 0.0) v = 0.5;
            for (int i = 0; i < n; ++i) w[i] = (double)rng.below(4) * 0.5;
            std::vector<std::vector<double>> L, R;
            std::vector<const double *> xc(p), lp, rp;
            std::vector<int> width = {2, 3}, skip = {0, 0};
            for (int s = 0; s < nb; ++s) {
                L.push_back(values(rng, (size_t)n * width[s], kOrdinary, 2, 2));
                R.push_back(values(rng, (size_t)n * width[s], kOrdinary, 2, 2));
                for (double &v : R.back()) v = v / (4.0 * n);
            }
            for (int s = 0; s < nb; ++s) {
                lp.push_back(L[s].data());
                rp.push_back(R[s].data());
            }
            for (int j = 0; j < p; ++j) xc[j] = x.data() + (size_t)j * n;
            for (bool lazy : {false, true}) {
                const vrelko::BoostProblem b = {n, p, nb, xc.data(), lp.data(), rp.data(), width.data(),
                                                skip.data(), w.data(), y.data(), ones.data(), 0.2, M, lazy};
                Blocks mem;
                const vrelko::BoostMemory bm = {Blocks::take, &mem};
                std::vector<int> path(M), excluded(p + nb);
                std::vector<double> inc((size_t)M * 3), risk(M + 1), df(M);
                const int status = vrelko::boost_l2(isa, b, bm, path.data(), inc.data(), risk.data(),
                                                    df.data(), excluded.data(), nullptr);
                std::vector<double> codes = {(double)status};
                for (int m = 0; m < M; ++m) codes.push_back(path[m]);
                h.add(codes);
                h.add(inc);
                h.add(risk);
                h.add(df);
                if (lazy) continue;
                // The same problem from its summaries, the form a row chunk gives.
                const int Kz = p + 5 + 2;
                std::vector<double> G((size_t)Kz * Kz), H((size_t)5 * Kz),
                    scratch(vrelko::boost_cross_scratch_size(b));
                vrelko::boost_cross(isa, b, G.data(), H.data(), scratch.data(), nullptr);
                h.add(G);
                h.add(H);
                const vrelko::BoostSummaries sb = {p, nb, width.data(), skip.data(), G.data(), H.data(),
                                                   true, 0.2, M, true};
                const int status2 = vrelko::boost_l2_summaries(isa, sb, bm, path.data(), inc.data(),
                                                               risk.data(), df.data(), excluded.data(), nullptr);
                std::vector<double> codes2 = {(double)status2};
                for (int m = 0; m < M; ++m) codes2.push_back(path[m]);
                h.add(codes2);
                h.add(inc);
                h.add(risk);
                h.add(df);
            }
        }
    }
    return h.h;
}

// Group codes (their range, with NA and codes below 1), sums by code, row
// cumulative sums and the diagonal sum.
uint64_t aggregation(vrelko::Isa isa, Family f) {
    Rng rng = {5};
    Hash h;
    h.exact = f == kMissing;
    for (int n : sizes_around([](const vrelko::PathWidths &w) { return 2 * w.lanes; }, {1, 100, 257})) {
        std::vector<double> y = values(rng, (size_t)n * 3, f);
        std::vector<int> g(n);
        for (int &c : g) c = rng.below(7) ? 1 + rng.below(5) : vrelko::kNaInt;
        int m = -1;
        const bool ok = vrelko::group_code_range(isa, g.data(), n, &m);
        std::vector<double> sums(m), codes = {(double)ok, (double)m, (double)C_intmax(g.data(), n)};
        vrelko::group_sums(y.data(), g.data(), n, m, sums.data());
        h.add(sums);
        g[n / 2] = f == kSpecial ? 0 : g[n / 2];  // a code below 1
        codes.push_back((double)vrelko::group_code_range(isa, g.data(), n, &m));
        h.add(codes);
        std::vector<double> cum((size_t)n * 3);
        vrelko::row_cumsums(y.data(), n, 3, cum.data());
        h.add(cum);
        int d = 0;  // the most rows of a square matrix within y
        while ((d + 1) * (d + 1) <= 3 * n) ++d;
        std::vector<double> diag = {vrelko::diagonal_sum(y.data(), d)};
        h.add(diag);
    }
    return h.h;
}

// The binomial kernel on values across the range, and every boosting family's
// path (linear learners and a smoother pair) on responses in its support
// built from the input family.
uint64_t families(vrelko::Isa isa, Family f) {
    Rng rng = {6};
    Hash h;
    h.exact = f == kMissing;
    for (int n : sizes_around(lanes, {1, 40})) {
        std::vector<double> v = values(rng, (size_t)n, f), lv(n);
        std::vector<double> yb(n), ub(n);
        for (int i = 0; i < n; ++i) yb[i] = (double)(i % 3 == 0);
        {
            using namespace vrelko;
            VRELKO_DISPATCH(isa, binomial_rows(yb.data(), v.data(), n, ub.data(), lv.data()));
        }
        h.add(lv);
        h.add(ub);
        const int p = 3, k = 2, M = 12;
        std::vector<double> x = values(rng, (size_t)n * p, kOrdinary), L = values(rng, (size_t)n * k, kOrdinary),
                            R = values(rng, (size_t)n * k, kOrdinary), w(n), z = values(rng, (size_t)n, f);
        for (double &r : R) r = r / (n + 1);
        for (int i = 0; i < n; ++i) w[i] = 0.5 + rng.below(3);
        const double *cols[] = {x.data(), x.data() + n, x.data() + 2 * n};
        const double *left[] = {L.data()}, *right[] = {R.data()};
        const int width[] = {k};
        const vrelko::Learners lr = {n, p, 1, cols, left, right, width, w.data(), 0, nullptr, nullptr, nullptr};
        for (int kind = vrelko::kGaussian; kind <= vrelko::kExpectile; ++kind) {
            std::vector<double> y(n), f0(n, 0.2), scratch(vrelko::boost_family_scratch_size(lr)),
                inc((size_t)M * k), risk(M + 1), out(n);
            for (int i = 0; i < n; ++i) {
                const double a = z[i] < 0.0 ? -z[i] : z[i];
                y[i] = kind == vrelko::kBinomial ? (double)(z[i] > 0.0)
                       : kind == vrelko::kPoisson ? std::floor(a)
                       : kind == vrelko::kGamma ? a + 0.25
                                                : z[i];
            }
            std::vector<int> path(M);
            int at = -1;
            const vrelko::Family fam = {(vrelko::FamilyKind)kind, 0.3, kind == vrelko::kHuber && n % 2 ? 1.5 : -1.0};
            const int status = vrelko::boost_family(isa, lr, fam, y.data(), f0.data(), 0.2, M, scratch.data(),
                                                    path.data(), inc.data(), risk.data(), out.data(), &at, nullptr);
            std::vector<double> codes = {(double)status, (double)at};
            for (int m = 0; m < M; ++m) codes.push_back(path[m]);
            h.add(codes);
            h.add(inc);
            h.add(risk);
            h.add(out);
        }
    }
    return h.h;
}

}  // namespace

int main() {
    struct Kernel {
        const char *name;
        uint64_t (*run)(vrelko::Isa, Family);
    } kernels[] = {{"linear hat path", linear_hat}, {"hat steps", hat_steps},
                   {"factored hat", factored_hat}, {"cross product", cross},
                   {"L2 boosting", boosting},
                   {"smoother update", smoother_update}, {"risk-set sums", risk},
                   {"Cox gradient", cox}, {"Cox risk sets", cox_sets},
                   {"aggregation", aggregation}, {"families", families}};
    const std::vector<vrelko::Isa> paths = supported_paths();
    const char *names[] = {"portable", "avx2", "avx512"};
    std::fprintf(stderr, "paths compared:");
    for (vrelko::Isa isa : paths) std::fprintf(stderr, " %s", names[isa]);
    std::fprintf(stderr, "\n");
    int status = 0;
    for (const Kernel &k : kernels) {
        for (Family f : {kOrdinary, kSpecial, kMissing}) {
            const uint64_t first = k.run(vrelko::kPortable, f);
            for (vrelko::Isa isa : paths) {
                if (isa != vrelko::kPortable && k.run(isa, f) != first) {
                    std::fprintf(stderr, "%s: path %s gives other bits than the portable one\n",
                                 k.name, names[isa]);
                    status = 1;
                }
            }
            std::printf("%-16s %-8s %016llx\n", k.name, f == kOrdinary ? "ordinary" : f == kSpecial ? "special" : "missing",
                        (unsigned long long)first);
        }
    }
    return status;
}

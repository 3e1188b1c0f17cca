// Cox risk sets built once per data set, and what runs on them in O(n) per
// call: the negative gradient (martingale residuals) with Breslow's or
// Efron's ties, strata and entry times, the log partial likelihood, risk-set
// sums and component-wise Cox boosting.
//
// Every sum runs in an order fixed by the structure: the observations of a
// stratum from its last position down to its first (sums over risk sets) or
// its groups from the first up (cumulative hazards).  The sums are scalar and
// the exponential (risk_sets_kernels.h) runs the same + - * / in every lane, so the
// bits are the same on every path, CPU and compiler.
#include "fp_contract_off.h"

#include "cross.h"
#include "risk_sets.h"
#include "family.h"
#include "time_order.h"
#if VRELKO_X86
#include <immintrin.h>
#endif
#include <cmath>
#include <cstring>

#define VRELKO_KERNEL_FILE "risk_sets_kernels.h"
#include "simd_paths.h"
#undef VRELKO_KERNEL_FILE

namespace vrelko {

namespace {

// The double of a time key (the inverse of time_key but for -0.0 and NaN).
double key_time(uint64_t key) {
    const uint64_t top = (uint64_t)1 << 63;
    const uint64_t b = (key & top) ? key ^ top : ~key;
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

// Sorted time keys with timefix's rule applied in place (the order stays).
void fix_keys(uint64_t *key, int n, double tol) {
    double prev = 0.0;
    uint64_t first_key = 0;
    bool any = false;
    for (int j = 0; j < n; ++j) {
        const double t = key_time(key[j]);
        if (!(t - t == 0.0)) continue;  // infinite (NaN never comes here)
        if (!any || t != prev) {
            const double mag = prev < 0 ? -prev : prev, scale = mag > tol ? mag : 1.0;
            if (!any || !(t - prev <= tol * scale)) first_key = key[j];
            prev = t;
            any = true;
        }
        key[j] = first_key;
    }
}

// Observations by (stratum, t), ties by index, into out; returns their
// time keys in that order (in the scratch), and with strata the first
// position of each stratum in sstart (ns + 1 entries, then n; null: none).  scratch:
// build_scratch_size(n, ns) doubles (keys, two index arrays, counts).
const uint64_t *sort_by(const double *t, const int *strata, int ns, int n, int *out, int *sstart,
                        double tol, double *scratch) {
    uint64_t *key = (uint64_t *)(void *)scratch, *key2 = key + n;
    int *idx = (int *)(void *)(key2 + n), *idx2 = idx + n;
    for (int k = 0; k < n; ++k) {
        key[k] = time_key(t[k]);
        idx[k] = k;
    }
    const bool second = radix_sort(key, idx, key2, idx2, n);
    const int *sorted = second ? idx2 : idx;
    uint64_t *skey = second ? key2 : key;
    if (tol > 0.0) fix_keys(skey, n, tol);
    if (!strata) {
        std::memcpy(out, sorted, sizeof(int) * (size_t)n);
        return skey;
    }
    // A stable counting sort by stratum on top of the order by time, the
    // keys moved along into the other key buffer.
    uint64_t *kout = second ? key : key2;
    int *pos = idx2 + n;
    for (int s = 0; s <= ns; ++s) pos[s] = 0;
    for (int k = 0; k < n; ++k) ++pos[strata[k] + 1];
    for (int s = 0; s < ns; ++s) pos[s + 1] += pos[s];
    if (sstart)
        for (int s = 0; s <= ns; ++s) sstart[s] = pos[s];
    for (int i = 0; i < n; ++i) {
        const int k = sorted[i], at = pos[strata[k]]++;
        out[at] = k;
        kout[at] = skey[i];
    }
    return kout;
}

}  // namespace

size_t timefix_scratch_size(int n, bool counting) { return 3 * (size_t)n * (counting ? 2 : 1) + 2; }

bool timefix(const double *stop, const double *start, int n, double tol, double *stop_out,
             double *start_out, double *scratch) {
    // Every time (stop, then start) as one sorted list of keys, fixed as the
    // build fixes right-censored ones, and read back.
    const int m = start ? 2 * n : n;
    uint64_t *key = (uint64_t *)(void *)scratch, *key2 = key + m;
    int *idx = (int *)(void *)(key2 + m), *idx2 = idx + m;
    for (int i = 0; i < m; ++i) {
        key[i] = time_key(i < n ? stop[i] : start[i - n]);
        idx[i] = i;
    }
    const bool second = radix_sort(key, idx, key2, idx2, m);
    const int *sorted = second ? idx2 : idx;
    uint64_t *skey = second ? key2 : key;
    fix_keys(skey, m, tol);
    for (int j = 0; j < m; ++j) {
        const int i = sorted[j];
        (i < n ? stop_out[i] : start_out[i - n]) = key_time(skey[j]);
    }
    if (start)
        for (int i = 0; i < n; ++i)
            if (!(start_out[i] < stop_out[i])) return false;
    return true;
}

size_t build_scratch_size(int n, int ns) { return 3 * (size_t)n + (size_t)ns / 2 + 2; }

int risk_sets_build(const CoxData &d, const RiskArrays &a, double *scratch) {
    const int n = d.n, ns = d.ns;
    int *order = a.order, *gfirst = a.gfirst, *sfirst = a.sfirst;
    if (n == 0) {
        gfirst[0] = 0;
        for (int s = 0; s <= ns; ++s) sfirst[s] = 0;
        return 0;
    }
    // The strata's first positions, kept in sfirst until it gets groups.
    const uint64_t *keys = sort_by(d.stop, d.strata, ns, n, order, sfirst, d.start ? 0.0 : d.tol, scratch);
    if (!d.strata) {
        sfirst[0] = 0;
        sfirst[1] = n;
    }
    // Groups: runs of equal keys within a stratum; sfirst[s] becomes the
    // stratum's first group as its first position is reached.
    int G = 0, s = 0;
    for (int p = 0; p < n; ++p) {
        bool first = p == 0 || keys[p] != keys[p - 1];
        while (s < ns && sfirst[s] == p) {
            sfirst[s++] = G;
            first = true;
        }
        if (first) gfirst[G++] = p;
    }
    gfirst[G] = n;
    while (s <= ns) sfirst[s++] = G;
    for (int p = 0; p < n; ++p) {
        const int k = order[p];
        a.status[p] = d.status[k];
        if (d.w) a.w[p] = d.w[k];
    }
    // The position of each observation (gdest as room until the end).
    int *pos = a.gdest;
    for (int p = 0; p < n; ++p) pos[order[p]] = p;

    if (d.start) {
        // Entry times: before is the last group of the stratum whose time is
        // at or before the start (-1: none), found on the order by (stratum,
        // start) in sdest's room; then the entries by (stratum, before,
        // observation), a counting sort over the observations in order, so
        // that each group's entries (before == g: start in [t_g, t_{g+1}),
        // no longer at risk from g down) are in ascending observation, and
        // genter[g] is the first place of those with before >= g.
        int *ek = a.sdest;
        sort_by(d.start, d.strata, ns, n, ek, nullptr, 0.0, scratch);
        for (s = 0; s < ns; ++s) {
            const int g0 = sfirst[s], g1 = sfirst[s + 1];
            const int p0 = gfirst[g0], p1 = gfirst[g1];
            int g = g0;
            for (int q = p0; q < p1; ++q) {
                const int k = ek[q];
                while (g < g1 && !(d.stop[order[gfirst[g]]] > d.start[k])) ++g;
                a.before[pos[k]] = g - 1 >= g0 ? g - 1 : -1;
            }
        }
        // Key of observation k in stratum s: before + s + 1, or sfirst[s] + s
        // for -1 (the strata's keys follow each other).
        int *count = (int *)(void *)scratch;
        const int nkeys = G + ns + 1;
        for (int i = 0; i <= nkeys; ++i) count[i] = 0;
        auto key = [&](int k) {
            const int sk = d.strata ? d.strata[k] : 0, b = a.before[pos[k]];
            return b >= 0 ? b + sk + 1 : sfirst[sk] + sk;
        };
        for (int k = 0; k < n; ++k) ++count[key(k) + 1];
        for (int i = 0; i < nkeys; ++i) count[i + 1] += count[i];
        for (s = 0; s < ns; ++s)
            for (int g = sfirst[s]; g < sfirst[s + 1]; ++g) a.genter[g] = count[g + s + 1];
        for (int k = 0; k < n; ++k) a.entry[count[key(k)]++] = pos[k];
    }

    // The bucket passes.  Bucket b of the gathering pass holds positions
    // b 2^s .. (b + 1) 2^s - 1, its places in ascending observation; bucket b
    // of the scattering pass holds observations b 2^s .., in ascending
    // position.
    const int nbk = (n >> kBucketShift) + 1;
    int *cursor = (int *)(void *)scratch;
    for (int b = 0; b < nbk; ++b) cursor[b] = b << kBucketShift;
    for (int k = 0; k < n; ++k) a.gslot[k] = cursor[pos[k] >> kBucketShift]++;
    for (int k = 0; k < n; ++k) a.sdest[a.gslot[k]] = pos[k];
    for (int i = 0; i < n; ++i) a.gdest[i] = a.sdest[i];
    for (int b = 0; b < nbk; ++b) cursor[b] = b << kBucketShift;
    for (int p = 0; p < n; ++p) {
        const int k = order[p], i = cursor[k >> kBucketShift]++;
        a.sslot[p] = i;
        a.sdest[i] = k;
    }
    return G;
}

void risk_sets_codes(const int *order, const int *gfirst, const int *status, const int *before, int G, int n,
                     int *gcode, int *gbefore) {
    for (int g = 0; g < G; ++g)
        for (int p = gfirst[g]; p < gfirst[g + 1]; ++p) gcode[order[p]] = 2 * g + status[p];
    if (before)
        for (int p = 0; p < n; ++p) gbefore[order[p]] = before[p];
}

double exp_fixed(double x) { return portable::exp_one(x); }

namespace {

// The second pass into position order: from the buckets to the positions.
void slots_to_positions(const RiskSets &rs, const double *tmp, double *dst) {
    for (int i = 0; i < rs.n; ++i) dst[rs.gdest[i]] = tmp[i];
}
// dst[order[p]] = src[p] or dst[p] = src[order[p]], through the buckets.
void to_positions(const RiskSets &rs, const double *src, double *dst, double *tmp) {
    for (int k = 0; k < rs.n; ++k) tmp[rs.gslot[k]] = src[k];
    slots_to_positions(rs, tmp, dst);
}
// dst[order[p]] = exp(src[p]) (the library's exponential) in the same two
// passes, the exponentials formed in blocks on the way.
// Returns true where every src lies in [-700, 700] (exp_block's range).
bool exp_to_positions(Isa isa, const RiskSets &rs, const double *src, double *dst, double *tmp) {
    constexpr int kBlock = 256;
    double e[kBlock];
    bool inner = true;
    for (int k0 = 0; k0 < rs.n; k0 += kBlock) {
        const int c = rs.n - k0 < kBlock ? rs.n - k0 : kBlock;
        const bool in = VRELKO_DISPATCH(isa, exp_block(src + k0, e, c));
        inner = inner && in;
        for (int j = 0; j < c; ++j) tmp[rs.gslot[k0 + j]] = e[j];
    }
    slots_to_positions(rs, tmp, dst);
    return inner;
}
// The second pass of to_observations: from the slots (src[sslot[p]] the
// value at position p) to the observations.  Returns whether every value is
// finite.
bool from_slots(const RiskSets &rs, const double *src, double *dst) {
    bool all = true;
    for (int i = 0; i < rs.n; ++i) {
        dst[rs.sdest[i]] = src[i];
        all = all && src[i] - src[i] == 0.0;
    }
    return all;
}
bool to_observations(const RiskSets &rs, const double *src, double *dst, double *tmp) {
    for (int p = 0; p < rs.n; ++p) tmp[rs.sslot[p]] = src[p];
    return from_slots(rs, tmp, dst);
}

// The largest eta of positions p0 .. p1 - 1 (-Inf when none is above it).
double largest(const double *eta, int p0, int p1) {
    double top = -HUGE_VAL;
    for (int p = p0; p < p1; ++p)
        if (eta[p] > top) top = eta[p];
    return top;
}

inline double weight(const RiskSets &rs, int p) { return rs.w ? rs.w[p] : 1.0; }

// v where keep, else +0.0, without a branch (the status follows no pattern).
// A sum that takes +0.0 stays as it was: a sum from +0.0 is never -0.0.
inline double kept(bool keep, double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    b &= -(uint64_t)keep;
    std::memcpy(&v, &b, sizeof b);
    return v;
}

}  // namespace

namespace {

constexpr int kLogRun = 64;

// Terms weta - wd (M + log D) of the log partial likelihood, kept until
// kLogRun of them take their logs in lanes (log_fixed's bits, which do not
// depend on the C library's variant for the CPU), then added to the sum in
// the order they came.
struct PendingTerms {
    double weta[kLogRun], wd[kLogRun], M[kLogRun], D[kLogRun];
    int count;
};

void add_pending(Isa isa, PendingTerms &q, double *lls) {
    double L[kLogRun];
    VRELKO_DISPATCH(isa, log_block(q.D, L, q.count));
    for (int i = 0; i < q.count; ++i) *lls = *lls + (q.weta[i] - q.wd[i] * (q.M[i] + L[i]));
    q.count = 0;
}

// Efron's terms of the deaths j0 .. d - 1 of a group (efron_terms, in runs
// of kLogRun) added in order to *hz and *ez; with logs (non-null), the
// runs' M + log of their divisors added in order to *logs.
void efron_sums(Isa isa, double S, double Sd, double wbar, int d, int j0, double M, double *hz, double *ez,
                double *logs) {
    double den[kLogRun], L[kLogRun];
    for (; j0 < d; j0 += kLogRun) {
        const int c = d - j0 < kLogRun ? d - j0 : kLogRun;
        // The terms in lanes, their sums in order.
        VRELKO_DISPATCH(isa, efron_terms(S, Sd, wbar, d, j0, c, den, hz, ez));
        if (!logs) continue;
        VRELKO_DISPATCH(isa, log_block(den, L, c));
        for (int i = 0; i < c; ++i) *logs = *logs + (M + L[i]);
    }
}

// Groups of tied deaths (Efron's ties, no log likelihood asked) waiting to
// have their quotients formed side by side, each on a lane of its own
// (efron_lanes), as far as the fewest deaths among them; then each group's
// rest on its own: every sum in efron_hazard's order.  Their quotients go
// to *h and *eh, which the groups' pass does not read again.
struct EfronPending {
    double S[kEfronBatch], Sd[kEfronBatch], wbar[kEfronBatch], d[kEfronBatch];
    double *h[kEfronBatch], *eh[kEfronBatch];
    int count;
};

void flush_efron(Isa isa, EfronPending &b) {
    if (b.count == 0) return;
    int jmin = (int)b.d[0];
    for (int i = 1; i < b.count; ++i) jmin = (int)b.d[i] < jmin ? (int)b.d[i] : jmin;
    double hz[kEfronBatch], ez[kEfronBatch];
    for (int i = 0; i < b.count; ++i) hz[i] = ez[i] = 0.0;
    VRELKO_DISPATCH(isa, efron_lanes(b.S, b.Sd, b.wbar, b.d, b.count, jmin, hz, ez));
    for (int i = 0; i < b.count; ++i) {
        efron_sums(isa, b.S[i], b.Sd[i], b.wbar[i], (int)b.d[i], jmin, 0.0, &hz[i], &ez[i], nullptr);
        *b.h[i] = hz[i];
        *b.eh[i] = ez[i];
    }
    b.count = 0;
}

// The hazard quotients of a group of d tied deaths (weights summing to wd,
// their w e to Sd) at the risk-set sum exp(M) S: *h, and *eh the deaths'
// own share (Efron: the j-th of them sees S - f Sd, f = j (1 / d)); a zero sum or
// divisor counts as 1, and a group without deaths has quotients +0.0 and no
// term.  With q (the log likelihood asked for), the group's term of it
// (weta: the deaths' w eta at the same shift) goes to *lls after those
// pending in q, or waits in q.  With batch (and no q), a group of tied
// deaths under Efron's ties waits in it: the caller flushes it before it
// reads the quotients.
void efron_hazard(Isa isa, double S, double Sd, int d, double wd, double weta, double M,
                  PendingTerms *q, double *lls, double *h, double *eh);
inline void group_hazard(Isa isa, bool efron, double S, double Sd, int d, double wd, double weta, double M,
                         PendingTerms *q, double *lls, double *h, double *eh, EfronPending *batch = nullptr) {
    if (efron && d > 1) {
        if (batch && !q) {
            const int i = batch->count++;
            batch->S[i] = S;
            batch->Sd[i] = Sd;
            batch->wbar[i] = wd / d;
            batch->d[i] = (double)d;
            batch->h[i] = h;
            batch->eh[i] = eh;
            if (batch->count == kEfronBatch) flush_efron(isa, *batch);
            return;
        }
        efron_hazard(isa, S, Sd, d, wd, weta, M, q, lls, h, eh);
        return;
    }
    // No branch on d where the deaths follow no pattern (distinct times).
    const double D = S == 0.0 ? 1.0 : S;
    *h = *eh = kept(d > 0, wd / D);
    if (!q) return;
    // Written always, kept (counted) only with deaths.
    if (q->count == kLogRun) add_pending(isa, *q, lls);
    const int i = q->count;
    q->weta[i] = weta;
    q->wd[i] = wd;
    q->M[i] = M;
    q->D[i] = D;
    q->count += d > 0;
}

void efron_hazard(Isa isa, double S, double Sd, int d, double wd, double weta, double M,
                  PendingTerms *q, double *lls, double *h, double *eh) {
    if (q) add_pending(isa, *q, lls);
    const double wbar = wd / d;
    double hz = 0.0, ez = 0.0, logs = 0.0;
    efron_sums(isa, S, Sd, wbar, d, 0, M, &hz, &ez, q ? &logs : nullptr);
    *h = hz;
    *eh = ez;
    if (q) *lls = *lls + (weta - wbar * logs);
}

// A nonnegative value s * exp(m) whose size may lie outside the double's
// range: the sums of w exp(eta) and the cumulative hazards of a stratum
// whose eta spans more than the exponent range.  s == 0 is zero (m unused).
struct Scaled {
    double m, s;
};

// a + b, rescaled to the larger exponent; the same bits for (a, b) and (b, a).
inline Scaled add(Scaled a, Scaled b) {
    if (b.s == 0.0) return a;
    if (a.s == 0.0) return b;
    if (a.m >= b.m) return {a.m, a.s + b.s * exp_fixed(b.m - a.m)};
    return {b.m, a.s * exp_fixed(a.m - b.m) + b.s};
}

// A sum tree over N scaled leaves (nodes 1 .. 2N - 1, leaf i at N + i) in
// the arrays m and s of 2N doubles: a leaf changes, or a range is summed, in
// O(log N) additions.
struct SumTree {
    double *m, *s;
    int N;
    Scaled node(int i) const { return {m[i], s[i]}; }
    void put(int i, Scaled v) {
        m[i] = v.m;
        s[i] = v.s;
    }
    void clear() {
        for (int i = 0; i < 2 * N; ++i) m[i] = s[i] = 0.0;
    }
    void set(int leaf, Scaled v) {
        int i = N + leaf;
        put(i, v);
        for (i >>= 1; i >= 1; i >>= 1) put(i, add(node(2 * i), node(2 * i + 1)));
    }
    void build() {
        for (int i = N - 1; i >= 1; --i) put(i, add(node(2 * i), node(2 * i + 1)));
    }
    Scaled root() const { return node(1); }
    // The leaves lo .. hi - 1.
    Scaled range(int lo, int hi) const {
        Scaled left = {0.0, 0.0}, right = {0.0, 0.0};
        for (lo += N, hi += N; lo < hi; lo >>= 1, hi >>= 1) {
            if (lo & 1) left = add(left, node(lo++));
            if (hi & 1) right = add(node(--hi), right);
        }
        return add(left, right);
    }
};

// The stratum of groups g0 .. g1 - 1 in scaled sums, in O(N log N) with
// entry times and O(N) without: each risk-set sum of w exp(eta) as
// exp(M) S with M the largest eta of its positive weights, each hazard
// increment as exp(-M) times its quotients, and their cumulative sums the
// same way.  Residuals into res (null: none) at each position, or at its
// slot (slot non-null); returns the stratum's log partial likelihood.  h,
// eh, hm: the group's quotients and -M (G each); tree: 4 N doubles with
// entry times.
double scaled_stratum(Isa isa, const RiskSets &rs, int g0, int g1, const double *eta, double *res,
                      const int *slot, bool want_ll, double *h, double *eh, double *hm, double *tree) {
    const int p0 = rs.gfirst[g0], p1 = rs.gfirst[g1];
    SumTree at = {tree, tree + 2 * (p1 - p0), p1 - p0};
    if (rs.entry) at.clear();
    Scaled A = {0.0, 0.0};
    double lls = 0.0;
    PendingTerms pending;
    pending.count = 0;
    PendingTerms *q = want_ll ? &pending : nullptr;
    int qb = p1;
    for (int g = g1 - 1; g >= g0; --g) {
        int d = 0;
        double wd = 0.0, weta = 0.0;
        for (int p = rs.gfirst[g + 1] - 1; p >= rs.gfirst[g]; --p) {
            const Scaled v = {eta[p], weight(rs, p)};
            if (rs.entry) at.set(p - p0, v);
            else A = add(A, v);
            if (rs.status[p]) {
                ++d;
                wd = wd + v.s;
                weta = weta + v.s * eta[p];
            }
        }
        if (rs.entry) {
            while (qb > rs.genter[g]) at.set(rs.entry[--qb] - p0, {0.0, 0.0});
            A = at.root();
        }
        hm[g] = 0.0;
        if (d == 0) {
            h[g] = eh[g] = 0.0;
            continue;
        }
        // No positive weight at risk: the divisor 1 of a zero sum, unscaled.
        const double M = A.s == 0.0 ? 0.0 : A.m;
        hm[g] = -M;
        double Sd = 0.0;
        if (rs.efron && d > 1 && A.s != 0.0)
            for (int p = rs.gfirst[g + 1] - 1; p >= rs.gfirst[g]; --p)
                if (rs.status[p]) Sd = Sd + weight(rs, p) * exp_fixed(eta[p] - M);
        group_hazard(isa, rs.efron, A.s, Sd, d, wd, weta, M, q, &lls, &h[g], &eh[g]);
    }
    if (q) add_pending(isa, *q, &lls);
    if (!res) return lls;
    // Cumulative hazards: running sums, or with entry times the sums over
    // the groups after the last one at or before the entry (a tree over the
    // stratum's groups in the room of the first).
    SumTree gt = {tree, tree + 2 * (g1 - g0), g1 - g0};
    if (rs.entry) {
        for (int g = g0; g < g1; ++g) gt.put(gt.N + g - g0, {hm[g], h[g]});
        gt.build();
    }
    Scaled H = {0.0, 0.0};
    for (int g = g0; g < g1; ++g) {
        const Scaled Hprev = H;
        H = add(H, {hm[g], h[g]});
        const Scaled Hd = add(Hprev, {hm[g], eh[g]});
        for (int p = rs.gfirst[g]; p < rs.gfirst[g + 1]; ++p) {
            Scaled Hk = rs.status[p] ? Hd : H;
            if (rs.entry) {
                const int lo = rs.before[p] >= 0 ? rs.before[p] + 1 - g0 : 0;
                Hk = rs.status[p] ? add(gt.range(lo, g - g0), {hm[g], eh[g]}) : gt.range(lo, g + 1 - g0);
            }
            res[slot ? slot[p] : p] = (double)rs.status[p] - (Hk.s == 0.0 ? 0.0 : Hk.s * exp_fixed(eta[p] + Hk.m));
        }
    }
    return lls;
}

// The stratum of groups g0 .. g1 - 1 in plain sums at exponentials e = exp(eta
// - shift): w e into we (null: not kept, where no entry reads it back or it
// is e itself), the hazard quotients h, eh, their cumulative sums Hc, the
// residuals into res (null: none) at each position or at its slot (slot
// non-null), and the log partial likelihood into *lls; *A the sum of every
// w e.  Returns false where a sum lost what the result needs: a risk set
// whose largest term is below 2^-1000 (its exponentials underflowed), a
// risk-set sum or hazard that is not finite, or with entry times a
// difference that cancelled more than 16 bits (the risk set of those that
// entered, and the hazard since an entry).
// One form for each kind of structure (weights, entry times) and call (the
// log likelihood asked for or not), so that no row tests what the structure
// does not hold; the same operations in the same order in every form.
// Without weights and entry times (Single), a group of one row (continuous
// times) skips the loop over its rows and its checks are bitwise, and its
// quotient (1 / S for a death) waits in h as its risk-set sum until the run
// of such groups ends, then forms in lanes (single_quotients) instead of one
// division in the chain of sums; a death's own share in a group of one row
// is the whole increment, with either ties.
template <bool Weighted, bool Entry, bool LL>
bool plain_stratum_as(Isa isa, const RiskSets &rs, int g0, int g1, const double *eta, const double *e,
                      double shift, double *we, double *h, double *eh, double *Hc, double *res,
                      const int *slot, double *lls_out, double *A_out) {
    const int p1 = rs.gfirst[g1];
    bool ok = true, any = false;
    double lls = 0.0, A = 0.0, B = 0.0, top = 0.0;
    PendingTerms pending;
    pending.count = 0;
    PendingTerms *q = LL ? &pending : nullptr;
    // Without the log likelihood, groups of tied deaths wait in batches.
    EfronPending batch;
    batch.count = 0;
    int qb = p1;
    constexpr bool Single = !Weighted && !Entry;
    // The groups g + 1 .. end - 1 hold one row each; their sums wait in h.
    int end = g1;
    const auto quotients = [&](int from) {
        if (Single && res && end > from)
            VRELKO_DISPATCH(isa, single_quotients(rs.status + rs.gfirst[from], end - from, h + from));
    };
    for (int g = g1 - 1; g >= g0; --g) {
        if constexpr (Single) {
            const int a = rs.gfirst[g];
            if (rs.gfirst[g + 1] - a == 1) {
                const double v = e[a];
                if (v > top) top = v;
                const bool event = rs.status[a] != 0;
                A = A + (0.0 + v);
                // Bitwise: the status follows no pattern for a branch to predict.
                const bool lost = !(top >= 0x1p-1000) | !(A < HUGE_VAL);
                ok = ok & !(event & lost);
                h[g] = A;
                if (LL) {
                    // group_hazard's term: weta - wd (0 + log D), D = S (1 where 0).
                    if (pending.count == kLogRun) add_pending(isa, pending, &lls);
                    const int c = pending.count;
                    pending.weta[c] = 0.0 + kept(event, 1.0 * (shift != 0.0 ? eta[a] - shift : eta[a]));
                    pending.wd[c] = 0.0 + kept(event, 1.0);
                    pending.M[c] = 0.0;
                    pending.D[c] = A == 0.0 ? 1.0 : A;
                    pending.count += event;
                }
                continue;
            }
            quotients(g + 1);
            end = g;
        }
        // The group's own sums first, in ascending position (as the coded
        // path forms them in ascending observation), then the risk set's.
        int d = 0;
        double P = 0.0, wd = 0.0, Sd = 0.0, weta = 0.0;
        for (int p = rs.gfirst[g]; p < rs.gfirst[g + 1]; ++p) {
            const double wp = Weighted ? rs.w[p] : 1.0, v = Weighted ? wp * e[p] : e[p];
            if (Weighted && Entry && we) we[p] = v;
            P = P + v;
            if (!Weighted || wp > 0.0) {
                any = true;
                if (v > top) top = v;
            }
            const bool event = rs.status[p] != 0;
            d += event;
            wd = wd + kept(event, wp);
            Sd = Sd + kept(event, v);
            if (LL) weta = weta + kept(event, wp * (shift != 0.0 ? eta[p] - shift : eta[p]));
        }
        A = A + P;
        // The entries not yet at risk start after the group's time, so
        // their stop is later: their we is already formed.
        if (Entry) {
            // The group's entries (ascending observation) first, as its own sums.
            double Q = 0.0;
            for (int q = rs.genter[g]; q < qb; ++q) Q = Q + (we ? we : e)[rs.entry[q]];
            if (rs.genter[g] < qb) qb = rs.genter[g];
            B = B + Q;
        }
        const double S = Entry ? A - B : A;
        const bool lost = (any && !(top >= 0x1p-1000)) || !(S < HUGE_VAL) || (B > 0.0 && !(S >= A * 0x1p-16));
        ok = ok && !(d > 0 && lost);
        group_hazard(isa, rs.efron, S, Sd, d, wd, weta, 0.0, q, &lls, &h[g], &eh[g], &batch);
    }
    flush_efron(isa, batch);
    quotients(g0);
    if (q) add_pending(isa, *q, &lls);
    *lls_out = lls;
    *A_out = A;
    if (!res) return ok;
    // Cumulative hazards from the first group up; a death at a tied time
    // takes Efron's share of its own time's increment.
    double H = 0.0;
    for (int g = g0; g < g1; ++g) {
        const double Hprev = H;
        H = H + h[g];
        if constexpr (Single) {
            // A group of one row: its own share is H (its eh unwritten).
            const int a = rs.gfirst[g];
            if (rs.gfirst[g + 1] - a == 1) {
                ok = ok & (H < HUGE_VAL);
                res[slot ? slot[a] : a] = (double)rs.status[a] - (e[a] == 0.0 ? 0.0 : e[a] * H);
                continue;
            }
        }
        if (Hc) Hc[g] = H;
        const double Hd = Hprev + eh[g];
        if (!(H < HUGE_VAL)) ok = false;
        const double by_status[2] = {H, Hd};
        for (int p = rs.gfirst[g]; p < rs.gfirst[g + 1]; ++p) {
            double Hk = by_status[rs.status[p] != 0];
            if (Entry && rs.before[p] >= 0) {
                const double Hb = Hc[rs.before[p]];
                Hk = Hk - Hb;
                if (e[p] != 0.0 && e[p] * Hb > 0x1p16 * std::fmax(1.0, e[p] * Hk)) ok = false;
            }
            // A zero exponential adds nothing, also where a risk-set sum
            // underflowed and the hazard overflowed (0 * Inf).
            res[slot ? slot[p] : p] = (double)rs.status[p] - (e[p] == 0.0 ? 0.0 : e[p] * Hk);
        }
    }
    return ok;
}

bool plain_stratum(Isa isa, const RiskSets &rs, int g0, int g1, const double *eta, const double *e,
                   double shift, double *we, double *h, double *eh, double *Hc, double *res,
                   const int *slot, bool want_ll, double *lls_out, double *A_out) {
    using Form = bool (*)(Isa, const RiskSets &, int, int, const double *, const double *, double, double *,
                          double *, double *, double *, double *, const int *, double *, double *);
    static constexpr Form forms[8] = {
        plain_stratum_as<false, false, false>, plain_stratum_as<false, false, true>,
        plain_stratum_as<false, true, false>,  plain_stratum_as<false, true, true>,
        plain_stratum_as<true, false, false>,  plain_stratum_as<true, false, true>,
        plain_stratum_as<true, true, false>,   plain_stratum_as<true, true, true>};
    const Form f = forms[(rs.w ? 4 : 0) + (rs.entry ? 2 : 0) + (want_ll ? 1 : 0)];
    return f(isa, rs, g0, g1, eta, e, shift, we, h, eh, Hc, res, slot, lls_out, A_out);
}

// The gradient of an unweighted structure in observation order, with no
// move: each observation adds its exponential (and with Efron's ties or the
// log likelihood its death's share and eta) to its group's sums through
// gcode, and with entry times its exponential to the sums of the group its
// entry passed (gbefore), in ascending observation, which within a group is
// the ascending position and entry place of plain_stratum (times that
// timefix made equal aside: those are by time, then observation); the
// groups' pass is plain_stratum's, and each residual reads its group's
// cumulative hazards.  Returns false where an exponential is below 2^-1000
// or not finite, or a check of plain_stratum fails: then plain_stratum
// decides (resid may hold part of a result by then).  The exponentials
// wait in resid for the residuals that replace them (without resid, each
// block's in a buffer of its own).  rec: K G (K = 2 + Entry + Efron + LL).
template <bool Efron, bool LL, bool Entry>
bool coded_gradient_as(Isa isa, const RiskSets &rs, const double *eta, double *resid, double *loglik,
                       double *rec, bool *finite) {
    constexpr int K = 2 + Entry + Efron + LL, kQ = 2, kSd = 2 + Entry, kEta = 2 + Entry + Efron;
    const int n = rs.n;
    for (size_t i = 0; i < (size_t)K * rs.G; ++i) rec[i] = 0.0;
    constexpr int kBlock = 256;
    double block[kBlock];
    bool odd = false;
    for (int k0 = 0; k0 < n; k0 += kBlock) {
        const int c = n - k0 < kBlock ? n - k0 : kBlock;
        double *e = resid ? resid + k0 : block;
        // A block whose eta all lie in [-700, 700] has no exponential to check.
        if (!VRELKO_DISPATCH(isa, exp_block(eta + k0, e, c)))
            for (int k = 0; k < c; ++k) odd = odd || !(e[k] >= 0x1p-1000 && e[k] < HUGE_VAL);
        for (int k = k0; k < k0 + c; ++k) {
            const double v = e[k - k0];
            const int code = rs.gcode[k];
            const bool event = code & 1;
            double *r = rec + (size_t)K * (size_t)(code >> 1);
            r[0] = r[0] + v;
            r[1] = r[1] + (double)event;  // +0.0 or 1
            if (Efron) r[kSd] = r[kSd] + kept(event, v);
            if (LL) r[kEta] = r[kEta] + kept(event, eta[k]);
            if (Entry && rs.gbefore[k] >= 0) {
                double *rb = rec + (size_t)K * (size_t)rs.gbefore[k] + kQ;
                *rb = *rb + v;
            }
        }
    }
    if (odd) return false;
    double ll = 0.0;
    for (int s = 0; s < rs.ns; ++s) {
        const int g0 = rs.sfirst[s], g1 = rs.sfirst[s + 1];
        if (g0 == g1) continue;
        double A = 0.0, B = 0.0, lls = 0.0;
        PendingTerms pending;
        pending.count = 0;
        PendingTerms *q = LL ? &pending : nullptr;
        // Without the log likelihood, groups of tied deaths wait in batches
        // (their quotients go to r[0] and r[1], which no later group reads).
        EfronPending batch;
        batch.count = 0;
        for (int g = g1 - 1; g >= g0; --g) {
            double *r = rec + (size_t)K * (size_t)g;
            A = A + r[0];
            if (Entry) B = B + r[kQ];
            const double S = Entry ? A - B : A, wd = r[1];
            const int d = (int)wd;
            const bool lost = !(S < HUGE_VAL) || (Entry && B > 0.0 && !(S >= A * 0x1p-16));
            if (d > 0 && lost) return false;
            group_hazard(isa, rs.efron, S, Efron ? r[kSd] : 0.0, d, wd, LL ? r[kEta] : 0.0, 0.0, q, &lls, &r[0],
                         &r[1], &batch);
        }
        flush_efron(isa, batch);
        if (q) add_pending(isa, *q, &lls);
        if (!(A < HUGE_VAL)) return false;
        ll = ll + lls;
        if (!resid) continue;
        // Cumulative hazards, and a death's with its own share (Efron).
        double H = 0.0;
        for (int g = g0; g < g1; ++g) {
            double *r = rec + (size_t)K * (size_t)g;
            const double Hprev = H;
            H = H + r[0];
            if (!(H < HUGE_VAL)) return false;
            r[0] = H;
            r[1] = Hprev + r[1];
        }
    }
    if (loglik) *loglik = ll;
    if (!resid) return true;
    // Every eta was finite (its exponential is); a residual need not be
    // (e H may overflow).
    bool all = true;
    for (int k = 0; k < n; ++k) {
        const int code = rs.gcode[k];
        const double e = resid[k];
        double Hk = rec[(size_t)K * (size_t)(code >> 1) + (code & 1)];
        if (Entry && rs.gbefore[k] >= 0) {
            const double Hb = rec[(size_t)K * (size_t)rs.gbefore[k]];
            Hk = Hk - Hb;
            if (e * Hb > 0x1p16 * std::fmax(1.0, e * Hk)) return false;
        }
        resid[k] = (double)(code & 1) - e * Hk;
        all = all && resid[k] - resid[k] == 0.0;
    }
    if (finite) *finite = all;
    return true;
}

bool coded_gradient(Isa isa, const RiskSets &rs, const double *eta, double *resid, double *loglik, double *rec,
                    bool *finite) {
    using Form = bool (*)(Isa, const RiskSets &, const double *, double *, double *, double *, bool *);
    static constexpr Form forms[8] = {
        coded_gradient_as<false, false, false>, coded_gradient_as<false, false, true>,
        coded_gradient_as<false, true, false>,  coded_gradient_as<false, true, true>,
        coded_gradient_as<true, false, false>,  coded_gradient_as<true, false, true>,
        coded_gradient_as<true, true, false>,   coded_gradient_as<true, true, true>};
    const Form f = forms[(rs.efron ? 4 : 0) + (loglik ? 2 : 0) + (rs.entry ? 1 : 0)];
    return f(isa, rs, eta, resid, loglik, rec, finite);
}

}  // namespace

size_t sets_coded_size(const RiskSets &rs) { return 5 * (size_t)rs.G + 1; }

bool sets_gradient_coded(Isa isa, const RiskSets &rs, const double *eta, double *resid, double *loglik,
                         double *scratch, bool *finite) {
    return sets_coded(rs) && coded_gradient(isa, rs, eta, resid, loglik, scratch, finite);
}

void sets_gradient(Isa isa, const RiskSets &rs, const double *eta_obs, double *resid_obs,
                   double *loglik, const SetsScratch &scratch, bool *finite) {
    bool residuals_finite = true;
    if (sets_gradient_coded(isa, rs, eta_obs, resid_obs, loglik, scratch.a, finite ? &residuals_finite : nullptr)) {
        if (finite) *finite = residuals_finite;  // every eta was finite
        return;
    }
    double *eta = scratch.a, *e = scratch.b, *c = scratch.c;
    // w e needs an array of its own only with weights and entry times (the
    // entries read it back): then c holds it and, once a stratum is done,
    // its residuals by position.  Otherwise each residual goes straight to
    // its slot of the way back to the observations, in c.
    double *we = rs.w && rs.entry ? c : nullptr, *res = resid_obs ? c : nullptr;
    const int *slot = we ? nullptr : rs.sslot;
    // Breslow's own shares are the increments themselves; the cumulative
    // hazards are kept only where entry times read them back (the scaled
    // sums' -M then go to e, whose values they no longer need).
    double *h = scratch.g, *eh = rs.efron ? h + rs.G : h, *Hc = rs.entry ? eh + rs.G : nullptr;
    // The exponentials by position; eta by position too where the log
    // likelihood reads it, else only for a stratum that needs another pass.
    // eta in the exponentials' inner range is finite: no pass of its own.
    bool eta_finite;
    if (loglik) {
        to_positions(rs, eta_obs, eta, c);  // c: written from here on
        eta_finite = VRELKO_DISPATCH(isa, exp_block(eta, e, rs.n));
    } else {
        eta_finite = exp_to_positions(isa, rs, eta_obs, e, c);
    }
    if (finite && !eta_finite) eta_finite = all_finite(eta_obs, rs.n);
    double ll = 0.0;
    for (int s = 0; s < rs.ns; ++s) {
        const int g0 = rs.sfirst[s], g1 = rs.sfirst[s + 1];
        const int p0 = rs.gfirst[g0], p1 = rs.gfirst[g1];
        if (p0 == p1) continue;
        // Plain sums at the exponentials; where the stratum's sum of w * e
        // overflows or is 0, or a check fails, once more at eta minus its
        // largest value; where that fails too (eta spans more than the
        // exponent range), in scaled sums.
        double lls, A;
        bool ok = plain_stratum(isa, rs, g0, g1, eta, e, 0.0, we, h, eh, Hc, res, slot, loglik, &lls, &A);
        if (ok && A < HUGE_VAL && A != 0.0) {
            ll = ll + lls;
            continue;
        }
        // The observation at position p through the two moves back (whose
        // places the glue checked): sdest[sslot[p]].
        if (!loglik)
            for (int p = p0; p < p1; ++p) eta[p] = eta_obs[rs.sdest[rs.sslot[p]]];
        const double top = largest(eta, p0, p1);
        if (!(top > -HUGE_VAL && top < HUGE_VAL)) {
            ll = ll + lls;  // an infinite or NaN eta: IEEE arithmetic's values
            continue;
        }
        if (top != 0.0) {
            // In place: each lane's exponential reads its value first.
            double *shifted = e + p0;
            for (int p = p0; p < p1; ++p) shifted[p - p0] = eta[p] - top;
#ifdef VRELKO_TRACE_PATHS
            trace_site(isa, "shifted exponentials", p1 - p0);
#endif
            VRELKO_DISPATCH(isa, exp_block(shifted, shifted, p1 - p0));
            ok = plain_stratum(isa, rs, g0, g1, eta, e, top, we, h, eh, Hc, res, slot, loglik, &lls, &A);
        }
        if (!ok && all_finite(eta + p0, p1 - p0))
            lls = scaled_stratum(isa, rs, g0, g1, eta, res, slot, loglik, h, eh, Hc ? Hc : e, scratch.r);
        ll = ll + lls;
    }
    if (loglik) *loglik = ll;
    if (!resid_obs) {
        if (finite) *finite = eta_finite;
        return;
    }
    const bool res_finite = slot ? from_slots(rs, c, resid_obs) : to_observations(rs, c, resid_obs, e);  // e: no longer read
    if (finite) *finite = eta_finite && res_finite;
}

void sets_risk(const RiskSets &rs, const double *v_obs, double *out_obs, const SetsScratch &scratch) {
    double *v = scratch.a, *out = scratch.b, *tmp = scratch.c;
    to_positions(rs, v_obs, v, tmp);
    for (int s = 0; s < rs.ns; ++s) {
        const int g0 = rs.sfirst[s], g1 = rs.sfirst[s + 1];
        double A = 0.0, B = 0.0;
        int qb = rs.gfirst[g1];
        for (int g = g1 - 1; g >= g0; --g) {
            for (int p = rs.gfirst[g + 1] - 1; p >= rs.gfirst[g]; --p) A = A + v[p];
            if (rs.entry)
                while (qb > rs.genter[g]) B = B + v[rs.entry[--qb]];
            const double S = rs.entry ? A - B : A;
            for (int p = rs.gfirst[g]; p < rs.gfirst[g + 1]; ++p) out[p] = S;
        }
    }
    to_observations(rs, out, out_obs, tmp);
}

namespace {

// A Fenwick tree of weights over ranks 1 .. K (sum[1 .. K]) beside the
// weight at each rank (at[1 .. K]).
struct RankTree {
    double *sum, *at;
    int K;
    void add(int r, double w) {
        at[r] = at[r] + w;
        for (int i = r; i <= K; i += i & -i) sum[i] = sum[i] + w;
    }
    // The weight at ranks 1 .. r.
    double below_or_at(int r) const {
        double s = 0.0;
        for (int i = r; i > 0; i -= i & -i) s = s + sum[i];
        return s;
    }
    // Back to zero along the nodes that rank r's additions touched.
    void clear(int r) {
        at[r] = 0.0;
        for (int i = r; i <= K; i += i & -i) sum[i] = 0.0;
    }
};

}  // namespace

void sets_concordance(const RiskSets &rs, const int *rank, int K, double *tree, double out[3]) {
    RankTree t = {tree, tree + K + 1, K};
    double conc = 0.0, disc = 0.0, tied = 0.0;
    for (int s = 0; s < rs.ns; ++s) {
        const int g0 = rs.sfirst[s], g1 = rs.sfirst[s + 1];
        double total = 0.0;
        // From the latest time down: a death is compared with the rows in
        // the tree, those with a later time and those censored at its own.
        for (int g = g1 - 1; g >= g0; --g) {
            const int p0 = rs.gfirst[g], p1 = rs.gfirst[g + 1];
            for (int p = p0; p < p1; ++p)
                if (!rs.status[p]) {
                    t.add(rank[rs.order[p]], weight(rs, p));
                    total = total + weight(rs, p);
                }
            for (int p = p0; p < p1; ++p) {
                if (!rs.status[p]) continue;
                const int r = rank[rs.order[p]];
                const double wi = weight(rs, p), below = t.below_or_at(r - 1), at = t.at[r];
                conc = conc + wi * below;
                tied = tied + wi * at;
                disc = disc + wi * ((total - below) - at);
            }
            for (int p = p0; p < p1; ++p)
                if (rs.status[p]) {
                    t.add(rank[rs.order[p]], weight(rs, p));
                    total = total + weight(rs, p);
                }
        }
        for (int p = rs.gfirst[g0]; p < rs.gfirst[g1]; ++p) t.clear(rank[rs.order[p]]);
    }
    out[0] = conc;
    out[1] = disc;
    out[2] = tied;
}

size_t boost_cox_scratch_size(const RiskSets &rs, int p) {
    return 3 * (size_t)rs.n + (size_t)p + sets_scratch_size(rs);
}

SetsScratch sets_scratch(const RiskSets &rs, double *block) {
    const size_t n = (size_t)rs.n, m = sets_first_size(rs);
    return {block, block + m, block + m + n, block + m + 2 * n, block + m + 2 * n + sets_hazard_size(rs)};
}

int boost_cox(Isa isa, const RiskSets &rs, const double *const *x, int p, double nu, int mstop,
              double *eta, int *path, double *inc, double *risk, double *xtx, double *scratch,
              const Interrupt *irq) {
    const int n = rs.n;
    double *u = scratch, *wo = u + n, *uw = wo + n, *c = uw + n, *work = c + p;
    const SetsScratch ss = sets_scratch(rs, work);
    // The weights by observation, as the columns of x and the gradient are.
    const double *w = nullptr;
    if (rs.w) {
        to_observations(rs, rs.w, wo, work);
        w = wo;
    }
    weighted_squares(x, p, w, n, xtx);
    Poll poll = {irq, 0.0};
    double ll;
    for (int m = 0; m < mstop; ++m) {
        sets_gradient(isa, rs, eta, u, &ll, ss);
        risk[m] = -ll;
        // The bits of cross_product(x, {u}, w): x[r] * (u[r] * w[r]); a row
        // of weight 0 adds +0.0, also where its residual is beyond the
        // double range (which only such a row's can be).
        const double *v = u;
        if (w) {
            for (int r = 0; r < n; ++r) uw[r] = w[r] == 0.0 ? 0.0 : u[r] * w[r];
            v = uw;
        }
        dot_columns(isa, x, p, v, n, c);
        int best = -1;
        double top = 0.0, bb = 0.0;
        for (int j = 0; j < p; ++j) {
            if (!(xtx[j] > 0.0)) continue;
            const double b = c[j] / xtx[j], crit = b * b * xtx[j];
            if (crit != crit) continue;
            if (best < 0 || crit > top) {
                best = j;
                top = crit;
                bb = b;
            }
        }
        if (best < 0) return 2;
        const double step = nu * bb;
        const double *xb = x[best];
        for (int r = 0; r < n; ++r) eta[r] = eta[r] + step * xb[r];
        path[m] = best;
        inc[m] = step;
        if (vrelko::poll(poll, 4.0 * n + 2.0 * (double)n * p)) return 1;
    }
    sets_gradient(isa, rs, eta, nullptr, &ll, ss);
    risk[mstop] = -ll;
    return 0;
}

size_t boost_cox_learners_scratch_size(const RiskSets &rs, const Learners &L) {
    Learners Lw = L;
    Lw.w = rs.w;  // the scratch sizes do not depend on where the weights are
    return 2 * (size_t)rs.n + sets_scratch_size(rs) + (size_t)L.p + learners_gram_size(Lw) +
           2 * select_scratch_size(Lw) + learners_scratch_size(Lw);
}

int boost_cox_learners(Isa isa, const RiskSets &rs, const Learners &L, double nu, int mstop, double *eta,
                       int *path, double *inc, double *risk, double *xtx, int *at, double *scratch,
                       const Interrupt *irq) {
    const int n = rs.n;
    Learners Lw = L;
    double *u = scratch, *wo = u + n, *work = wo + n;
    // The weights by observation, as the learners' rows and the gradient are.
    Lw.w = rs.w ? wo : nullptr;
    const SetsScratch ss = sets_scratch(rs, work);
    double *idg = work + sets_scratch_size(rs), *gram = idg + L.p, *sel = gram + learners_gram_size(Lw),
           *coef = sel + select_scratch_size(Lw), *setup = coef + select_scratch_size(Lw);
    if (rs.w) to_observations(rs, rs.w, wo, work);
    weighted_squares(L.x, L.p, Lw.w, n, xtx);
    if (!learners_setup(isa, Lw, idg, gram, setup, irq)) return 1;
    Poll poll = {irq, 0.0};
    const double cols = learners_step_columns(L) + 4.0;
    double ll;
    ptrdiff_t o = 0;
    for (int m = 0; m < mstop; ++m) {
        sets_gradient(isa, rs, eta, u, &ll, ss);
        risk[m] = -ll;
        // A row of weight 0 fits nothing, also where its residual is beyond
        // the double range (which only such a row's can be).
        if (Lw.w)
            for (int r = 0; r < n; ++r) u[r] = Lw.w[r] == 0.0 ? 0.0 : u[r];
        const int best = learners_step(isa, Lw, idg, gram, u, nu, sel, coef, eta, inc, &o);
        if (best < 0) {
            *at = m;
            return 2;
        }
        path[m] = best;
        if (vrelko::poll(poll, cols * n)) return 1;
    }
    sets_gradient(isa, rs, eta, nullptr, &ll, ss);
    risk[mstop] = -ll;
    return 0;
}

}  // namespace vrelko

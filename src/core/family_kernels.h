// The families' kernels for one instruction path (included by simd_paths.h):
// the binomial loss and gradient, a step's one pass over the rows, over the
// library's exponential and logarithm (exp_lanes.h, log_lanes.h; the scalar
// log_fixed is the narrowest path on one lane).

#include "dot_lanes.h"
#include "exp_lanes.h"
#include "log_lanes.h"

namespace vrelko {
namespace VRELKO_NS {

#if VRELKO_VBYTES == 16
// One value on lane 0 of the narrowest path: the scalar log_fixed.
double log_one(double x) { return on_lane0(log_lanes, x); }
#endif

// The binomial loss l = (max(f, 0) + log(1 + e)) - y f and, where u is not
// null, the negative gradient u = y - (f >= 0 ? 1 : e) / (1 + e), with
// e = exp(-|f|), for i < count: every lane the same operations as one row.
static inline vd binomial_exp(vd f) {
    // exp(-|f|), with -|f| as -f above 0 and f elsewhere: a NaN f goes on
    // as it is (its sign not flipped), so no second NaN meets it below.
    return exp_lanes(vselect(vgreater(f, vsplat(0.0)), -f, f));
}
static inline vd binomial_loss(vd y, vd f, vd e) {
    return (vselect(vgreater(f, vsplat(0.0)), f, vsplat(0.0)) + log_lanes(vsplat(1.0) + e)) - y * f;
}
static inline vd binomial_gradient(vd y, vd f, vd e) {
    const vd one = vsplat(1.0);
    return y - vselect((vm)(f >= vsplat(0.0)), one, e) / (one + e);
}
static inline void binomial_lanes(vd y, vd f, vd *l, vd *u) {
    const vd e = binomial_exp(f);
    *l = binomial_loss(y, f, e);
    *u = binomial_gradient(y, f, e);
}

void binomial_rows(const double *y, const double *f, int count, double *u, double *l) {
    ran(__func__);
    int i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        vd lv, uv;
        binomial_lanes(vload(y + i), vload(f + i), &lv, &uv);
        vstore(l + i, lv);
        if (u) vstore(u + i, uv);
    }
    if (i < count) {
        double yl[kLanes], fl[kLanes], ll[kLanes], ul[kLanes];
        for (int j = 0; j < kLanes; ++j) {
            yl[j] = i + j < count ? y[i + j] : 0.0;
            fl[j] = i + j < count ? f[i + j] : 0.0;
        }
        vd lv, uv;
        binomial_lanes(vload(yl), vload(fl), &lv, &uv);
        vstore(ll, lv);
        vstore(ul, uv);
        for (int j = 0; i + j < count; ++j) {
            l[i + j] = ll[j];
            if (u) u[i + j] = ul[j];
        }
    }
}

// The loss l and negative gradient u of kLanes rows for family kind (tau:
// quantile's and expectile's; d: Huber's fixed delta): every lane the
// operations of eval_rows on one row.  kBinomialDeferred: the binomial's
// gradient, and in l the exponential that its loss takes (binomial_risk_pass).
constexpr int kBinomialDeferred = -1;
static inline void loss_lanes(int kind, double tau, double d, vd y, vd f, vd *l, vd *u) {
    const vd zero = vsplat(0.0), r = y - f;
    switch (kind) {
    case kBinomialDeferred:  // u, and in l the exponential its loss takes
        *l = binomial_exp(f);
        *u = binomial_gradient(y, f, *l);
        break;
    case kGaussian:
        *l = r * r;
        *u = r;
        break;
    case kBinomial:
        binomial_lanes(y, f, l, u);
        break;
    case kPoisson: {
        const vd e = exp_lanes(vsplat(1.0) * f);
        *l = e - y * f;
        *u = y - e;
        break;
    }
    case kGamma: {
        const vd e = exp_lanes(vsplat(-1.0) * f);
        *l = y * e + f;
        *u = y * e - vsplat(1.0);
        break;
    }
    case kHuber: {
        const vd dv = vsplat(d), a = (vd)((vm)r & 0x7fffffffffffffffLL);
        *l = vselect((vm)(a <= dv), vsplat(0.5) * (a * a), dv * (a - vsplat(0.5) * dv));
        *u = vselect(vgreater(r, dv), dv, vselect((vm)(r < vsplat(-d)), vsplat(-d), r));
        break;
    }
    case kQuantile: {
        const vd g = vselect((vm)(r < zero), vsplat(tau - 1.0), vsplat(tau));
        *l = r * g;
        *u = g;
        break;
    }
    default: {  // kExpectile
        const vd a = vselect((vm)(r < zero), vsplat(1.0 - tau), vsplat(tau));
        *l = a * (r * r);
        *u = (a + a) * r;
        break;
    }
    }
}

// sum plus the lanes of t, one after the other.
static inline double add_in_order(double sum, vd t) {
    double lanes[kLanes];
    vstore(lanes, t);
#pragma GCC unroll 8
    for (int k = 0; k < kLanes; ++k) sum = sum + lanes[k];
    return sum;
}

// a.c[j] for j < a.count: the lanes' running sums acc, then the terms of
// the rows from r on.
template <int G>
static inline void pass_sums(const FamilyPass &a, const double *const *x, const double *v, int r,
                             const vd *acc) {
    double sums[G * kLanes + 1] = {};
    dot_rest<G>(x, v, r, a.n, acc, sums);
    for (int j = 0; j < a.count; ++j) a.c[j] = sums[j];
}

// family_pass on G groups of columns, their running sums in registers.
template <int G>
static double family_pass_of(const FamilyPass &a, const double *const *x) {
    constexpr int L = kLanes;
    const int n = a.n;
    const double *w = a.w;
    double *f = a.f, *u = a.u, *v = w ? a.v : a.u;
    const int kind = a.e ? kBinomialDeferred : a.kind;
    vd acc[G > 0 ? G : 1];
    for (int g = 0; g < G; ++g) acc[g] = vsplat(0.0);
    vm ok = (vm)(vsplat(0.0) == vsplat(0.0));
    double sum = 0.0, terms[L];
    bool finite = true;
    const int full = n - n % L;
    int r = 0;
    for (int r0 = 0; r0 < full; r0 += kPassRows) {
        const int r1 = full - r0 < kPassRows ? full : r0 + kPassRows;
        for (r = r0; r < r1; r += L) {
            vd fv = vload(f + r);
            if (a.xb) {
                fv = fv + vsplat(a.s) * vload(a.xb + r);
                vstore(f + r, fv);
            }
            vd lv, uv;
            loss_lanes(kind, a.tau, a.delta, vload(a.y + r), fv, &lv, &uv);
            vstore(u + r, uv);
            ok = ok & (vm)(uv - uv == vsplat(0.0));
            const vd wv = w ? vload(w + r) : vsplat(1.0);
            if (w) vstore(v + r, wv * uv);
            if (a.e)
                vstore(a.e + r, lv);
            else
                sum = add_in_order(sum, wv * lv);
        }
        for (r = r0; r < r1; r += L) dot_tile<G>(x, r, vload(v + r), acc);
    }
    r = full;
    if (r < n) {
        const int left = n - r;
        double yl[L] = {}, fl[L] = {}, ul[L];
        for (int k = 0; k < left; ++k) {
            yl[k] = a.y[r + k];
            fl[k] = a.xb ? f[r + k] + a.s * a.xb[r + k] : f[r + k];
        }
        vd lv, uv;
        loss_lanes(kind, a.tau, a.delta, vload(yl), vload(fl), &lv, &uv);
        vstore(terms, lv);
        vstore(ul, uv);
        for (int k = 0; k < left; ++k) {
            const int i = r + k;
            f[i] = fl[k];
            u[i] = ul[k];
            finite = finite && ul[k] - ul[k] == 0.0;
            if (w) v[i] = w[i] * ul[k];
            if (a.e)
                a.e[i] = terms[k];
            else
                sum = sum + (w ? w[i] : 1.0) * terms[k];
        }
    }
    pass_sums<G>(a, x, v, r, acc);
    for (int k = 0; k < L; ++k) finite = finite && ok[k] != 0;
    *a.finite = finite;
    return sum;
}

// binomial_risk_pass on G groups of columns.
template <int G>
static double binomial_risk_of(const FamilyPass &a, const double *const *x) {
    constexpr int L = kLanes;
    const int n = a.n;
    const double *w = a.w, *v = w ? a.v : a.u;
    vd acc[G > 0 ? G : 1];
    for (int g = 0; g < G; ++g) acc[g] = vsplat(0.0);
    double sum = 0.0, terms[L];
    const int full = n - n % L;
    int r = 0;
    for (int r0 = 0; r0 < full; r0 += kPassRows) {
        const int r1 = full - r0 < kPassRows ? full : r0 + kPassRows;
        for (r = r0; r < r1; r += L)
            sum = add_in_order(sum, (w ? vload(w + r) : vsplat(1.0)) *
                                        binomial_loss(vload(a.y + r), vload(a.f + r), vload(a.e + r)));
        for (r = r0; r < r1; r += L) dot_tile<G>(x, r, vload(v + r), acc);
    }
    r = full;
    if (r < n) {
        double yl[L] = {}, fl[L] = {}, el[L] = {};
        for (int k = 0; r + k < n; ++k) {
            yl[k] = a.y[r + k];
            fl[k] = a.f[r + k];
            el[k] = a.e[r + k];
        }
        vstore(terms, binomial_loss(vload(yl), vload(fl), vload(el)));
        for (int k = 0; r + k < n; ++k) sum = sum + (w ? w[r + k] : 1.0) * terms[k];
    }
    pass_sums<G>(a, x, v, r, acc);
    return sum;
}

// pass<g> for 0 <= g <= G, with the columns of a, the last group's spare
// lanes on its last column.
template <int G, template <int> class Pass>
static double pass_of(int g, const FamilyPass &a, const double *const *x) {
    if constexpr (G > 0)
        if (g < G) return pass_of<G - 1, Pass>(g, a, x);
    return Pass<G>::run(a, x);
}
template <template <int> class Pass>
static double pass_on_columns(const FamilyPass &a) {
    constexpr int L = kLanes;
    const int groups = (a.count + L - 1) / L;
    const double *x[kDotCols];
    for (int j = 0; j < groups * L; ++j) x[j] = a.x[j < a.count ? j : a.count - 1];
    return pass_of<kDotCols / L, Pass>(groups, a, x);
}
template <int G>
struct FamilyPassOf {
    static double run(const FamilyPass &a, const double *const *x) { return family_pass_of<G>(a, x); }
};
template <int G>
struct BinomialRiskOf {
    static double run(const FamilyPass &a, const double *const *x) { return binomial_risk_of<G>(a, x); }
};

double family_pass(const FamilyPass &a) {
    ran(__func__);
    return pass_on_columns<FamilyPassOf>(a);
}

double binomial_risk_pass(const FamilyPass &a) {
    ran(__func__);
    return pass_on_columns<BinomialRiskOf>(a);
}

// One level's terms, the same operations in lanes and on one value: its
// coefficient ca from the sum e before the step, and the next step's
// coefficient d from e' after it.
template <class V>
static inline void level_terms(V nu, V lv, V e, V M, V zero, V *ca, V *t0, V *t1, V *ea, V *t2, V *t3) {
    *ca = nu * (zero + M * e);
    const V la = lv * *ca;
    *t0 = *ca * e;
    *t1 = *ca * (zero + la);
    *ea = e - la;
    const V d = zero + M * *ea;
    *t2 = *ea * d;
    *t3 = d * (zero + lv * d);
}

void level_update(const double *lev, const double *M, double nu, int k, double *coef, double *mine, double *sums) {
    ran(__func__);
    // The four sums on the lanes of kGroups vectors (sum q on lane q %
    // kLanes of vector q / kLanes; lanes past the fourth sum zeros): each
    // block of kLanes levels' terms transposed, so that one vector addition
    // a level adds its four terms, in ascending levels.  The chains of
    // additions are the bound, not the terms' products.
    constexpr int kGroups = kLanes >= 4 ? 1 : 4 / kLanes;
    vd acc[kGroups];
    {
        double lane[kGroups * kLanes] = {};
        for (int q = 0; q < 4; ++q) lane[q] = sums[q];
        for (int g = 0; g < kGroups; ++g) acc[g] = vload(lane + g * kLanes);
    }
    const vd vnu = vsplat(nu), vzero = vsplat(0.0);
    int a = 0;
    for (; a + kLanes <= k; a += kLanes) {
        vd t[4], ca, ea;
        level_terms(vnu, vload(lev + a), vload(mine + a), vload(M + a), vzero, &ca, &t[0], &t[1], &ea, &t[2], &t[3]);
        vstore(coef + a, ca);
        vstore(mine + a, ea);
#pragma GCC unroll 2
        for (int g = 0; g < kGroups; ++g) {
            vd x[kLanes];
#pragma GCC unroll 8
            for (int j = 0; j < kLanes; ++j) x[j] = g * kLanes + j < 4 ? t[g * kLanes + j] : vzero;
            transpose_round<1>(x);
#pragma GCC unroll 8
            for (int l = 0; l < kLanes; ++l) acc[g] = acc[g] + x[l];
        }
    }
    double s4[kGroups * kLanes];
    for (int g = 0; g < kGroups; ++g) vstore(s4 + g * kLanes, acc[g]);
    for (; a < k; ++a) {
        double ca, t0, t1, ea, t2, t3;
        level_terms(nu, lev[a], mine[a], M[a], 0.0, &ca, &t0, &t1, &ea, &t2, &t3);
        coef[a] = ca;
        mine[a] = ea;
        s4[0] = s4[0] + t0;
        s4[1] = s4[1] + t1;
        s4[2] = s4[2] + t2;
        s4[3] = s4[3] + t3;
    }
    for (int q = 0; q < 4; ++q) sums[q] = s4[q];
}

}  // namespace VRELKO_NS
}  // namespace vrelko

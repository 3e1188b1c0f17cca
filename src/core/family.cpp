// Boosting for the loss functions of generalized models: every sum in a
// fixed order (ascending rows or columns, from +0.0), the exponentials from
// the risk sets' exp_block (exp_fixed's bits on every path) and the
// logarithm from log_fixed, so a fit has the same bits on every CPU.
#include "fp_contract_off.h"

#include "family.h"
#include "cross.h"
#include "risk_sets.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vrelko {

double log_fixed(double x) {
    // fdlibm's e_log.c: x = 2^k (1 + f) with sqrt(2)/2 < 1 + f < sqrt(2),
    // log(1 + f) = 2s + s R(s^2) with s = f / (2 + f).
    const double ln2_hi = 6.93147180369123816490e-01, ln2_lo = 1.90821492927058770002e-10,
                 two54 = 1.80143985094819840000e+16, Lg1 = 6.666666666666735130e-01,
                 Lg2 = 3.999999999940941908e-01, Lg3 = 2.857142874366239149e-01,
                 Lg4 = 2.222219843214978396e-01, Lg5 = 1.818357216161805012e-01,
                 Lg6 = 1.531383769920937332e-01, Lg7 = 1.479819860511658591e-01;
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    int32_t hx = (int32_t)(bits >> 32);
    const uint32_t lx = (uint32_t)bits;
    int k = 0;
    if (hx < 0x00100000) {  // x < 2^-1022, negative or NaN with the sign bit
        if (((hx & 0x7fffffff) | lx) == 0) return -HUGE_VAL;  // log(+-0)
        if (hx < 0) return (x - x) / 0.0;                     // log(negative) is NaN
        k -= 54;
        x *= two54;  // subnormal: scale up
        std::memcpy(&bits, &x, sizeof bits);
        hx = (int32_t)(bits >> 32);
    }
    if (hx >= 0x7ff00000) return x + x;  // +Inf or NaN
    k += (hx >> 20) - 1023;
    hx &= 0x000fffff;
    const int32_t i0 = (hx + 0x95f64) & 0x100000;
    // x, or x / 2, scaled into [sqrt(2)/2, sqrt(2)).
    bits = ((uint64_t)(uint32_t)(hx | (i0 ^ 0x3ff00000)) << 32) | (bits & 0xffffffffULL);
    std::memcpy(&x, &bits, sizeof x);
    k += (i0 >> 20);
    const double f = x - 1.0;
    const double dk = (double)k;
    if ((0x000fffff & (2 + hx)) < 3) {  // |f| < 2^-20
        if (f == 0.0) return k == 0 ? 0.0 : dk * ln2_hi + dk * ln2_lo;
        const double R = f * f * (0.5 - 0.33333333333333333 * f);
        return k == 0 ? f - R : dk * ln2_hi - ((R - dk * ln2_lo) - f);
    }
    const double s = f / (2.0 + f), z = s * s, w = z * z;
    int32_t i = hx - 0x6147a;
    const int32_t j = 0x6b851 - hx;
    const double t1 = w * (Lg2 + w * (Lg4 + w * Lg6));
    const double t2 = z * (Lg1 + w * (Lg3 + w * (Lg5 + w * Lg7)));
    i |= j;
    const double R = t2 + t1;
    if (i > 0) {
        const double hfsq = 0.5 * f * f;
        if (k == 0) return f - (hfsq - s * (hfsq + R));
        return dk * ln2_hi - ((hfsq - (s * (hfsq + R) + dk * ln2_lo)) - f);
    }
    if (k == 0) return f - s * (f - R);
    return dk * ln2_hi - ((s * (f - R) - dk * ln2_lo) - f);
}

namespace {

inline double weight(const double *w, int i) { return w ? w[i] : 1.0; }

// exp(sign * f[i]) into e, on the path's kernels (exp_fixed's bits).
void exps(Isa isa, const double *f, double sign, int n, double *e) {
    for (int i = 0; i < n; ++i) e[i] = sign * f[i];
    VRELKO_DISPATCH(isa, exp_block(e, e, n));
}

// The lower median of |y - f| (Huber's adaptive delta); a: n doubles.
double median_abs(const double *y, const double *f, int n, double *a) {
    if (n == 0) return 0.0;
    for (int i = 0; i < n; ++i) a[i] = std::fabs(y[i] - f[i]);
    const int mid = (n - 1) / 2;
    std::nth_element(a, a + mid, a + n);
    return a[mid];
}

double huber_delta(const Family &fam, const double *y, const double *f, int n, double *a) {
    return fam.delta > 0.0 ? fam.delta : median_abs(y, f, n, a);
}

// The sum over i, ascending, of w[i] * loss[i] (loss in l).
double weighted_sum(const double *l, const double *w, int n) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) s = s + weight(w, i) * l[i];
    return s;
}

struct YW {
    double y, w;
};

// The weighted tau-quantile: the smallest y whose weight from below (ties
// included) reaches tau of the total; yw: n pairs of room.
double weighted_quantile(const double *y, const double *w, int n, double tau, YW *yw) {
    double total = 0.0;
    for (int i = 0; i < n; ++i) {
        yw[i] = {y[i], weight(w, i)};
        total = total + yw[i].w;
    }
    // Sorted by value, then weight: one order whatever the sort's internals.
    std::sort(yw, yw + n, [](const YW &a, const YW &b) { return a.y < b.y || (a.y == b.y && a.w < b.w); });
    const double target = tau * total;
    double below = 0.0;
    for (int i = 0; i < n; ++i) {
        below = below + yw[i].w;
        if ((i + 1 == n || yw[i + 1].y != yw[i].y) && below >= target)
            return yw[i].y;
    }
    return yw[n - 1].y;
}

}  // namespace

void family_ngradient(Isa isa, const Family &fam, const double *y, const double *f, int n,
                      double *u, double *scratch) {
    switch (fam.kind) {
    case kGaussian:
        for (int i = 0; i < n; ++i) u[i] = y[i] - f[i];
        break;
    case kBinomial:
        exps(isa, f, -1.0, n, scratch);
        for (int i = 0; i < n; ++i) u[i] = y[i] - 1.0 / (1.0 + scratch[i]);
        break;
    case kPoisson:
        exps(isa, f, 1.0, n, scratch);
        for (int i = 0; i < n; ++i) u[i] = y[i] - scratch[i];
        break;
    case kGamma:
        exps(isa, f, -1.0, n, scratch);
        for (int i = 0; i < n; ++i) u[i] = y[i] * scratch[i] - 1.0;
        break;
    case kHuber: {
        const double d = huber_delta(fam, y, f, n, scratch);
        for (int i = 0; i < n; ++i) {
            const double r = y[i] - f[i];
            u[i] = r > d ? d : r < -d ? -d : r;
        }
        break;
    }
    case kQuantile:
        for (int i = 0; i < n; ++i) u[i] = y[i] - f[i] < 0.0 ? fam.tau - 1.0 : fam.tau;
        break;
    case kExpectile:
        for (int i = 0; i < n; ++i) {
            const double r = y[i] - f[i];
            u[i] = (r < 0.0 ? 2.0 * (1.0 - fam.tau) : 2.0 * fam.tau) * r;
        }
        break;
    }
}

double family_risk(Isa isa, const Family &fam, const double *y, const double *f, const double *w,
                   int n, double *scratch) {
    double *l = scratch;
    switch (fam.kind) {
    case kGaussian:
        for (int i = 0; i < n; ++i) l[i] = (y[i] - f[i]) * (y[i] - f[i]);
        break;
    case kBinomial:
        // log(1 + exp(f)) - y f, as max(f, 0) + log(1 + exp(-|f|)) - y f.
        for (int i = 0; i < n; ++i) l[i] = -std::fabs(f[i]);
        VRELKO_DISPATCH(isa, exp_block(l, l, n));
        for (int i = 0; i < n; ++i)
            l[i] = ((f[i] > 0.0 ? f[i] : 0.0) + log_fixed(1.0 + l[i])) - y[i] * f[i];
        break;
    case kPoisson:
        exps(isa, f, 1.0, n, l);
        for (int i = 0; i < n; ++i) l[i] = l[i] - y[i] * f[i];
        break;
    case kGamma:
        exps(isa, f, -1.0, n, l);
        for (int i = 0; i < n; ++i) l[i] = y[i] * l[i] + f[i];
        break;
    case kHuber: {
        const double d = huber_delta(fam, y, f, n, l);
        for (int i = 0; i < n; ++i) {
            const double r = std::fabs(y[i] - f[i]);
            l[i] = r <= d ? 0.5 * (r * r) : d * (r - 0.5 * d);
        }
        break;
    }
    case kQuantile:
        for (int i = 0; i < n; ++i) {
            const double r = y[i] - f[i];
            l[i] = r * (r < 0.0 ? fam.tau - 1.0 : fam.tau);
        }
        break;
    case kExpectile:
        for (int i = 0; i < n; ++i) {
            const double r = y[i] - f[i];
            l[i] = (r < 0.0 ? 1.0 - fam.tau : fam.tau) * (r * r);
        }
        break;
    }
    return weighted_sum(l, w, n);
}

bool family_offset(const Family &fam, const double *y, const double *w, int n, double *scratch,
                   double *offset) {
    double sw = 0.0, swy = 0.0;
    for (int i = 0; i < n; ++i) {
        sw = sw + weight(w, i);
        swy = swy + weight(w, i) * y[i];
    }
    const double mean = sw > 0.0 ? swy / sw : 0.0;
    switch (fam.kind) {
    case kGaussian:
        *offset = mean;
        return true;
    case kBinomial:
        *offset = log_fixed(mean / (1.0 - mean));
        return mean > 0.0 && mean < 1.0;
    case kPoisson:
    case kGamma:
        *offset = log_fixed(mean);
        return mean > 0.0;
    case kQuantile:
        *offset = n ? weighted_quantile(y, w, n, fam.tau, (YW *)(void *)scratch) : 0.0;
        return true;
    case kHuber: {
        const double med = n ? weighted_quantile(y, w, n, 0.5, (YW *)(void *)scratch) : 0.0;
        if (!(fam.delta > 0.0)) {
            *offset = med;
            return true;
        }
        // The root of sum w psi(y - c), which falls as c grows: bisection
        // between the smallest and the largest y until it cannot narrow.
        double lo = med, hi = med;
        for (int i = 0; i < n; ++i) {
            lo = y[i] < lo ? y[i] : lo;
            hi = y[i] > hi ? y[i] : hi;
        }
        for (int it = 0; it < 2100; ++it) {
            const double c = lo + 0.5 * (hi - lo);
            if (!(c > lo && c < hi)) break;
            double g = 0.0;
            for (int i = 0; i < n; ++i) {
                const double r = y[i] - c;
                g = g + weight(w, i) * (r > fam.delta ? fam.delta : r < -fam.delta ? -fam.delta : r);
            }
            if (g > 0.0) lo = c;
            else if (g < 0.0) hi = c;
            else lo = hi = c;
        }
        *offset = lo + 0.5 * (hi - lo);
        return true;
    }
    case kExpectile: {
        // c = sum a y / sum a with a = w |tau - [y < c]|, from the mean,
        // until c repeats (the weights change only where c passes a y).
        double c = mean;
        for (int it = 0; it < 1000; ++it) {
            double sa = 0.0, say = 0.0;
            for (int i = 0; i < n; ++i) {
                const double a = weight(w, i) * (y[i] < c ? 1.0 - fam.tau : fam.tau);
                sa = sa + a;
                say = say + a * y[i];
            }
            const double next = sa > 0.0 ? say / sa : c;
            if (next == c) break;
            c = next;
        }
        *offset = c;
        return true;
    }
    }
    return false;
}

namespace {

int widest(const Learners &L) {
    int k = 1;
    for (int s = 0; s < L.nb; ++s) k = L.width[s] > k ? L.width[s] : k;
    return k;
}

}  // namespace

size_t learners_gram_size(const Learners &L) {
    size_t g = 0;
    for (int s = 0; s < L.nb; ++s) g += (size_t)L.width[s] * L.width[s];
    return g > 0 ? g : 1;
}

size_t learners_scratch_size(const Learners &L) {
    const int k = widest(L);
    return cross_scratch_size(k, k) + (size_t)k;  // the cross product and k column pointers
}

bool learners_setup(Isa isa, const Learners &L, double *idg, double *gram, double *scratch,
                    const Interrupt *irq) {
    weighted_squares(L.x, L.p, L.w, L.n, idg);
    for (int j = 0; j < L.p; ++j) idg[j] = idg[j] > 0.0 ? 1.0 / idg[j] : 0.0;
    const int k = widest(L);
    const double **cols = (const double **)(void *)(scratch + cross_scratch_size(k, k));
    double *g = gram;
    for (int s = 0; s < L.nb; ++s) {
        const int ws = L.width[s];
        for (int e = 0; e < ws; ++e) cols[e] = L.left[s] + (ptrdiff_t)e * L.n;
        if (!cross_product(isa, cols, ws, cols, ws, L.w, L.n, true, g, scratch, irq)) return false;
        g += (size_t)ws * ws;
    }
    return true;
}

size_t select_scratch_size(const Learners &L) {
    return (size_t)L.n + (size_t)L.p + 2 * (size_t)widest(L) + 1;
}

int select_fit(const Learners &L, const double *idg, const double *gram, const double *u,
               double nu, double *work, double *coef, double *fit) {
    const int n = L.n, p = L.p, k = widest(L);
    double *v = work, *c = v + n, *d = c + p, *e = d + k;
    for (int i = 0; i < n; ++i) v[i] = L.w ? L.w[i] * u[i] : u[i];
    // The gains as boost_l2 forms them: c_j^2 / x_j^T W x_j for a linear
    // learner, 2 e^T d - d^T G d for a smoother (d = R^T u, e = L^T W u).
    dot_columns(L.x, p, v, n, c);
    int best = -1;
    double top = -HUGE_VAL;
    for (int j = 0; j < p; ++j) {
        const double g = (c[j] * c[j]) * idg[j];
        if (g > top) {
            top = g;
            best = j;
        }
    }
    const double *G = gram;
    for (int s = 0; s < L.nb; ++s) {
        const int ws = L.width[s];
        const double *Ls = L.left[s], *Rs = L.right[s];
        double ed = 0.0, dgd = 0.0;
        for (int a = 0; a < ws; ++a) {
            double ds = 0.0, es = 0.0;
            const double *rc = Rs + (ptrdiff_t)a * n, *lc = Ls + (ptrdiff_t)a * n;
            for (int i = 0; i < n; ++i) ds = ds + rc[i] * u[i];
            for (int i = 0; i < n; ++i) es = es + lc[i] * v[i];
            d[a] = ds;
            e[a] = es;
        }
        for (int a = 0; a < ws; ++a) ed = ed + e[a] * d[a];
        for (int a = 0; a < ws; ++a) {
            double gd = 0.0;
            for (int b = 0; b < ws; ++b) gd = gd + G[a + (ptrdiff_t)b * ws] * d[b];
            dgd = dgd + d[a] * gd;
        }
        const double g = (ed + ed) - dgd;
        if (g > top) {
            top = g;
            best = p + s;
            for (int a = 0; a < ws; ++a) coef[a] = d[a];
        }
        G += (size_t)ws * ws;
    }
    if (best < 0) return -1;
    if (best < p) {
        const double s = nu * (c[best] * idg[best]);
        coef[0] = s;
        const double *x = L.x[best];
        for (int i = 0; i < n; ++i) fit[i] = s * x[i];
        return best;
    }
    // The smoother's coefficients nu d (d kept in coef) and its fit L (nu d).
    const int ws = L.width[best - p];
    const double *Ls = L.left[best - p];
    for (int a = 0; a < ws; ++a) coef[a] = nu * coef[a];
    for (int i = 0; i < n; ++i) {
        double s = 0.0;
        for (int a = 0; a < ws; ++a) s = s + Ls[i + (ptrdiff_t)a * n] * coef[a];
        fit[i] = s;
    }
    return best;
}

size_t boost_family_scratch_size(const Learners &L) {
    const size_t n = (size_t)L.n;
    return 3 * n + (size_t)L.p + learners_gram_size(L) + select_scratch_size(L) +
           learners_scratch_size(L) + (size_t)widest(L);
}

int boost_family(Isa isa, const Learners &L, const Family &fam, const double *y, const double *f0,
                 double nu, int mstop, double *scratch, int *path, double *inc, double *risk,
                 double *f, int *at, const Interrupt *irq) {
    const int n = L.n;
    double *u = scratch, *tmp = u + n, *fit = tmp + n, *idg = fit + n, *gram = idg + L.p,
           *work = gram + learners_gram_size(L), *setup = work + select_scratch_size(L),
           *coef = setup + learners_scratch_size(L);
    if (!learners_setup(isa, L, idg, gram, setup, irq)) return 1;
    for (int i = 0; i < n; ++i) f[i] = f0[i];
    risk[0] = family_risk(isa, fam, y, f, L.w, n, tmp);
    Poll poll = {irq, 0.0};
    ptrdiff_t o = 0;
    for (int m = 0; m < mstop; ++m) {
        family_ngradient(isa, fam, y, f, n, u, tmp);
        if (!all_finite(u, n)) {
            *at = m;
            return 3;
        }
        const int best = select_fit(L, idg, gram, u, nu, work, coef, fit);
        if (best < 0) {
            *at = m;
            return 2;
        }
        path[m] = best;
        const int ws = best < L.p ? 1 : L.width[best - L.p];
        for (int a = 0; a < ws; ++a) inc[o++] = coef[a];
        for (int i = 0; i < n; ++i) f[i] = f[i] + fit[i];
        risk[m + 1] = family_risk(isa, fam, y, f, L.w, n, tmp);
        double cols = (double)L.p + 8.0;
        for (int s = 0; s < L.nb; ++s) cols += 2.0 * L.width[s];
        if (vrelko::poll(poll, cols * n)) return 1;
    }
    return 0;
}

}  // namespace vrelko

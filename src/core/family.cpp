// Boosting for the loss functions of generalized models: every sum in a
// fixed order (ascending rows or columns, from +0.0), the exponentials from
// the risk sets' exp_block (exp_fixed's bits on every path) and the
// logarithm from log_fixed, so a fit has the same bits on every CPU.
#include "fp_contract_off.h"

#include "family.h"
#include "cross.h"
#include "risk_sets.h"

#define VRELKO_KERNEL_FILE "family_kernels.h"
#include "simd_paths.h"
#undef VRELKO_KERNEL_FILE

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vrelko {

double log_fixed(double x) { return portable::log_one(x); }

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

namespace {

// Rows per block of family_eval: the block's exponentials and logarithms
// stay in L1 between the passes over it.
constexpr int kEvalRows = 512;

// The losses l and, where u is not null, the negative gradients of count
// rows; e: count doubles of room.  d: Huber's delta.
void eval_rows(Isa isa, const Family &fam, double d, const double *y, const double *f, int count,
               double *u, double *e, double *l) {
    switch (fam.kind) {
    case kGaussian:
        for (int i = 0; i < count; ++i) {
            l[i] = (y[i] - f[i]) * (y[i] - f[i]);
            if (u) u[i] = y[i] - f[i];
        }
        break;
    case kBinomial:
        // With e = exp(-|f|): the loss max(f, 0) + log(1 + e) - y f and the
        // mean 1 / (1 + e) for f >= 0, e / (1 + e) below (family_kernels.h).
        VRELKO_DISPATCH(isa, binomial_rows(y, f, count, u, l));
        break;
    case kPoisson:
        exps(isa, f, 1.0, count, e);
        for (int i = 0; i < count; ++i) {
            l[i] = e[i] - y[i] * f[i];
            if (u) u[i] = y[i] - e[i];
        }
        break;
    case kGamma:
        exps(isa, f, -1.0, count, e);
        for (int i = 0; i < count; ++i) {
            l[i] = y[i] * e[i] + f[i];
            if (u) u[i] = y[i] * e[i] - 1.0;
        }
        break;
    case kHuber:
        for (int i = 0; i < count; ++i) {
            const double r = y[i] - f[i], a = std::fabs(r);
            l[i] = a <= d ? 0.5 * (a * a) : d * (a - 0.5 * d);
            if (u) u[i] = r > d ? d : r < -d ? -d : r;
        }
        break;
    case kQuantile:
        for (int i = 0; i < count; ++i) {
            const double r = y[i] - f[i], g = r < 0.0 ? fam.tau - 1.0 : fam.tau;
            l[i] = r * g;
            if (u) u[i] = g;
        }
        break;
    case kExpectile:
        for (int i = 0; i < count; ++i) {
            const double r = y[i] - f[i], a = r < 0.0 ? 1.0 - fam.tau : fam.tau;
            l[i] = a * (r * r);
            if (u) u[i] = (a + a) * r;
        }
        break;
    }
}

}  // namespace

double family_eval(Isa isa, const Family &fam, const double *y, const double *f, const double *w,
                   int n, double *u, double *scratch) {
    const double d = fam.kind == kHuber ? huber_delta(fam, y, f, n, scratch) : 0.0;
    const int block = n < kEvalRows ? n : kEvalRows;
    double *e = scratch, *l = scratch + block;
    // Block by block, the weighted sum going on in ascending rows.
    double sum = 0.0;
    for (int i0 = 0; i0 < n; i0 += kEvalRows) {
        const int count = n - i0 < kEvalRows ? n - i0 : kEvalRows;
        eval_rows(isa, fam, d, y + i0, f + i0, count, u ? u + i0 : nullptr, e, l);
        for (int i = 0; i < count; ++i) sum = sum + weight(w, i0 + i) * l[i];
    }
    return sum;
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

// The most coefficients a learner has.
int widest(const Learners &L) {
    int k = 1;
    for (int s = 0; s < L.nb; ++s) k = L.width[s] > k ? L.width[s] : k;
    for (int b = 0; b < L.nl; ++b) k = L.bases[b].k > k ? L.bases[b].k : k;
    return k;
}

// The doubles of a basis learner's B^T W B in the setup.
size_t basis_gram_size(const Learners &L, int b) {
    return learner_diagonal(L, b) ? (size_t)L.bases[b].k : (size_t)L.bases[b].k * L.bases[b].k;
}

// The widest smoother pair.
int widest_pair(const Learners &L) {
    int k = 1;
    for (int s = 0; s < L.nb; ++s) k = L.width[s] > k ? L.width[s] : k;
    return k;
}



}  // namespace

int learner_width(const Learners &L, int j) {
    return j < L.p ? 1 : j < L.p + L.nb ? L.width[j - L.p] : L.bases[j - L.p - L.nb].k;
}

size_t learners_gram_size(const Learners &L) {
    size_t g = 0;
    for (int s = 0; s < L.nb; ++s) g += (size_t)L.width[s] * L.width[s];
    for (int b = 0; b < L.nl; ++b) g += basis_gram_size(L, b);
    return g > 0 ? g : 1;
}

size_t learners_scratch_size(const Learners &L) {
    const int k = widest_pair(L);
    size_t size = cross_scratch_size(k, k) + (size_t)k;  // the cross product and k column pointers
    for (int b = 0; b < L.nl; ++b) {
        if (learner_diagonal(L, b)) continue;
        const size_t sb = basis_cross_scratch_size(0, L.bases + b, 1);
        size = sb > size ? sb : size;
    }
    return size;
}

bool learners_setup(Isa isa, const Learners &L, double *idg, double *gram, double *scratch,
                    const Interrupt *irq) {
    weighted_squares(L.x, L.p, L.w, L.n, idg);
    for (int j = 0; j < L.p; ++j) idg[j] = idg[j] > 0.0 ? 1.0 / idg[j] : 0.0;
    const int k = widest_pair(L);
    const double **cols = (const double **)(void *)(scratch + cross_scratch_size(k, k));
    double *g = gram;
    for (int s = 0; s < L.nb; ++s) {
        const int ws = L.width[s];
        for (int e = 0; e < ws; ++e) cols[e] = L.left[s] + (ptrdiff_t)e * L.n;
        if (!cross_product(isa, cols, ws, cols, ws, L.w, L.n, true, g, scratch, irq)) return false;
        g += (size_t)ws * ws;
    }
    for (int b = 0; b < L.nl; ++b) {
        if (learner_diagonal(L, b)) {
            // One value a row: g[j] the sum over j's rows of v (v w), as
            // basis_cross forms a diagonal element.
            const BasisRows &B = L.bases[b];
            for (int j = 0; j < B.k; ++j) g[j] = 0.0;
            for (int i = 0; i < L.n; ++i) {
                if (B.first[i] < B.origin) continue;
                const double v = *basis_row(B, i);
                g[B.first[i] - B.origin] += v * (L.w ? v * L.w[i] : v);
            }
        } else if (!basis_cross(isa, nullptr, 0, L.bases + b, 1, nullptr, 0, L.w, L.n, g, scratch, irq)) {
            return false;
        }
        g += basis_gram_size(L, b);
    }
    return true;
}

namespace {

// A smoother's decrease of the weighted RSS as boost_l2 forms it: 2 e^T d -
// d^T G d, with d its coefficients and e = L^T W u (k each); G k x k with
// leading dimension ld.
double smoother_gain(const double *e, const double *d, const double *G, int k, ptrdiff_t ld) {
    double ed = 0.0, dgd = 0.0;
    for (int a = 0; a < k; ++a) ed = ed + e[a] * d[a];
    for (int a = 0; a < k; ++a) {
        double gd = 0.0;
        for (int b = 0; b < k; ++b) gd = gd + G[a + b * ld] * d[b];
        dgd = dgd + d[a] * gd;
    }
    return (ed + ed) - dgd;
}

// d = M e for a basis learner's k x k solve M.
void solve_times(const double *M, const double *e, int k, double *d) {
    for (int a = 0; a < k; ++a) {
        double da = 0.0;
        for (int q = 0; q < k; ++q) da = da + M[a + (ptrdiff_t)q * k] * e[q];
        d[a] = da;
    }
}

// A diagonal learner's d = M e and gain 2 e^T d - d^T G d, M and G held as
// their diagonals: the dense form's sums less their zero terms, so the same
// bits, in one pass.
// (The levels path's update pass, level_update, forms the same terms in
// lanes.)
double diagonal_gain(const double *e, const double *M, const double *G, int k, double *d) {
    double ed = 0.0, dgd = 0.0;
    for (int a = 0; a < k; ++a) {
        const double da = 0.0 + M[a] * e[a];
        d[a] = da;
        ed = ed + e[a] * da;
        dgd = dgd + da * (0.0 + G[a] * da);
    }
    return (ed + ed) - dgd;
}

// Learner `at` becomes the best where its gain g beats *top (ties: the
// earlier one), its coefficients d kept in coef.
void take_gain(double g, int at, const double *d, int k, double *top, int *best, double *coef) {
    if (!(g > *top)) return;
    *top = g;
    *best = at;
    for (int a = 0; a < k; ++a) coef[a] = d[a];
}

}  // namespace

size_t select_scratch_size(const Learners &L) {
    return (L.w ? (size_t)L.n : 0) + (size_t)L.p + 2 * (size_t)widest(L) + 1;
}

namespace {

// Where select_fit's work holds its sums c = x^T W u: after W u (n
// doubles, where there are weights).
double *select_sums(const Learners &L, double *work) { return L.w ? work + L.n : work; }

// select_fit from u and v = W u, with c[j] = x_j^T v given for j < done
// (work as select_fit's: c at select_sums).
int select_from(Isa isa, const Learners &L, const double *idg, const double *gram, const double *u,
                const double *v, int done, double nu, double *work, double *coef) {
    const int n = L.n, p = L.p, k = widest(L);
    double *c = select_sums(L, work), *d = c + p, *e = d + k;
    // The gains as boost_l2 forms them: c_j^2 / x_j^T W x_j for a linear
    // learner, 2 e^T d - d^T G d for a smoother (d = R^T u, e = L^T W u).
    dot_columns(isa, L.x + done, p - done, v, n, c + done);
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
        for (int a = 0; a < ws; ++a) {
            double ds = 0.0, es = 0.0;
            const double *rc = Rs + (ptrdiff_t)a * n, *lc = Ls + (ptrdiff_t)a * n;
            for (int i = 0; i < n; ++i) ds = ds + rc[i] * u[i];
            for (int i = 0; i < n; ++i) es = es + lc[i] * v[i];
            d[a] = ds;
            e[a] = es;
        }
        take_gain(smoother_gain(e, d, G, ws, ws), p + s, d, ws, &top, &best, coef);
        G += (size_t)ws * ws;
    }
    // A basis's: e = B^T W u from its nonzero values, d = M e.
    for (int b = 0; b < L.nl; ++b) {
        const int kb = L.bases[b].k;
        const double *Mb = L.M[b];
        basis_transpose_times(L.bases[b], v, n, e);
        double g;
        if (learner_diagonal(L, b)) {
            g = diagonal_gain(e, Mb, G, kb, d);
        } else {
            solve_times(Mb, e, kb, d);
            g = smoother_gain(e, d, G, kb, kb);
        }
        take_gain(g, p + L.nb + b, d, kb, &top, &best, coef);
        G += basis_gram_size(L, b);
    }
    if (best < 0) return -1;
    if (best < p) {
        coef[0] = nu * (c[best] * idg[best]);
    } else {
        // The smoother's coefficients nu d (d kept in coef).
        for (int a = 0; a < learner_width(L, best); ++a) coef[a] = nu * coef[a];
    }
    return best;
}

}  // namespace

int select_fit(Isa isa, const Learners &L, const double *idg, const double *gram, const double *u,
               double nu, double *work, double *coef, double *fit) {
    const int n = L.n;
    const double *v = u;
    if (L.w) {
        for (int i = 0; i < n; ++i) work[i] = L.w[i] * u[i];
        v = work;
    }
    const int best = select_from(isa, L, idg, gram, u, v, 0, nu, work, coef);
    if (best < 0) return -1;
    if (fit) {
        for (int i = 0; i < n; ++i) fit[i] = 0.0;
        add_fit(L, best, coef, fit);
    }
    return best;
}

int learners_step(Isa isa, const Learners &L, const double *idg, const double *gram, const double *u, double nu,
                  double *work, double *coef, double *f, double *inc, ptrdiff_t *o) {
    const int best = select_fit(isa, L, idg, gram, u, nu, work, coef, nullptr);
    if (best < 0) return -1;
    const int ws = learner_width(L, best);
    for (int a = 0; a < ws; ++a) inc[(*o)++] = coef[a];
    add_fit(L, best, coef, f);
    return best;
}

double learners_step_columns(const Learners &L) {
    double cols = (double)L.p + 8.0;
    for (int s = 0; s < L.nb; ++s) cols += 2.0 * L.width[s];
    for (int b = 0; b < L.nl; ++b) cols += 2.0 * L.bases[b].width + (double)basis_gram_size(L, b) / (L.n + 1.0);
    return cols;
}

void add_fit(const Learners &L, int best, const double *coef, double *f) {
    const int n = L.n, p = L.p;
    if (best < p) {
        const double s = coef[0], *x = L.x[best];
        for (int i = 0; i < n; ++i) f[i] = f[i] + s * x[i];
        return;
    }
    if (best >= p + L.nb) {
        basis_add_times(L.bases[best - p - L.nb], coef, n, f);
        return;
    }
    const int ws = L.width[best - p];
    const double *Ls = L.left[best - p];
    for (int i = 0; i < n; ++i) {
        double s = 0.0;
        for (int a = 0; a < ws; ++a) s = s + Ls[i + (ptrdiff_t)a * n] * coef[a];
        f[i] = f[i] + s;
    }
}

namespace {

// A step's passes: family_pass, then binomial_risk_pass where the first
// defers the risk to it.
double step_pass(Isa isa, const FamilyPass &pass, const FamilyPass &rest) {
    const double risk = VRELKO_DISPATCH(isa, family_pass(pass));
    return pass.e ? VRELKO_DISPATCH(isa, binomial_risk_pass(rest)) : risk;
}

}  // namespace

size_t boost_family_scratch_size(const Learners &L) {
    const size_t n = (size_t)L.n;
    return 3 * n + (size_t)L.p + learners_gram_size(L) + select_scratch_size(L) +
           learners_scratch_size(L) + (size_t)widest(L);
}

int boost_family(Isa isa, const Learners &L, const Family &fam, const double *y, const double *f0,
                 double nu, int mstop, double *scratch, int *path, double *inc, double *risk,
                 double *f, int *at, const Interrupt *irq) {
    const int n = L.n;
    double *u = scratch, *tmp = u + n, *idg = tmp + 2 * (size_t)n, *gram = idg + L.p,
           *work = gram + learners_gram_size(L), *setup = work + select_scratch_size(L),
           *coef = setup + learners_scratch_size(L);
    if (!learners_setup(isa, L, idg, gram, setup, irq)) return 1;
    for (int i = 0; i < n; ++i) f[i] = f0[i];
    Poll poll = {irq, 0.0};
    const double cols = learners_step_columns(L);
    ptrdiff_t o = 0;
    if (fam.kind == kHuber && !(fam.delta > 0.0)) {
        // Huber's delta from all of f before any gradient: a pass for it,
        // then one for the rest.  The gradient at f and the risk there in
        // one pass: the risk after step m, the gradient of step m + 1.
        risk[0] = family_eval(isa, fam, y, f, L.w, n, mstop > 0 ? u : nullptr, tmp);
        for (int m = 0; m < mstop; ++m) {
            if (!all_finite(u, n)) {
                *at = m;
                return 3;
            }
            const int best = learners_step(isa, L, idg, gram, u, nu, work, coef, f, inc, &o);
            if (best < 0) {
                *at = m;
                return 2;
            }
            path[m] = best;
            risk[m + 1] = family_eval(isa, fam, y, f, L.w, n, m + 1 < mstop ? u : nullptr, tmp);
            if (vrelko::poll(poll, cols * n)) return 1;
        }
        return 0;
    }
    // Otherwise one pass a step: the last step's linear fit added to f, the
    // risk and gradient there, and the first block of columns' cross
    // products with it (family_pass); the binomial's logarithms beside the
    // second block's (binomial_risk_pass); the other columns and learners
    // after them.
    const int first = std::min(L.p, kDotCols),
              second = fam.kind == kBinomial ? std::min(L.p - first, kDotCols) : 0, done = first + second;
    bool finite;
    FamilyPass pass = {fam.kind, fam.tau, fam.delta, y, f, nullptr, 0.0, L.w, n, u, work, L.x, first,
                       select_sums(L, work), &finite, second > 0 ? tmp : nullptr};
    FamilyPass rest = pass;
    rest.x = L.x + first;
    rest.count = second;
    rest.c = select_sums(L, work) + first;
    const double *v = L.w ? work : u;
    risk[0] = step_pass(isa, pass, rest);
    for (int m = 0; m < mstop; ++m) {
        if (!finite) {
            *at = m;
            return 3;
        }
        const int best = select_from(isa, L, idg, gram, u, v, done, nu, work, coef);
        if (best < 0) {
            *at = m;
            return 2;
        }
        path[m] = best;
        const int ws = learner_width(L, best);
        for (int a = 0; a < ws; ++a) inc[o++] = coef[a];
        pass.xb = nullptr;
        if (best < L.p) {
            pass.xb = L.x[best];
            pass.s = coef[0];
        } else {
            add_fit(L, best, coef, f);
        }
        risk[m + 1] = step_pass(isa, pass, rest);
        if (vrelko::poll(poll, cols * n)) return 1;
    }
    return 0;
}

}  // namespace vrelko

namespace vrelko {

namespace {

// Where the sums of boost_l2_levels lie in its scratch.
struct LevelsLayout {
    int kd;                 // columns of D: x, the dense bases', r0
    size_t gd, level, cross, pair, state, work, acc, total;
};

LevelsLayout levels_layout(const Learners &L) {
    LevelsLayout o;
    int kd = L.p + 1, levels = 0, most = 0;
    size_t pairs = 0;
    for (int b = 0; b < L.nl; ++b) {
        if (!learner_diagonal(L, b)) {
            kd += L.bases[b].k;
            continue;
        }
        for (int a = 0; a < b; ++a)
            if (learner_diagonal(L, a)) pairs += (size_t)L.bases[a].k * L.bases[b].k;
        levels += L.bases[b].k;
        if (L.bases[b].k > most) most = L.bases[b].k;
    }
    o.kd = kd;
    o.gd = 0;
    o.level = o.gd + (size_t)kd * kd;
    o.cross = o.level + (size_t)levels;
    o.pair = o.cross + (size_t)levels * kd;
    o.state = o.pair + pairs;
    o.work = o.state + (size_t)kd + levels;
    // Even, so that with kd = 1 a level's two sums share a cache line.
    o.acc = (o.work + 2 * (size_t)widest(L) + 2) & ~(size_t)1;
    o.total = o.acc + (size_t)most * (kd + 1);
    return o;
}

}  // namespace

namespace {

// A diagonal learner's sums over the rows, in acc (a run of kd + 1 a level:
// its weight, then its sums with D's kd columns, r0 last), and with rss the
// sum r0^T W r0 in *rr.  Dense false (kd 1, D being r0 alone): the loop holds
// only a row's two read-modify-writes, short enough for many rows to be in
// flight while their levels' sums come from the second-level cache.  Unit:
// a factor's rows without weights whose one value, held once, is 1, as
// constants, so the multiplies by them fold away (x * 1 is x): the same
// bits.  Returns false when interrupted.
template <bool Dense, bool Unit = false>
bool level_sums(const Learners &L, const BasisRows &B, const BasisRows *dense, int nd, int kd, const double *y,
                const double *offset, ptrdiff_t ostep, bool rss, double *acc, double *rr, Poll &pl) {
    const int n = L.n, p = L.p, ka = kd + 1, *first = B.first, origin = B.origin;
    const double *vals = B.v, *w = L.w;
    const ptrdiff_t vstep = B.vstep;
    double sq = *rr;
    for (int r0b = 0; r0b < n; r0b += 65536) {
        const int r1 = n - r0b < 65536 ? n : r0b + 65536;
        for (int r = r0b; r < r1; ++r) {
            const double wr = Unit ? 1.0 : w ? w[r] : 1.0;
            // The residual y - offset as R's subtraction forms it.
            const double rv = y[r] - offset[r * ostep];
            if (rss) sq = sq + rv * (rv * wr);
            if (first[r] < origin) continue;
            const double v = Unit ? 1.0 : vals[r * vstep], vw = v * wr;
            double *t = acc + (ptrdiff_t)(first[r] - origin) * ka, *c = t + 1;
            t[0] = t[0] + v * vw;
            if constexpr (Dense) {
                for (int j = 0; j < p; ++j) c[j] = c[j] + L.x[j][r] * vw;
                int at = p;
                for (int q = 0; q < nd; ++q) {
                    const BasisRows &Q = dense[q];
                    if (Q.first[r] >= Q.origin) {
                        const double *vq = basis_row(Q, r);
                        for (int a = 0; a < Q.width; ++a) {
                            const ptrdiff_t col = at + (Q.first[r] - Q.origin) + basis_column(Q, a);
                            c[col] = c[col] + vq[a] * vw;
                        }
                    }
                    at += Q.k;
                }
            }
            c[kd - 1] = c[kd - 1] + rv * vw;
        }
        if (r1 < n && poll(pl, 65536.0 * kd)) return false;
    }
    *rr = sq;
    return true;
}

}  // namespace

size_t boost_l2_levels_scratch_size(const Learners &L) {
    const LevelsLayout o = levels_layout(L);
    int nd = 0;
    for (int b = 0; b < L.nl; ++b) nd += learner_diagonal(L, b) ? 0 : 1;
    // basis_cross's own scratch and the dense bases' rows after the sums,
    // then the residual as a column where dense columns take it so.
    const bool alone = L.p == 0 && nd == 0 && L.nl > 0;
    return o.total + basis_cross_scratch_size(L.p + 1, L.bases, L.nl) +
           (size_t)(nd + 1) * (sizeof(BasisRows) / sizeof(double) + 1) + (alone ? 0 : (size_t)L.n);
}

int boost_l2_levels(Isa isa, const Learners &L, const double *y, const double *offset, bool one_offset, double nu,
                    int mstop, double *scratch, int *path, double *inc, double *risk, int *excluded,
                    const Interrupt *irq) {
    const int n = L.n, p = L.p, nl = L.nl;
    const LevelsLayout o = levels_layout(L);
    const int kd = o.kd;
    double *Gd = scratch + o.gd, *lev = scratch + o.level, *cross = scratch + o.cross, *pair = scratch + o.pair;
    double *s = scratch + o.state, *d = scratch + o.work, *spare = d + widest(L);
    double *rest = scratch + o.total;
    for (size_t i = o.level; i < o.state; ++i) scratch[i] = 0.0;
    double *acc = scratch + o.acc;
    // D^T W D from the dense columns and bases.
    BasisRows *dense = (BasisRows *)(void *)(rest + basis_cross_scratch_size(p + 1, L.bases, nl));
    int nd = 0;
    for (int b = 0; b < nl; ++b)
        if (!learner_diagonal(L, b)) dense[nd++] = L.bases[b];
    // Without dense columns D is r0 alone: its one sum r0^T W r0 is formed
    // on the first diagonal learner's pass over the rows below, with the
    // bits of basis_cross's (r0 * (r0 * w) in ascending rows from +0.0),
    // not through the packed cross product, and r0 row by row on that pass.
    // With dense columns r0 is a column of theirs, formed first.
    const bool alone = p == 0 && nd == 0 && nl > 0;
    // The offset one value (ostep 0) or one a row; none is +0.0 (y - +0.0
    // is y, bit for bit).
    const double no_offset = 0.0;
    ptrdiff_t ostep = offset && !one_offset ? 1 : 0;
    if (!offset) offset = &no_offset;
    const double *r0 = y;
    if (!alone) {
        double *col = (double *)(void *)(dense + nd + 1);
        for (int i = 0; i < n; ++i) col[i] = y[i] - offset[i * ostep];
        r0 = col;
        offset = &no_offset;
        ostep = 0;
    }
    const double *tail[1] = {r0};
    if (!alone && !basis_cross(isa, L.x, p, dense, nd, tail, 1, L.w, n, Gd, rest, irq)) return 1;
    // The diagonal learners' sums, row by row: F^T W D as basis_cross forms
    // a factor column's products (z_j * (v w)), level weights v (v w).  A
    // level's weight and its kd sums lie together in acc while the rows run
    // (a row touches one run of memory, not kd + 1 strided places), then go
    // to lev and cross.
    Poll pl = {irq, 0.0};
    {
        double *lv = lev, *cr = cross;
        const int ka = kd + 1;
        bool rss_here = alone;
        for (int b = 0; b < nl; ++b) {
            if (!learner_diagonal(L, b)) continue;
            const BasisRows &B = L.bases[b];
            const int kb = B.k;
            for (size_t i = 0; i < (size_t)kb * ka; ++i) acc[i] = 0.0;
            double rr = 0.0;
            // Without dense columns the loop is a row's two read-modify-writes
            // and nothing else.
            const bool unit = kd == 1 && !L.w && B.vstep == 0 && B.v[0] == 1.0;
            const bool go =
                unit ? level_sums<false, true>(L, B, dense, nd, kd, r0, offset, ostep, rss_here, acc, &rr, pl)
                : kd == 1 ? level_sums<false>(L, B, dense, nd, kd, r0, offset, ostep, rss_here, acc, &rr, pl)
                          : level_sums<true>(L, B, dense, nd, kd, r0, offset, ostep, rss_here, acc, &rr, pl);
            if (!go) return 1;
            for (int l = 0; l < kb; ++l) {
                const double *t = acc + (ptrdiff_t)l * ka;
                lv[l] = t[0];
                for (int j = 0; j < kd; ++j) cr[l + (ptrdiff_t)j * kb] = t[1 + j];
            }
            if (rss_here) Gd[0] = rr;
            rss_here = false;
            lv += kb;
            cr += (size_t)kb * kd;
        }
        // Each pair a < b of diagonal learners: F_a^T W F_b (ka x kb).
        double *pr = pair;
        for (int b = 0; b < nl; ++b) {
            if (!learner_diagonal(L, b)) continue;
            for (int a = 0; a < b; ++a) {
                if (!learner_diagonal(L, a)) continue;
                const BasisRows &A = L.bases[a], &B = L.bases[b];
                for (int r = 0; r < n; ++r) {
                    if (A.first[r] < A.origin || B.first[r] < B.origin) continue;
                    const double wr = L.w ? L.w[r] : 1.0;
                    double &g = pr[(A.first[r] - A.origin) + (ptrdiff_t)(B.first[r] - B.origin) * A.k];
                    g = g + *basis_row(A, r) * (*basis_row(B, r) * wr);
                }
                pr += (size_t)A.k * B.k;
                if (poll(pl, (double)n)) return 1;
            }
        }
    }
    // s = Z^T W r0: D's columns then each diagonal learner's levels.
    for (int i = 0; i < kd; ++i) s[i] = Gd[i + (ptrdiff_t)(kd - 1) * kd];
    {
        double *sb = s + kd, *cr = cross;
        for (int b = 0; b < nl; ++b) {
            if (!learner_diagonal(L, b)) continue;
            const int kb = L.bases[b].k;
            for (int l = 0; l < kb; ++l) sb[l] = cr[l + (ptrdiff_t)(kd - 1) * kb];
            sb += kb;
            cr += (size_t)kb * kd;
        }
    }
    double rss = Gd[(ptrdiff_t)kd * kd - 1];
    risk[0] = rss;
    const int nlearn = p + nl;
    for (int j = 0; j < nlearn; ++j) excluded[j] = 1;
    ptrdiff_t out = 0;
    // The candidate's coefficients in d, the best's in kept: a new best
    // swaps them rather than copying.  A diagonal learner just taken has its
    // next gain formed in the pass that updates its sums (pre_gain; pre_b
    // -1: none), as diagonal_gain would form it; a diagonal learner's
    // coefficients 0 + M e are formed again where it is taken (the same
    // bits, and three fewer arrays of its levels in the cache).
    double *kept = spare, pre_gain = 0.0;
    int pre_b = -1;
    for (int m = 0; m < mstop; ++m) {
        // The gains from s, as select_fit forms them.
        int best = -1, bk = 1;
        double top = -HUGE_VAL;
        for (int j = 0; j < p; ++j) {
            const double dg = Gd[j + (ptrdiff_t)j * kd];
            const double g = (s[j] * s[j]) * (dg > 0.0 ? 1.0 / dg : 0.0);
            if (g > top) {
                top = g;
                best = j;
            }
        }
        int at = p;
        const double *sb = s + kd, *lv = lev;
        for (int b = 0; b < nl; ++b) {
            const int kb = L.bases[b].k;
            const double *Mb = L.M[b];
            double g;
            if (learner_diagonal(L, b)) {
                if (b == pre_b) {
                    g = pre_gain;
                } else {
                    g = diagonal_gain(sb, Mb, lv, kb, d);
                }
                sb += kb;
                lv += kb;
            } else {
                // Its block of D^T W D in place (leading dimension kd).
                solve_times(Mb, s + at, kb, d);
                g = smoother_gain(s + at, d, Gd + at + (ptrdiff_t)at * kd, kb, kd);
                at += kb;
            }
            if (g > top) {
                top = g;
                best = p + b;
                bk = kb;
                double *t = kept;
                kept = d;
                d = t;
            }
        }
        if (best < 0) return 2;
        pre_b = -1;
        path[m] = best;
        excluded[best] = 0;
        // nu times the coefficients, in place in inc: the step's own.
        double *coef = inc + out;
        const bool diagonal_best = best >= p && learner_diagonal(L, best - p);
        if (best < p) {
            const double dg = Gd[best + (ptrdiff_t)best * kd];
            coef[0] = nu * (s[best] * (dg > 0.0 ? 1.0 / dg : 0.0));
        } else if (!diagonal_best) {
            for (int a = 0; a < bk; ++a) coef[a] = nu * kept[a];
        }
        // r' = r - Z_J c: r'^T W r' = rss - 2 c^T s_J + c^T G_JJ c, then
        // s -= G[, J] c over every column.
        if (!diagonal_best) {
            int o0 = best;
            if (best >= p) {
                o0 = p;
                for (int b = 0; b < best - p; ++b) o0 += learner_diagonal(L, b) ? 0 : L.bases[b].k;
            }
            double cs = 0.0, cgc = 0.0;
            for (int a = 0; a < bk; ++a) cs = cs + coef[a] * s[o0 + a];
            for (int a = 0; a < bk; ++a) {
                double gc = 0.0;
                for (int q = 0; q < bk; ++q) gc = gc + Gd[(o0 + a) + (ptrdiff_t)(o0 + q) * kd] * coef[q];
                cgc = cgc + coef[a] * gc;
            }
            rss = (rss - (cs + cs)) + cgc;
            for (int i = 0; i < kd - 1; ++i) {
                double t = 0.0;
                for (int a = 0; a < bk; ++a) t = t + Gd[i + (ptrdiff_t)(o0 + a) * kd] * coef[a];
                s[i] = s[i] - t;
            }
            double *sl = s + kd;
            const double *cr = cross;
            for (int b = 0; b < nl; ++b) {
                if (!learner_diagonal(L, b)) continue;
                const int kb = L.bases[b].k;
                for (int l = 0; l < kb; ++l) {
                    double t = 0.0;
                    for (int a = 0; a < bk; ++a) t = t + cr[l + (ptrdiff_t)(o0 + a) * kb] * coef[a];
                    sl[l] = sl[l] - t;
                }
                sl += kb;
                cr += (size_t)kb * kd;
            }
        } else {
            const int bb = best - p;
            double *sl = s + kd, *mine = nullptr;
            const double *cr = cross, *lv2 = lev, *mycross = nullptr, *mylev = nullptr;
            for (int b = 0; b < nl; ++b) {
                if (!learner_diagonal(L, b)) continue;
                if (b == bb) {
                    mine = sl;
                    mycross = cr;
                    mylev = lv2;
                }
                sl += L.bases[b].k;
                lv2 += L.bases[b].k;
                cr += (size_t)L.bases[b].k * kd;
            }
            // c^T s_J and c^T G_JJ c from s_J before its update, and the
            // learner's next gain from s_J after it (no other step of this
            // one changes s_J), in one pass: four chains of sums side by side.
            // (diagonal_gain's terms, in lanes.)
            double sums[4] = {0.0, 0.0, 0.0, 0.0};
            VRELKO_DISPATCH(isa, level_update(mylev, L.M[bb], nu, bk, coef, mine, sums));
            const double cs = sums[0], cgc = sums[1], ed = sums[2], dgd = sums[3];
            pre_gain = (ed + ed) - dgd;
            pre_b = bb;
            rss = (rss - (cs + cs)) + cgc;
            for (int i = 0; i < kd - 1; ++i) {
                double t = 0.0;
                const double *ci = mycross + (ptrdiff_t)i * bk;
                for (int l = 0; l < bk; ++l) t = t + ci[l] * coef[l];
                s[i] = s[i] - t;
            }
            // The other diagonal learners through their pair sums.
            const double *pr = pair;
            double *sb2 = s + kd;
            for (int b = 0; b < nl; ++b) {
                if (!learner_diagonal(L, b)) continue;
                double *sa = s + kd;
                for (int a = 0; a < b; ++a) {
                    if (!learner_diagonal(L, a)) continue;
                    const int ka = L.bases[a].k, kb = L.bases[b].k;
                    if (b == bb) {
                        // s_a -= X_ab c
                        for (int i = 0; i < ka; ++i) {
                            double t = 0.0;
                            for (int l = 0; l < kb; ++l) t = t + pr[i + (ptrdiff_t)l * ka] * coef[l];
                            sa[i] = sa[i] - t;
                        }
                    } else if (a == bb) {
                        // s_b -= X_ab^T c
                        for (int l = 0; l < kb; ++l) {
                            double t = 0.0;
                            const double *pl = pr + (ptrdiff_t)l * ka;
                            for (int i = 0; i < ka; ++i) t = t + pl[i] * coef[i];
                            sb2[l] = sb2[l] - t;
                        }
                    }
                    pr += (size_t)ka * kb;
                    sa += ka;
                }
                sb2 += L.bases[b].k;
            }
        }
        out += bk;
        risk[m + 1] = rss;
        if (poll(pl, (double)kd * bk + (double)(o.state - o.level))) return 1;
    }
    return 0;
}

}  // namespace vrelko

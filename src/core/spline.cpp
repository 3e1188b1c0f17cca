// de Boor's recursion for the B-spline basis, row by row.
#include "fp_contract_off.h"

#include "spline.h"
#include "cross.h"

#include <cstddef>

namespace vrelko {

namespace {

// The knot interval of x: the largest m in [d, nt - d - 2] with t[m] <= x,
// by bisection (x inside the basis's range).
int knot_interval(const double *t, int nt, int d, double x) {
    int lo = d, hi = nt - d - 1;  // t[lo] <= x, and x < t[hi] or hi is the end
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        if (t[mid] <= x) lo = mid;
        else hi = mid;
    }
    return lo;
}

}  // namespace

void spline_rows(const double *t, int nt, int d, const double *x, int n, int *first, double *v) {
    const int w = d + 1;
    const double lo = t[d], hi = t[nt - d - 1];
    // left[j] = x - t[m + 1 - j], right[j] = t[m + j] - x for j <= d.
    double left[32], right[32];
    for (int i = 0; i < n; ++i) {
        double *N = v + (ptrdiff_t)i * w;
        const double xi = x[i];
        if (!(xi >= lo && xi <= hi)) {
            first[i] = -1;
            for (int a = 0; a < w; ++a) N[a] = 0.0;
            continue;
        }
        const int m = knot_interval(t, nt, d, xi);
        N[0] = 1.0;
        for (int j = 1; j <= d; ++j) {
            left[j] = xi - t[m + 1 - j];
            right[j] = t[m + j] - xi;
            double saved = 0.0;
            for (int r = 0; r < j; ++r) {
                const double temp = N[r] / (right[r + 1] + left[j - r]);
                N[r] = saved + right[r + 1] * temp;
                saved = left[j - r] * temp;
            }
            N[j] = saved;
        }
        first[i] = m - d;
    }
}

namespace {

// The most values a row of the bases holds.
int nnz_max(const BasisRows *B, int nb) {
    int m = 0;
    for (int s = 0; s < nb; ++s) m += B[s].width;
    return m;
}

}  // namespace

void basis_transpose_times(const BasisRows &B, const double *v, int n, double *e) {
    for (int j = 0; j < B.k; ++j) e[j] = 0.0;
    for (int i = 0; i < n; ++i) {
        if (B.first[i] < B.origin) continue;
        double *ei = e + (B.first[i] - B.origin);
        const double *vi = basis_row(B, i), s = v[i];
        for (int a = 0; a < B.width; ++a) {
            const int c = basis_column(B, a);
            ei[c] = ei[c] + vi[a] * s;
        }
    }
}

void basis_add_times(const BasisRows &B, const double *c, int n, double *f) {
    for (int i = 0; i < n; ++i) {
        if (B.first[i] < B.origin) continue;
        const double *ci = c + (B.first[i] - B.origin), *vi = basis_row(B, i);
        double s = 0.0;
        for (int a = 0; a < B.width; ++a) s = s + vi[a] * ci[basis_column(B, a)];
        f[i] = f[i] + s;
    }
}

size_t basis_cross_scratch_size(int dense, const BasisRows *B, int nb) {
    // The dense columns' products, their column pointers, the cross
    // product's own scratch, a row's values and their columns.
    return (size_t)dense * dense + (size_t)dense + cross_scratch_size(dense, dense) + 2 * (size_t)nnz_max(B, nb);
}

bool basis_cross(Isa isa, const double *const *x, int p, const BasisRows *B, int nb,
                 const double *const *tail, int nt, const double *w, int n, double *G, double *scratch,
                 const Interrupt *irq) {
    int sumk = 0;
    for (int s = 0; s < nb; ++s) sumk += B[s].k;
    const int K = p + sumk + nt, nd = p + nt, t0 = p + sumk;
    const ptrdiff_t ld = K;
    for (ptrdiff_t e = 0; e < ld * K; ++e) G[e] = 0.0;
    // The dense columns [x, tail] in one symmetric cross product.
    double *C = scratch;
    const double **cols = (const double **)(void *)(C + (size_t)nd * nd);
    for (int j = 0; j < p; ++j) cols[j] = x[j];
    for (int j = 0; j < nt; ++j) cols[p + j] = tail[j];
    if (nd > 0 &&
        !cross_product(isa, cols, nd, cols, nd, w, n, true, C, C + (size_t)nd * nd + nd, irq))
        return false;
    for (int b = 0; b < nd; ++b)
        for (int a = 0; a < nd; ++a)
            G[(a < p ? a : a - p + t0) + (b < p ? b : b - p + t0) * ld] = C[a + (ptrdiff_t)b * nd];
    // The bases' terms, row by row, from the row's nonzero values (vals,
    // in the stacked columns at, ascending): with x before them, with each
    // other and with the tail after them.
    double *vals = C + (size_t)nd * nd + nd + cross_scratch_size(nd, nd);
    ptrdiff_t *at = (ptrdiff_t *)(void *)(vals + nnz_max(B, nb));
    Poll poll = {irq, 0.0};
    const double work = (double)nnz_max(B, nb) * (p + nt + nnz_max(B, nb));
    for (int r = 0; r < n && nb > 0; ++r) {
        const double wr = w ? w[r] : 1.0;
        int m = 0;
        ptrdiff_t o = p;
        for (int s = 0; s < nb; ++s) {
            if (B[s].first[r] >= B[s].origin) {
                const double *vs = basis_row(B[s], r);
                for (int a = 0; a < B[s].width; ++a, ++m) {
                    vals[m] = vs[a];
                    at[m] = o + (B[s].first[r] - B[s].origin) + basis_column(B[s], a);
                }
            }
            o += B[s].k;
        }
        for (int q = 0; q < m; ++q) {
            double *g = G + at[q] * ld;
            const double bw = vals[q] * wr;
            for (int j = 0; j < p; ++j) g[j] = g[j] + x[j][r] * bw;
            for (int q0 = 0; q0 <= q; ++q0) g[at[q0]] = g[at[q0]] + vals[q0] * bw;
            for (int j = 0; j < nt; ++j)
                G[at[q] + (t0 + j) * ld] = G[at[q] + (t0 + j) * ld] + vals[q] * (tail[j][r] * wr);
        }
        if (vrelko::poll(poll, work)) return false;
    }
    for (int b = 0; b < K; ++b)
        for (int a = b + 1; a < K; ++a) G[a + b * ld] = G[b + a * ld];
    return true;
}

}  // namespace vrelko

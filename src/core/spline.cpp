// de Boor's recursion for the B-spline basis, row by row.
#include "fp_contract_off.h"

#include "spline.h"
#include "cross.h"

#include <cstddef>
#include <type_traits>

#define VRELKO_KERNEL_FILE "spline_kernels.h"
#include "simd_paths.h"
#undef VRELKO_KERNEL_FILE

namespace vrelko {

namespace {

// The knot interval of x: the largest m in [d, nt - d - 2] with t[m] <= x
// (x inside the basis's range).  Equally spaced knots (the learners') give
// it from x's place between the ends, checked against the knots; others, or
// a guess that rounding put one off, by bisection.
int knot_interval(const double *t, int nt, int d, double x, double scale) {
    const int last = nt - d - 2;
    const double at = (x - t[d]) * scale;
    int m = at < (double)(last - d) ? d + (int)at : last;
    if (t[m] <= x && (m == last || x < t[m + 1])) return m;
    int lo = d, hi = nt - d - 1;  // t[lo] <= x, and x < t[hi] or hi is the end
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        if (t[mid] <= x) lo = mid;
        else hi = mid;
    }
    return lo;
}

}  // namespace

void spline_rows(Isa isa, const double *t, int nt, int d, const double *x, int n, int *first, double *v) {
    const double lo = t[d], hi = t[nt - d - 1];
    const double scale = (double)(nt - 2 * d - 1) / (hi - lo);
    for (int i = 0; i < n; ++i) {
        const double xi = x[i];
        first[i] = xi >= lo && xi <= hi ? knot_interval(t, nt, d, xi, scale) - d : -1;
    }
    // The values in stretches of rows, the lanes' rows all inside the basis
    // in most.
    constexpr int kStretch = 4096;
    for (int i = 0; i < n; i += kStretch) {
        const int rows = n - i < kStretch ? n - i : kStretch;
        VRELKO_DISPATCH(isa, spline_values(t, d, x + i, first + i, rows, v + (ptrdiff_t)i * (d + 1)));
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
    // product's own scratch, the tail's products with the bases' columns,
    // and a row's values (twice), their columns and the starts of their runs.
    int sumk = 0;
    for (int s = 0; s < nb; ++s) sumk += B[s].k;
    return (size_t)dense * dense + (size_t)dense + cross_scratch_size(dense, dense) + (size_t)dense * sumk +
           4 * (size_t)nnz_max(B, nb) + 1;
}

bool basis_cross(Isa isa, const double *const *x, int p, const BasisRows *B, int nb,
                 const double *const *tail, int nt, const double *w, int n, double *G, double *scratch,
                 const Interrupt *irq) {
    int sumk = 0;
    for (int s = 0; s < nb; ++s) sumk += B[s].k;
    const int K = p + sumk + nt, nd = p + nt, t0 = p + sumk, nz = nnz_max(B, nb);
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
    // The bases' terms from their rows' nonzero values, a chunk of rows at a
    // time, into the lower triangle, the tail's into T.
    double *T = C + (size_t)nd * nd + nd + cross_scratch_size(nd, nd), *vals = T + (size_t)nt * sumk,
           *vw = vals + nz;
    ptrdiff_t *at = (ptrdiff_t *)(void *)(vw + nz);
    int *runs = (int *)(void *)(at + nz);
    for (size_t e = 0; e < (size_t)nt * sumk; ++e) T[e] = 0.0;
    Poll poll = {irq, 0.0};
    constexpr int kRows = 256;
    const double work = (double)kRows * nz * (p + nt + nz);
    for (int r0 = 0; r0 < n && nb > 0; r0 += kRows) {
        VRELKO_DISPATCH(isa, basis_terms(B, nb, x, p, tail, nt, w, r0, n - r0 < kRows ? n : r0 + kRows, G, ld,
                                         T, sumk, vals, vw, at, runs));
        if (vrelko::poll(poll, work)) return false;
    }
    for (int j = 0; j < nt; ++j)
        for (int c = 0; c < sumk; ++c) G[(t0 + j) + (ptrdiff_t)(p + c) * ld] = T[(ptrdiff_t)j * sumk + c];
    for (int b = 0; b < K; ++b)
        for (int a = b + 1; a < K; ++a) G[b + a * ld] = G[a + b * ld];
    return true;
}

}  // namespace vrelko

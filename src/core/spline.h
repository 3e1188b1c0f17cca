// B-spline bases from their knots, row by row: the degree + 1 functions
// that are not 0 at a value and their values (de Boor's recursion), the
// sparse rows that the spline learners' cross products are formed from.
#ifndef VRELKO_SPLINE_H
#define VRELKO_SPLINE_H

#include "paths.h"

#include <cstddef>

namespace vrelko {

// The B-spline basis of degree 0 <= d < 32 on the strictly increasing knots
// t[0 .. nt - 1] (nt >= 2 d + 2): k = nt - d - 1 functions, of which those
// from first[i] to first[i] + d can be nonzero at x[i], with their values
// in v[i * (d + 1) + a] = B_{first[i] + a}(x[i]).  The basis covers
// [t[d], t[nt - d - 1]], the right end included (as the limit from the
// left); at an x outside it (or NaN) first[i] = -1 and the values are 0.
// Every value comes from the same operations in a fixed order, so the bits
// are those of one scalar loop on every CPU.
void spline_rows(Isa isa, const double *t, int nt, int d, const double *x, int n, int *first, double *v);

// A basis held by its rows: k functions, row i's width values v[i * width
// + a] on the functions first[i] - origin + column(a); no value where
// first[i] < origin (outside the basis's range).  The values come in runs of
// run adjacent functions, stride apart (column(a) = (a / run) stride + a %
// run): one run for a spline's rows, d2 + 1 runs of d2 + 1 for a tensor
// product of two splines (stride: the second basis's k).  spline_rows gives
// origin 0, R's 1-based codes with NA origin 1.  Row i's values start at
// v + i * vstep: vstep = width, or 0 where every row has the same values (a
// factor's indicators, all 1), held once.
struct BasisRows {
    int k, width, origin;
    const int *first;
    const double *v;
    int run, stride;
    int vstep;
};
inline int basis_column(const BasisRows &B, int a) { return (a / B.run) * B.stride + a % B.run; }
inline const double *basis_row(const BasisRows &B, ptrdiff_t i) { return B.v + i * B.vstep; }

// e = B^T v (k values): each e[j] the sum over the rows in ascending order,
// from +0.0, of B[i, j] * v[i].
void basis_transpose_times(const BasisRows &B, const double *v, int n, double *e);
// f[i] += sum_a B[i, column(a)] * c[column(a)], the row's terms in order:
// the basis's fit with coefficients c added to f.
void basis_add_times(const BasisRows &B, const double *c, int n, double *f);

// G = Z^T W Z (Kz x Kz) for the stacked columns Z = [x (p columns), the nb
// bases' k columns each, in order, tail (nt columns: ones, the residual)],
// w null: ones.  Element (a, b), a <= b, is the sum over the rows in
// ascending order, from +0.0, of z_a * (z_b * w): the dense columns'
// block from cross_product, the bases' terms from their nonzero values
// only (a zero term changes no such sum), so G has the bits of
// cross_product's symmetric form on Z written out densely; the lower
// triangle is the upper's mirror.  scratch: basis_cross_scratch_size(p +
// nt, B, nb) doubles.  Returns false when interrupted.
size_t basis_cross_scratch_size(int dense, const BasisRows *B, int nb);
bool basis_cross(Isa isa, const double *const *x, int p, const BasisRows *B, int nb,
                 const double *const *tail, int nt, const double *w, int n, double *G, double *scratch,
                 const Interrupt *irq);

#define VRELKO_SPLINE_KERNELS(ns)                                                                      \
    namespace ns {                                                                                     \
    /* The basis values of rows whose knot intervals are known. */                                     \
    void spline_values(const double *t, int d, const double *x, const int *first, int n, double *v);   \
    /* A chunk of rows' terms of the bases' cross products. */                                         \
    void basis_terms(const BasisRows *B, int nb, const double *const *x, int p, const double *const *tail, \
                     int nt, const double *w, int r0, int r1, double *G, ptrdiff_t ld, double *T,       \
                     ptrdiff_t tld, double *vals, double *vw, ptrdiff_t *at, int *runs);                \
    }
VRELKO_FOR_EACH_PATH(VRELKO_SPLINE_KERNELS)
#undef VRELKO_SPLINE_KERNELS

}  // namespace vrelko

#endif

// B-spline bases from their knots, row by row: the degree + 1 functions
// that are not 0 at a value and their values (de Boor's recursion), the
// sparse rows that the spline learners' cross products are formed from.
#ifndef VRELKO_SPLINE_H
#define VRELKO_SPLINE_H

namespace vrelko {

// The B-spline basis of degree 0 <= d < 32 on the strictly increasing knots
// t[0 .. nt - 1] (nt >= 2 d + 2): k = nt - d - 1 functions, of which those
// from first[i] to first[i] + d can be nonzero at x[i], with their values
// in v[i * (d + 1) + a] = B_{first[i] + a}(x[i]).  The basis covers
// [t[d], t[nt - d - 1]], the right end included (as the limit from the
// left); at an x outside it (or NaN) first[i] = -1 and the values are 0.
// Every value comes from the same operations in a fixed order, so the bits
// are those of one scalar loop on every CPU.
void spline_rows(const double *t, int nt, int d, const double *x, int n, int *first, double *v);
// G (k x k) = B^T W B from the rows of spline_rows (w null: ones): element
// (first + a, first + b), a <= b, the sum over the rows in ascending order,
// from +0.0, of v_a * (w v_b), and the lower triangle its mirror.  Rows
// with first = -1 add nothing.
void spline_gram(const int *first, const double *v, const double *w, int n, int d, int k, double *G);

}  // namespace vrelko

#endif

// Sums by group code, running sums along rows and the diagonal sum, with the
// group codes' kernel (aggregate_kernels.h).
#ifndef VRELKO_AGGREGATE_H
#define VRELKO_AGGREGATE_H

#include "paths.h"

// Largest element of x[0 .. n-1] that is not NA (INT_MIN), and at least 0.
VRELKO_EXPORT int C_intmax(const int *x, int n);


namespace vrelko {

// The largest of 0 and the codes g[0 .. n-1] (as C_intmax) into *largest;
// false when a code other than NA is below 1.
bool group_code_range(Isa isa, const int *g, int n, int *largest);
// Sums of y by the codes g (1 .. m, or kNaInt to leave a value out) into
// out[0 .. m-1], in ascending index.
void group_sums(const double *y, const int *g, int n, int m, double *out);
// The number of codes g[i] equal to each of 1 .. k into counts[0 .. k-1];
// returns how many codes are none of them (NA or out of range).
int level_counts(const int *g, int n, int k, int *counts);
// Running sums along each row of the n x p column-major x into out.
void row_cumsums(const double *x, int n, int p, double *out);
// Sum of x[i * (n + 1)] for i < n, from +0.0: the diagonal of a matrix with n
// rows.
double diagonal_sum(const double *x, int n);

}  // namespace vrelko

#endif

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
// Totals of one pass over y and the weights w (null: all ones): the sums of
// w * y and of w, each over kTotalLanes fixed lanes (element i on lane
// i % kTotalLanes) that carry their own rounding errors beside their sums
// (error-free two-sums), the lanes then added in ascending order with their
// errors; how many weights are above and below 0; whether y and w are all
// finite (an overflowing sum is told from a non-finite value by a scan).
// The sums are as exact as R's long double sum() or more, and the same bits
// on every path.
struct Totals {
    double wy, wsum;
    ptrdiff_t positive, negative;
    bool y_finite, w_finite;
};
Totals weighted_totals(Isa isa, const double *y, const double *w, ptrdiff_t n);

constexpr int kTotalLanes = 8;
// One lane's state of the totals: sums s (w * y) and sw (w), their rounding
// errors c and cw, the counts of weights above and below 0.
struct TotalLanes {
    double s[kTotalLanes], c[kTotalLanes], sw[kTotalLanes], cw[kTotalLanes];
    long long positive[kTotalLanes], negative[kTotalLanes];
};
// Running sums along each row of the n x p column-major x into out.
void row_cumsums(const double *x, int n, int p, double *out);
// Sum of x[i * (n + 1)] for i < n, from +0.0: the diagonal of a matrix with n
// rows.
double diagonal_sum(const double *x, int n);

#define VRELKO_AGGREGATE_KERNELS(ns) \
    namespace ns {                   \
    void total_lanes(const double *y, const double *w, ptrdiff_t n, TotalLanes *out); \
    }
VRELKO_FOR_EACH_PATH(VRELKO_AGGREGATE_KERNELS)
#undef VRELKO_AGGREGATE_KERNELS

}  // namespace vrelko

#endif

// Component-wise L2 boosting from cross products: the path, its risk and
// degrees of freedom, from the rows or from their summaries.
#ifndef VRELKO_BOOST_H
#define VRELKO_BOOST_H

#include "base.h"

namespace vrelko {

// Component-wise L2 boosting.  Base-learner j < p is least squares on the
// column x[j]; base-learner p + s fits left_s (right_s^T r), both n x
// width[s].  Every step fits each one to the current residual r (first
// r0 = y - offset), takes the one with the largest decrease of the weighted
// RSS (ties: the lowest position) and adds nu times its fit.
struct BoostProblem {
    int n, p, nb;
    const double *const *x;                      // p columns of n values
    const double *const *left, *const *right;    // nb matrices, n x width[s]
    const int *width;
    const int *skip;   // nb flags: a smoother whose fit is always zero
    const double *w;   // n weights, or null for all ones
    const double *r0;  // n values: y minus the offset
    const double *ones;  // n ones when the offset was estimated (df count it), else null
    double nu;
    int mstop;
    bool lazy;  // a linear learner's cross products only once it is selected
};
// Memory for boost_l2: take(ctx, count) returns count zeroed doubles, never
// null (it may leave by longjmp), kept until the caller frees them all.
struct BoostMemory {
    double *(*take)(void *ctx, size_t count);
    void *ctx;
};
// path[m] (0-based positions) and inc (each step's coefficients in order: 1
// for a linear learner, width[s] for a smoother) for m < mstop; risk[m] the
// weighted RSS after m steps (m <= mstop); df[m] the trace of the map from
// y to the fitted values after step m + 1 (the estimated offset counted);
// excluded[j] (j < p + nb) set for the learners that are never selected.
// Returns 0, 1 when interrupted, 2 when no learner can be selected.
int boost_l2(Isa isa, const BoostProblem &b, const BoostMemory &mem, int *path, double *inc,
             double *risk, double *df, int *excluded, const Interrupt *irq);

// The data of boost_l2 in summaries, which are sums over the rows and so
// may be formed a row chunk at a time and added: with Z = [x, the
// smoothers' left columns, ones (when b.ones), r0] (Kz columns) and R the
// smoothers' right columns (Kr), G = Z^T W Z (Kz x Kz, the upper triangle
// summed and mirrored, as cross_product) and H = R^T Z (Kr x Kz).  scratch:
// boost_cross_scratch_size(b) doubles.  Returns false when interrupted.
size_t boost_cross_scratch_size(const BoostProblem &b);
bool boost_cross(Isa isa, const BoostProblem &b, double *G, double *H, double *scratch,
                 const Interrupt *irq);
// boost_l2 from the summaries: on the G and H that boost_cross forms from
// the same rows, the bits of boost_l2 with lazy false; without the degrees
// of freedom (df NaN) unless b.degrees.
struct BoostSummaries {
    int p, nb;
    const int *width, *skip;
    const double *G, *H;
    bool ones;  // G and H have the ones column (the offset was estimated)
    double nu;
    int mstop;
    bool degrees;  // the degrees of freedom after every step (else NaN)
};
int boost_l2_summaries(Isa isa, const BoostSummaries &b, const BoostMemory &mem, int *path,
                       double *inc, double *risk, double *df, int *excluded, const Interrupt *irq);

}  // namespace vrelko

#endif

// Component-wise gradient boosting for the loss functions of generalized
// models (binomial, Poisson, Gamma, Huber, quantile, expectile and squared
// error): each family's negative gradient, risk and offset, the library's
// own logarithm, the selection of the base-learner that best fits a
// negative gradient, and the step loop.
#ifndef VRELKO_FAMILY_H
#define VRELKO_FAMILY_H

#include "spline.h"

namespace vrelko {

struct RiskSets;

// The loss functions, on the linear predictor f (the link scale: log-odds
// for binomial, log mean for Poisson and Gamma).  With r = y - f:
//   gaussian   (y - f)^2                      u = r (half the gradient: the residual)
//   binomial   log(1 + exp(f)) - y f          u = y - 1 / (1 + exp(-f)), y in {0, 1}
//   poisson    exp(f) - y f                   u = y - exp(f)
//   gamma      y exp(-f) + f                  u = y exp(-f) - 1
//   huber      r^2 / 2 where |r| <= delta, delta (|r| - delta / 2) beyond
//                                             u = r, clipped to [-delta, delta]
//   quantile   r (tau - [r < 0])              u = tau - [r < 0]
//   expectile  |tau - [r < 0]| r^2            u = 2 |tau - [r < 0]| r
// Huber's delta, when not above 0, is chosen at every step as the median
// of |r| over the rows (the lower one for an even count).
enum FamilyKind { kGaussian = 0, kBinomial, kPoisson, kGamma, kHuber, kQuantile, kExpectile };
struct Family {
    FamilyKind kind;
    double tau;    // quantile and expectile
    double delta;  // huber: above 0 fixed, else chosen at every step
};

// log(x) for any double from + - * / and the bits of x alone (fdlibm's
// reduction and polynomial, family_kernels.h, as the vector paths run it in
// the binomial kernel): the same bits on every CPU and compiler, within one
// unit in the last place of the true value.
double log_fixed(double x);

// The weighted loss at f: the sum over i < n, ascending from +0.0, of w[i]
// times the loss at (y[i], f[i]) (w null: ones), Huber's adaptive delta from
// f; and, where u is not null, u[i] = the negative gradient there.  One
// exponential and one logarithm per row at most, exp_fixed's and
// log_fixed's bits on every path.  scratch: 2n doubles.
double family_eval(Isa isa, const Family &fam, const double *y, const double *f, const double *w,
                   int n, double *u, double *scratch);
// The constant c that minimises the weighted loss (the offset): the
// weighted mean for gaussian, its logit for binomial, its log for Poisson
// and Gamma, the weighted tau-quantile (the smallest y whose weight from
// below reaches tau of the total), the tau-expectile, and for Huber the
// weighted median (adaptive delta) or the root of the weighted clipped
// residuals' sum (fixed delta).  scratch: 2n doubles.  Returns false where
// it is infinite (binomial with one class, Poisson or Gamma with mean 0).
bool family_offset(const Family &fam, const double *y, const double *w, int n, double *scratch,
                   double *offset);

// The base-learners of a family's fit, in this order: linear columns x[j]
// (j < p); smoothers s fitting left_s (right_s^T u), both n x width[s]
// (right_s carries the weights, as spline_pair gives it), as in boost_l2;
// and learners held by their basis rows B_b, fitting B_b (M_b B_b^T W u)
// with M_b (k x k, column-major) their penalty solve.  A diagonal learner
// (diagonal[b] set; its basis one value a row, so that B^T W B is
// diagonal, as a factor's indicators) has M_b diagonal, held as its k
// values: its setup, selection and memory take O(k), not O(k^2), with the
// bits of the dense form (whose other terms are zeros).
struct Learners {
    int n, p, nb;
    const double *const *x;
    const double *const *left, *const *right;
    const int *width;
    const double *w;  // n weights or null
    int nl;
    const BasisRows *bases;
    const double *const *M;
    const int *diagonal;  // nl flags, or null: none
};
inline bool learner_diagonal(const Learners &L, int b) { return L.diagonal && L.diagonal[b]; }
// The coefficients of learner j (1, width[s] or a basis's k).
int learner_width(const Learners &L, int j);
// The sums the selection needs once: idg[j] = 1 / x_j^T W x_j (0 where
// that is 0) and each smoother's L^T W L (width^2 doubles, one after the
// other in gram), then each basis's B^T W B (k^2 doubles, basis_cross's
// bits; a diagonal learner's k diagonal values).  scratch: learners_scratch_size(L) doubles.
size_t learners_gram_size(const Learners &L);
size_t learners_scratch_size(const Learners &L);
bool learners_setup(Isa isa, const Learners &L, double *idg, double *gram, double *scratch,
                    const Interrupt *irq);
// The learner that best fits u by weighted least squares (the largest
// decrease of sum w (u - fit)^2, its gain formed as boost_l2 forms it; ties:
// the lowest position), or -1 where no gain is a number.  coef: nu times its
// coefficients (1, width[s], or a basis's k); fit, unless null: nu times its fitted
// values (n), as a step adds them (add_fit on zeros).  work:
// select_scratch_size(L) doubles.
size_t select_scratch_size(const Learners &L);
int select_fit(Isa isa, const Learners &L, const double *idg, const double *gram, const double *u,
               double nu, double *work, double *coef, double *fit);
// f[i] += the fit of learner best with the coefficients coef (a step).
void add_fit(const Learners &L, int best, const double *coef, double *f);
// One step: select_fit for u, its coefficients appended to inc at *o, its
// fit added to f; the learner, or -1 where none can be selected.
int learners_step(Isa isa, const Learners &L, const double *idg, const double *gram, const double *u, double nu,
                  double *work, double *coef, double *f, double *inc, ptrdiff_t *o);
// A step's work in passes over the rows, for the interrupt polls.
double learners_step_columns(const Learners &L);

// The step loop: f starts at f0 (n values) and at every step takes nu times
// the fit of the learner select_fit picks for the family's negative
// gradient.  path[m] (0-based), inc (each step's coefficients times nu, in
// order), risk[m] (m <= mstop) the family's weighted loss after m steps, f
// the linear predictor after the last.  scratch: boost_family_scratch_size.
// Returns 0, 1 when interrupted, 2 when no learner can be selected at a
// step (its index in *at), 3 when the negative gradient is not finite.
size_t boost_family_scratch_size(const Learners &L);
int boost_family(Isa isa, const Learners &L, const Family &fam, const double *y, const double *f0,
                 double nu, int mstop, double *scratch, int *path, double *inc, double *risk,
                 double *f, int *at, const Interrupt *irq);

// Component-wise L2 boosting on linear columns and basis learners (L.nb =
// 0) from their cross products formed once, where diagonal learners (a
// factor's levels) are held by their levels: with D = [x, the dense
// bases' columns, r0] (r0 = y - offset), D^T W D (basis_cross), each
// diagonal learner's level weights and F^T W D (k x |D|), and each pair of
// diagonal learners' F_a^T W F_b, all sums over the rows in ascending
// order from +0.0.  A step then takes O(levels) for a diagonal learner,
// never O(levels^2) nor a pass over the rows: the residual's cross
// products s = Z^T W r and r^T W r are updated from the sums.  The gains
// and coefficients as select_fit forms them from s; path, inc, risk as
// boost_l2's (risk[m] from r^T W r - 2 c^T s + c^T G c); excluded[j] set
// for the learners never selected.  No degrees of freedom: their traces
// would need the levels' dense cross products.  scratch:
// boost_l2_levels_scratch_size.  The residual r0 = y - offset (offset[0]
// for every row where one_offset, else offset[i]; a null offset: r0 = y),
// formed row by row where the pass over the rows reads it, and in the
// scratch only where dense columns need it as a column.  Returns 0, 1 when
// interrupted, 2 when no learner can be selected.
size_t boost_l2_levels_scratch_size(const Learners &L);
int boost_l2_levels(Isa isa, const Learners &L, const double *y, const double *offset, bool one_offset, double nu,
                    int mstop, double *scratch, int *path, double *inc, double *risk, int *excluded,
                    const Interrupt *irq);

// Cox boosting with any learners: each step the negative gradient u of the
// log partial likelihood at eta (sets_gradient), the learner that best fits
// it by least squares under the observations' weights (select_fit on L with
// the risk sets' weights; u taken as 0 at rows of weight 0), eta += its
// fit.  L.w is not read (the risk sets carry the weights).  path, inc,
// risk (the negative log partial likelihood after m <= mstop steps) as
// boost_family's; xtx[j] = x_j^T W x_j.  scratch:
// boost_cox_learners_scratch_size.  Returns 0, 1 when interrupted, 2 when
// no learner can be selected at a step (its index in *at).
size_t boost_cox_learners_scratch_size(const RiskSets &rs, const Learners &L);
int boost_cox_learners(Isa isa, const RiskSets &rs, const Learners &L, double nu, int mstop, double *eta,
                       int *path, double *inc, double *risk, double *xtx, int *at, double *scratch,
                       const Interrupt *irq);

// A step's one pass over the rows: f[i] += s * xb[i] (xb null: f as it
// is), the loss and u[i] = the negative gradient at f, v[i] = w[i] u[i]
// (w null: v not written, u serves), c[j] = sum over i < n, ascending from
// +0.0, of x[j][i] v[i] for j < count (count <= kDotCols), and *finite
// whether every u is finite; returns the risk, sum over i ascending from
// +0.0 of w[i] times the loss (1.0 times it where w is null): the bits of
// add_fit, family_eval and dot_columns one after the other, for a family
// that is not Huber's with an adaptive delta.  A row tile of its columns
// at a time: the loss's arithmetic runs beside their reads.  Where e is
// given (binomial), it takes e[i] = exp(-|f[i]|) and returns 0;
// binomial_risk_pass then sums the risk from it (the bits of the whole
// pass), beside the sums of its own columns: the logarithm beside a second
// block's reads.
// Rows per stretch of the pass: the loss of a stretch's row tiles, then
// their columns' sums, so that the loss's long chains of arithmetic overlap
// one another instead of waiting between the loads.
constexpr int kPassRows = 64;
struct FamilyPass {
    int kind;
    double tau, delta;
    const double *y;
    double *f;
    const double *xb;
    double s;
    const double *w;
    int n;
    double *u, *v;
    const double *const *x;
    int count;
    double *c;
    bool *finite;
    double *e;
};

#define VRELKO_FAMILY_KERNELS(ns)                                              \
    namespace ns {                                                             \
    /* The binomial loss l and, unless u is null, the gradient u of count     \
       rows (family_kernels.h). */                                             \
    void binomial_rows(const double *y, const double *f, int count, double *u, double *l); \
    double family_pass(const FamilyPass &a);                                   \
    double binomial_risk_pass(const FamilyPass &a);                            \
    /* A diagonal learner's update (family_kernels.h), level a < k, with e  \
       and e' mine[a] before and after: ca = nu (0 + M[a] e) to coef[a],     \
       la = lev[a] ca, e' = e - la; sums[0 .. 3] += ca e, ca (0 + la), e' d, \
       d (0 + lev[a] d) with d = 0 + M[a] e', each in ascending a. */        \
    void level_update(const double *lev, const double *M, double nu, int k, double *coef, double *mine, \
                      double *sums);                                          \
    }
VRELKO_FOR_EACH_PATH(VRELKO_FAMILY_KERNELS)
#undef VRELKO_FAMILY_KERNELS
namespace portable {
// One value on lane 0 of the narrowest path: log_fixed.
double log_one(double x);
}

}  // namespace vrelko

#endif

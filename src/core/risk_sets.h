// Cox risk sets built once per data set (strata, Breslow's or Efron's ties,
// entry times), and what runs on them in O(n) per call: the negative
// gradient, the log partial likelihood, risk-set sums and component-wise Cox
// boosting; with the library's exponential (risk_sets_kernels.h).
#ifndef VRELKO_RISK_SETS_H
#define VRELKO_RISK_SETS_H

#include "paths.h"

namespace vrelko {

// Risk sets of a Cox data set, built once and used at every linear
// predictor.  Observations are ordered by (stratum, stop time), ties by
// index; a group is a run of equal (stratum, stop); the risk set of a group
// at time t holds the stratum's observations with stop >= t and, with entry
// times, start < t.
struct CoxData {
    int n;
    const double *stop;
    const double *start;  // entry times, or null: right-censored
    const int *status;    // 0 or 1
    const int *strata;    // codes 0 .. ns - 1, or null: one stratum
    int ns;
    const double *w;      // weights, or null: all ones
    double tol;           // right-censored: timefix's tolerance (as timefix), or 0: none
};
// The arrays of a structure: order (n: the observation at each position),
// gfirst (G + 1: the first position of each group, then n), sfirst (ns + 1:
// the first group of each stratum, then G), status and weights by position;
// with entry times entry (n: the positions by (stratum, start)), genter (G:
// the first place in entry, within the group's stratum, whose start is >=
// the group's time) and before (n, by position: the last group of the
// stratum whose time is <= the start, -1 when none).  Data move between
// observation and position order in two passes through buckets of 2^11
// places (gslot, gdest: observations to positions; sslot, sdest: back), so
// that neither pass writes far from where it wrote last.  Without weights,
// gcode (n, by observation: 2 g + status for the group g of the
// observation; null: none) and with entry times gbefore (before by
// observation) let the gradient run in observation order with no move.
struct RiskSets {
    int n, G, ns;
    const int *order, *gfirst, *sfirst, *status;
    const double *w;  // weights by position, or null for ones
    const int *entry, *genter, *before;
    const int *gslot, *gdest, *sslot, *sdest;
    const int *gcode, *gbefore;
    bool efron;
};
// Unweighted structures of up to this many observations may get gcode
// (whose 2 g + 1 must be an int).
constexpr int kMaxCoded = 1 << 30;
constexpr int kBucketShift = 11;
// Times equal up to rounding made equal: the distinct finite values of stop
// and start together, ascending; a value v with v - u <= tol * max(|u|, 1 if
// |u| <= tol) over the value u below it joins u's run; every time takes the
// first value of its run.  Into stop_out and start_out (start may be null);
// false when an interval (start, stop] becomes empty.  scratch:
// timefix_scratch_size doubles.
size_t timefix_scratch_size(int n, bool counting);
bool timefix(const double *stop, const double *start, int n, double tol, double *stop_out,
             double *start_out, double *scratch);
// Scratch doubles of risk_sets_build for n observations in ns strata.
size_t build_scratch_size(int n, int ns);
// Fills the arrays of a structure for d (gfirst and genter sized for n
// groups); returns G.
struct RiskArrays {
    int *order, *gfirst, *sfirst, *status, *entry, *genter, *before;
    int *gslot, *gdest, *sslot, *sdest;
    double *w;  // weights by position (when d.w is given)
};
int risk_sets_build(const CoxData &d, const RiskArrays &a, double *scratch);
// The coded path pays where its groups' sums stay in cache: up to this many
// groups (then at most 4 MiB of them) a structure gets gcode.
constexpr int kCodedGroups = 1 << 17;
// gcode[order[p]] = 2 g + status[p] for the G groups of a built structure,
// and where before is given gbefore[order[p]] = before[p].
void risk_sets_codes(const int *order, const int *gfirst, const int *status, const int *before, int G, int n,
                     int *gcode, int *gbefore);
// exp(x) for any double, from + - * / alone: the same bits on every CPU and
// compiler (within one unit in the last place of the true value).
double exp_fixed(double x);
// Scratch of the functions on a structure: three arrays of n doubles, one
// of the groups' hazards (G + 1, G more for Efron's own shares and G more
// with entry times) and, with entry times, one of 4 n for the scaled sums
// (else 1).
struct SetsScratch {
    double *a, *b, *c, *g, *r;
};
inline size_t sets_hazard_size(const RiskSets &rs) {
    return ((rs.efron ? 2 : 1) + (rs.entry ? 1 : 0)) * (size_t)rs.G + 1;
}
inline size_t sets_scaled_size(const RiskSets &rs) { return rs.entry ? 4 * (size_t)rs.n : 1; }
// The first array: n doubles, or where gcode is there room for the coded
// path's sums of each group (up to 5 doubles a group) if that is more.
inline size_t sets_first_size(const RiskSets &rs) {
    const size_t n = (size_t)rs.n, coded = rs.gcode ? 5 * (size_t)rs.G : 0;
    return coded > n ? coded : n;
}
inline size_t sets_scratch_size(const RiskSets &rs) {
    return sets_first_size(rs) + 2 * (size_t)rs.n + sets_hazard_size(rs) + sets_scaled_size(rs);
}
// The arrays of a SetsScratch laid out in one block of sets_scratch_size.
SetsScratch sets_scratch(const RiskSets &rs, double *block);
// Negative gradient (martingale residuals) at the linear predictor eta (by
// observation) into resid (null: none), the log partial likelihood into
// *loglik (null: none).  A stratum whose sum of w exp(eta) overflows or is 0,
// or whose sums lose what the result needs, is computed at eta minus its
// largest value; where that is not enough either (eta spans more than the
// exponent range, or with entry times a difference cancels), in sums scaled
// by their largest exponent.  Every sum runs in the structure's order.
// Every array of the scratch is written before it is read where the moves
// are permutations; moves in range that are not (a damaged structure) leave
// places of the moves' targets unwritten: scratch.c and, with the log
// likelihood, scratch.a, else scratch.b (sets_risk: scratch.a and c), which
// a caller that wants defined values there zeroes first.  With finite
// (non-null), *finite tells whether every eta and every residual (with
// resid) is finite, found on the passes that read them.
void sets_gradient(Isa isa, const RiskSets &rs, const double *eta, double *resid, double *loglik,
                   const SetsScratch &scratch, bool *finite = nullptr);
// The path of sets_gradient for an unweighted structure with gcode (and
// gbefore with entry times) alone, in sets_coded_size doubles of scratch (the
// groups' sums; the exponentials wait in resid): false where sets_gradient's
// other paths must decide (an exponential below 2^-1000 or not finite, a sum
// not finite, an entry's hazard cancelled), resid then holding no result.
// Where it succeeds every eta was finite, and with resid *finite (null: not
// asked) tells whether every residual is.
inline bool sets_coded(const RiskSets &rs) {
    return rs.gcode && !rs.w && (!rs.entry || rs.gbefore) && rs.G <= kCodedGroups;
}
size_t sets_coded_size(const RiskSets &rs);
bool sets_gradient_coded(Isa isa, const RiskSets &rs, const double *eta, double *resid, double *loglik,
                         double *scratch, bool *finite);
// out[k] = the sum of v over the risk set of observation k at its stop time.
void sets_risk(const RiskSets &rs, const double *v, double *out, const SetsScratch &scratch);
// Harrell's concordance counts of right-censored risk sets at the ranks
// (1 .. K, by observation) of a linear predictor: over every pair of a
// stratum whose shorter time ends in a death (the other row's time later,
// or censored at that time), the products of the two weights where the
// death's rank is above the other's (out[0]), below it (out[1]) and equal
// (out[2]).  tree: 2 K + 2 doubles of scratch, zero on entry.
void sets_concordance(const RiskSets &rs, const int *rank, int K, double *tree, double out[3]);
// Component-wise Cox boosting with linear base-learners (the columns x[j]):
// each step the gradient u at eta, b_j = x_j^T W u / x_j^T W x_j, the
// largest b_j^2 x_j^T W x_j (ties: the lowest j), eta += (nu b_j) x_j.
// path (0-based), inc (nu b_j) for m < mstop, risk[m] the negative log
// partial likelihood after m steps (m <= mstop), xtx[j] = x_j^T W x_j, eta
// (n) updated in place.
// Returns 0, 1 when interrupted, 2 when every column is zero.
size_t boost_cox_scratch_size(const RiskSets &rs, int p);
int boost_cox(Isa isa, const RiskSets &rs, const double *const *x, int p, double nu, int mstop,
              double *eta, int *path, double *inc, double *risk, double *xtx, double *scratch,
              const Interrupt *irq);

// The most groups of tied deaths whose Efron terms run side by side.
constexpr int kEfronBatch = 8;

#define VRELKO_RISK_SETS_KERNELS(ns)                                           \
    namespace ns {                                                             \
    /* out[i] = the library's exponential of x[i], i < count (risk_sets_kernels.h);  \
       true where every x[i] lies in [-700, 700] (so every out[i] in          \
       [e^-700, e^700]). */                                                    \
    bool exp_block(const double *x, double *out, int count);                   \
    /* out[i] = the library's logarithm of x[i], i < count. */                 \
    void log_block(const double *x, double *out, int count);                   \
    /* The hazard quotients of groups of one row each (distinct times), in    \
       place: h[i], the risk-set sum S (1 where 0), becomes 1 / S where        \
       status[i] is a death, else +0.0. */                                     \
    void single_quotients(const int *status, int count, double *h);           \
    /* Efron's terms of tied deaths j = j0 + i (i < count) of d at the         \
       risk-set sum S, the deaths' w e summing to Sd, their mean weight wbar:  \
       with f = j (1 / d), den[i] = S - f Sd (1 where 0); q = wbar / den[i]    \
       added to *hz and (1 - f) q to *ez, in the order of i. */                \
    void efron_terms(double S, double Sd, double wbar, int d, int j0, int count, double *den, double *hz,  \
                     double *ez);                                              \
    /* The same terms for groups i < count (count <= kEfronBatch) side by     \
       side, each on a lane of its own: deaths j < jmin (jmin <= every d[i],  \
       d as doubles), their quotients added to hz[i] and ez[i] in ascending   \
       j (den not kept). */                                                   \
    void efron_lanes(const double *S, const double *Sd, const double *wbar, const double *d, int count, \
                     int jmin, double *hz, double *ez);                        \
    }
VRELKO_FOR_EACH_PATH(VRELKO_RISK_SETS_KERNELS)
#undef VRELKO_RISK_SETS_KERNELS
namespace portable {
// One value on lane 0 of the narrowest path: exp_fixed.
double exp_one(double x);
}

}  // namespace vrelko

#endif

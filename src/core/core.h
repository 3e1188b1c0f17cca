// vrelkoDevel's numerical core: the kernels and the array functions that take
// no R object.  Nothing here includes R's headers or calls into libR, so the
// core builds and is tested on its own, on any target a C++17 compiler has.
//
// The array functions keep C linkage and default visibility (they are part of
// the shared library's interface); everything else is hidden in namespace
// vrelko.
#ifndef VRELKO_CORE_H
#define VRELKO_CORE_H

#include <cfloat>
#include <climits>
#include <cstddef>
#include <cstdint>

// Every operation must round to double on its own.  x87 arithmetic (32-bit
// x86 without -mfpmath=sse) keeps intermediates in 80 bits and gives other
// bits, so such a build is refused here rather than left to differ.
#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error "vrelkoDevel needs double arithmetic rounded per operation (FLT_EVAL_METHOD 0): on 32-bit x86 compile with -msse2 -mfpmath=sse"
#endif

#if defined(_WIN32)
#define VRELKO_EXPORT extern "C"  // R's Windows build exports every symbol
#else
#define VRELKO_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// The AVX2 and AVX-512 paths exist on x86-64 only; 32-bit x86 takes the
// portable path, which uses no intrinsics.
#if defined(__x86_64__)
#define VRELKO_X86 1
#else
#define VRELKO_X86 0
#endif

// u^T = v^T (I - B), v = column k of V, B n x n column-major.
VRELKO_EXPORT void C_dvecImat(const double *V, int n, int k, const double *B, double *u);
// B <- B + x u^T, x = column k of X.
VRELKO_EXPORT void C_updateB(double *B, int n, const double *X, int k, const double *u);
// Largest element of x[0 .. n-1] that is not NA (INT_MIN), and at least 0.
VRELKO_EXPORT int C_intmax(const int *x, int n);

namespace vrelko {

// R's missing integer.
constexpr int kNaInt = INT_MIN;
// Largest order of a hat matrix whose n*n elements fit a signed 32-bit int.
constexpr int kMaxOrder = 46340;

// Interrupt polling.  The caller supplies stop(), which the long loops call
// after about 2^24 element operations since the last call; stop() returning
// true abandons the computation (the function then returns false).  stop()
// may also leave by longjmp: the core keeps only trivially destructible
// objects alive around a poll.  A null Interrupt never stops.
struct Interrupt {
    bool (*stop)(void *ctx);
    void *ctx;
};
struct Poll {
    const Interrupt *irq;
    double work;
};
inline bool poll(Poll &p, double work) {
    p.work += work;
    if (p.work < 16777216.0) return false;
    p.work = 0.0;
    return p.irq != nullptr && p.irq->stop(p.irq->ctx);
}

// Kernel paths, chosen per call from what the CPU supports.  Every path gives
// the same bits.
enum Isa { kPortable = 0, kAvx2 = 1, kAvx512 = 2 };
Isa best_isa();
bool isa_supported(Isa isa);

// Scratch arrays need not hold zeros: every function here writes before it
// reads.

// Widest column block of the linear hat kernel.
constexpr int kMaxBlock = 32;
// Doubles of scratch that glv_path needs for order n: one block of rows, the
// block's u between calls, and room to align them to a cache line.
inline size_t glv_scratch_size(int n) { return ((size_t)n + 1) * kMaxBlock + 8; }

// Hat matrix B (n x n) and traces T[0 .. M-1] of the linear path sel
// (1-based columns of X and V, each (k - 1) * n within 32 bits).
// work: glv_scratch_size(n) doubles.
bool glv_path(Isa isa, const double *X, const double *V, const int *sel, int M, int n,
              double *B, double *T, double *work, const Interrupt *irq);
// B[j] <- (S[j] - P[j]) + B[j] for j < nn.
void gav_update(Isa isa, const double *S, const double *P, double *B, int nn);

// Doubles of scratch that risk_sums needs for n observations.
size_t risk_scratch_size(int n);
// out[j] = risk-set sum of val for every j < n: the sum, in ascending k, of
// val[k] over the k with !(t[j] > t[k]).  scratch: risk_scratch_size doubles.
bool risk_sums(Isa isa, const double *t, const double *val, int n, double *out,
               double *scratch, const Interrupt *irq);
// Doubles of scratch that cox_gradient needs for n observations, ne of them
// events (odd codes).
size_t cox_scratch_size(int n, int ne);
// Negative gradient of the Cox partial likelihood into out, from the
// exponentials e of the linear predictor; scratch: cox_scratch_size doubles.
bool cox_gradient(Isa isa, int n, int ne, const double *t, const int *event,
                  const double *e, const double *w, double *scratch, double *out,
                  const Interrupt *irq);

// The hat path in the span of the selected base-learners.  Stacked column i
// (i < K) is column lc[i] (from 0) of the n-row matrix L and column rc[i] of
// R; base-learner b is S_b = L_b R_b^T, with L_b and R_b the next width[b]
// stacked columns after those of the base-learners before it.  With
// G = L^T R and B_m = L A_m^T R^T (A_0 = 0), a step on b forms
// a = E_b - A G[, b] (E_b the columns of the identity in b), adds
// sum(a * t(G[b, ])) to the trace and a to A[, b].
struct FactorStack {
    const double *L, *R;
    const int *lc, *rc;
    int n, K;
    const int *width;
    int nb;
    // When set, column j of the left (right) factors is Lcols[j] (Rcols[j])
    // instead of L + j * n: factors held as separate matrices, read in place.
    const double *const *Lcols = nullptr, *const *Rcols = nullptr;
};
// Doubles of scratch that factor_path needs.
size_t factor_scratch_size(const FactorStack &f);
// Rows per chunk of the product right = (stacked R) A for K stacked columns
// (for the tests' sizes).
int combine_chunk_rows(int K);
// Traces T[0 .. M-1] along the path steps (0-based base-learners), and the
// hat matrix after the last step as (stacked L) right^T, with right (n x K)
// = (stacked R) A; a null right skips it.  Every sum starts at +0.0 and
// adds its terms in ascending order: G over the rows, a and the trace
// increment over the stacked columns, right over the stacked columns.
bool factor_path(Isa isa, const FactorStack &f, const int *steps, int M, double *T,
                 double *right, double *scratch, const Interrupt *irq);
// The recursion of factor_path alone, from G = L^T R (K x K, G[i + j * K] =
// L_i^T R_j): traces T[0 .. M-1] and the coefficients A (K x K) after the
// last step.  scratch: traces_scratch_size(K, widest width, nb) doubles.
size_t traces_scratch_size(int K, int wmax, int nb);
bool factor_traces(Isa isa, const double *G, int K, const int *width, int nb, const int *steps,
                   int M, double *T, double *A, double *scratch, const Interrupt *irq);

// Cross products of two sets of n-row columns, A[i] and B[j]:
// C[i + j * nA] = sum over r < n, ascending from +0.0, of A_i[r] * (B_j[r] *
// w[r]) (of A_i[r] * B_j[r] when w is null), for i < nA, j < nB.  upper: A
// and B are the same columns (nA == nB); only the elements with i <= j are
// summed, and C[j + i * nA] = C[i + j * nA].  scratch:
// cross_scratch_size(nA, nB) doubles.
size_t cross_scratch_size(int nA, int nB);
bool cross_product(Isa isa, const double *const *A, int nA, const double *const *B, int nB,
                   const double *w, int n, bool upper, double *C, double *scratch,
                   const Interrupt *irq);
// Columns of B per register block of the cross product on the path, and
// rows per chunk for nB columns of B (for the tests' sizes).
int cross_block_cols(Isa isa);
int cross_chunk_rows(int nB);
// out[k] = sum over r < n, ascending from +0.0, of x_k[r] * (x_k[r] * w[r])
// (x_k[r] * x_k[r] when w is null): the diagonal of cross_product(x, x, w).
void weighted_squares(const double *const *cols, int count, const double *w, int n, double *out);
// out[k] = sum over r < n, ascending from +0.0, of x_k[r] * v[r]: with v =
// b * w, the bits of cross_product(x, {b}, w).
void dot_columns(const double *const *cols, int count, const double *v, int n, double *out);
// reps rounds of 12 vector multiplies and 12 vector adds on the path, from
// registers only: the mul+add ceiling that the cross product is measured
// against.  Returns a value that depends on every lane.
double muladd_peak(Isa isa, long reps, double x, double y);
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
// the same rows, the bits of boost_l2 with lazy false.
struct BoostSummaries {
    int p, nb;
    const int *width, *skip;
    const double *G, *H;
    bool ones;  // G and H have the ones column (the offset was estimated)
    double nu;
    int mstop;
};
int boost_l2_summaries(Isa isa, const BoostSummaries &b, const BoostMemory &mem, int *path,
                       double *inc, double *risk, double *df, int *excluded, const Interrupt *irq);

// Sorting times: a key that orders doubles as the ordered comparison does
// (-0.0 with +0.0, every NaN as one value after +Inf), and a stable LSD
// radix sort of (key, idx) pairs; true when the result is in key2, idx2.
uint64_t time_key(double x);
bool radix_sort(uint64_t *key, int *idx, uint64_t *key2, int *idx2, int n);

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
// that neither pass writes far from where it wrote last.
struct RiskSets {
    int n, G, ns;
    const int *order, *gfirst, *sfirst, *status;
    const double *w;  // weights by position, or null for ones
    const int *entry, *genter, *before;
    const int *gslot, *gdest, *sslot, *sdest;
    bool efron;
};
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
// exp(x) for any double, from + - * / alone: the same bits on every CPU and
// compiler (within one unit in the last place of the true value).
double exp_fixed(double x);
// Scratch of the functions on a structure: four arrays of n doubles, one of
// 3 G + 1 and, with entry times, one of 4 n for the scaled sums (else 1)
// (apart, so that no single block of them passes the size above which the C
// library maps, and unmaps, memory of its own for each call).
struct SetsScratch {
    double *a, *b, *c, *d, *g, *r;
};
inline size_t sets_scaled_size(const RiskSets &rs) { return rs.entry ? 4 * (size_t)rs.n : 1; }
inline size_t sets_scratch_size(const RiskSets &rs) {
    return 4 * (size_t)rs.n + 3 * (size_t)rs.G + 1 + sets_scaled_size(rs);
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
void sets_gradient(Isa isa, const RiskSets &rs, const double *eta, double *resid, double *loglik,
                   const SetsScratch &scratch);
// out[k] = the sum of v over the risk set of observation k at its stop time.
void sets_risk(const RiskSets &rs, const double *v, double *out, const SetsScratch &scratch);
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

// True when x[0 .. n-1] holds no NA, NaN or infinity.
bool all_finite(const double *x, ptrdiff_t n);

// The largest of 0 and the codes g[0 .. n-1] (as C_intmax) into *largest;
// false when a code other than NA is below 1.
bool group_code_range(Isa isa, const int *g, int n, int *largest);
// Sums of y by the codes g (1 .. m, or kNaInt to leave a value out) into
// out[0 .. m-1], in ascending index.
void group_sums(const double *y, const int *g, int n, int m, double *out);
// Running sums along each row of the n x p column-major x into out.
void row_cumsums(const double *x, int n, int p, double *out);
// Sum of x[i * (n + 1)] for i < n, from +0.0: the diagonal of a matrix with n
// rows.
double diagonal_sum(const double *x, int n);

}  // namespace vrelko

#endif

// vrelkoDevel's R glue: declarations shared by the entry-point files.
//
// The entry points read and check their R arguments, allocate the result and
// hand the arrays to the core (core/: base.h and one header per subsystem,
// which each glue file includes for itself), which knows nothing of R.  The
// fourteen exported names have C linkage and default visibility; everything
// else is hidden (the build compiles with hidden visibility by default).
#ifndef VRELKODEVEL_H
#define VRELKODEVEL_H

#define R_NO_REMAP
#define USE_FC_LEN_T
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Rdynload.h>

#include "core/base.h"
#include "core/spline.h"

// Dimension functions: first and second entry of the 'dim' attribute.
// Both raise an R error when the attribute is missing or too short.
VRELKO_EXPORT int nrow(SEXP x);
VRELKO_EXPORT int ncol(SEXP x);
// out <- left %*% right through R's BLAS; zeros when the inner dimension is 0.
VRELKO_EXPORT void C_matprod(const double *left, int left_nrow, int left_ncol,
                             const double *right, int right_nrow, int right_ncol,
                             double *out);

// Entry points called from R through .Call.
VRELKO_EXPORT SEXP sumdiag(SEXP x);
VRELKO_EXPORT SEXP copymem(SEXP x);
// The given columns (numbers from 1) of the double matrix x, each as a plain
// double vector: one copy each, where R's subset takes several times as long.
VRELKO_EXPORT SEXP R_matrix_columns(SEXP x, SEXP columns);
VRELKO_EXPORT SEXP R_trace_glvrelko(SEXP design, SEXP projections, SEXP selected);
VRELKO_EXPORT SEXP R_trace_gavrelko(SEXP nobs, SEXP smoothers, SEXP selected);
VRELKO_EXPORT SEXP ngradientCoxPLik(SEXP time, SEXP event, SEXP linpred, SEXP weights);
VRELKO_EXPORT SEXP R_risk(SEXP time, SEXP values);
VRELKO_EXPORT SEXP R_ysum(SEXP y, SEXP g);
VRELKO_EXPORT SEXP R_mcumsum(SEXP x);
VRELKO_EXPORT SEXP R_level_counts(SEXP g, SEXP k);
VRELKO_EXPORT SEXP R_weighted_totals(SEXP y, SEXP weights);
// The hat path in factored form (the R functions' exact = FALSE) and the
// finiteness check of the columns it reads.
VRELKO_EXPORT SEXP R_hat_factored(SEXP left, SEXP right, SEXP columns, SEXP width, SEXP path);
VRELKO_EXPORT SEXP R_hat_traces(SEXP left, SEXP right, SEXP columns, SEXP width, SEXP path);
VRELKO_EXPORT SEXP R_finite_columns(SEXP x, SEXP columns);
// TRUE when every element of the double vector or matrix x is 0 (it stops
// at the first that is not): a smoother factor that fits zero.
VRELKO_EXPORT SEXP R_all_zero(SEXP x);
// Component-wise L2 boosting from the cross products (boost.cpp).
VRELKO_EXPORT SEXP R_boost_l2(SEXP x, SEXP smoothers, SEXP residual, SEXP weights, SEXP intercept,
                              SEXP nu, SEXP mstop, SEXP skip);
// The summaries of its rows, and the path from their sums (boost.cpp).
VRELKO_EXPORT SEXP R_boost_cross(SEXP x, SEXP smoothers, SEXP residual, SEXP weights, SEXP intercept);
VRELKO_EXPORT SEXP R_boost_l2_cross(SEXP G, SEXP H, SEXP widths, SEXP skip, SEXP intercept, SEXP nu,
                                    SEXP mstop, SEXP degrees);
// Cox risk sets built once, and the functions on them (risk_sets.cpp).
VRELKO_EXPORT SEXP R_risk_sets(SEXP stop, SEXP start, SEXP status, SEXP strata, SEXP ns,
                                 SEXP weights, SEXP timefix);
VRELKO_EXPORT SEXP R_sets_gradient(SEXP sets, SEXP eta);
VRELKO_EXPORT SEXP R_sets_loglik(SEXP sets, SEXP eta);
VRELKO_EXPORT SEXP R_sets_risk(SEXP sets, SEXP values);
VRELKO_EXPORT SEXP R_sets_concordance(SEXP sets, SEXP rank, SEXP K);
VRELKO_EXPORT SEXP R_boost_cox(SEXP sets, SEXP x, SEXP bases, SEXP solves, SEXP eta0, SEXP nu, SEXP mstop);
// Boosting for the families of core/family.h, and its selection step alone
// (for a family whose gradient comes from R).
VRELKO_EXPORT SEXP R_boost_family(SEXP x, SEXP smoothers, SEXP bases, SEXP solves, SEXP y, SEXP weights,
                                  SEXP offset, SEXP family, SEXP param, SEXP nu, SEXP mstop);
VRELKO_EXPORT SEXP R_family_setup(SEXP x, SEXP smoothers, SEXP bases, SEXP solves, SEXP weights);
VRELKO_EXPORT SEXP R_family_select(SEXP x, SEXP smoothers, SEXP bases, SEXP solves, SEXP weights,
                                   SEXP setup, SEXP u, SEXP nu, SEXP f);
// A B-spline basis row by row and, when asked, its weighted Gram matrix
// (core/spline.h).
VRELKO_EXPORT SEXP R_spline_basis(SEXP knots, SEXP degree, SEXP x, SEXP weights, SEXP gram);
// The cross products of linear columns and bases held by their rows.
VRELKO_EXPORT SEXP R_basis_cross(SEXP x, SEXP bases, SEXP residual, SEXP weights, SEXP intercept);
// L2 boosting with factor learners held by their levels (boost.cpp).
VRELKO_EXPORT SEXP R_boost_l2_levels(SEXP x, SEXP bases, SEXP solves, SEXP y, SEXP offset, SEXP weights,
                                     SEXP nu, SEXP mstop);
// Registers the .Call entry points and the C-callable functions (init.cpp).
VRELKO_EXPORT void R_init_vrelkoDevel(DllInfo *dll);

namespace vrelko {

// The C-callable risk-set sums: of values over time[0 .. n-1] into out; 0 on
// success, 1 when n is negative.  Runs as a job (run_job), so an interrupt
// or error leaves no scratch behind.  The pointers must not overlap out.
int risk_sums_arrays(const double *time, const double *values, int n, double *out);
// The other C-callables on plain arrays (inst/include/vrelkoDevel.h), each a
// job as the risk sums: the Cox gradient at eta (left as it is), 0 or 1
// when n < 0; grouped sums by codes 1 .. m (NA left out), 0, 1 when n or m
// is negative, 2 when a code is outside 1 .. m; the factored hat path on
// the K stacked columns of left and right, 0 or 1 when an argument is out
// of range.
int cox_gradient_arrays(const double *time, const int *event, const double *eta,
                        const double *weights, int n, double *out);
int group_sums_arrays(const double *y, const int *g, int n, int m, double *out);
int hat_factored_arrays(const double *left, const double *right, int n, int K, const int *width,
                        int nb, const int *path, int M, double *traces, double *right_out);
// The same with the caller's scratch, and the doubles of scratch each
// needs (0 where the arguments are out of range; the cox gradient's is a
// bound for any number of events).
size_t risk_sums_scratch(int n);
int risk_sums_with(const double *time, const double *values, int n, double *out, double *scratch);
size_t cox_gradient_scratch(int n);
int cox_gradient_with(const double *time, const int *event, const double *eta,
                      const double *weights, int n, double *out, double *scratch);
size_t hat_factored_scratch(int n, int K, const int *width, int nb, int M);
int hat_factored_with(const double *left, const double *right, int n, int K, const int *width,
                      int nb, const int *path, int M, double *traces, double *right_out,
                      double *scratch);

// True when x is a double vector with an integer 'dim' of two or more
// entries whose first two extents fit its data; they are stored in *rows and
// *cols.  Checks only: raises nothing, so entry points can choose the message.
bool double_matrix(SEXP x, int *rows, int *cols);
// Memory about to be written for the first time (a result or scratch): on
// Linux, transparent huge pages are asked for over its whole 2 MiB extents
// (from 4 MiB on), so the first writes fault once per 2 MiB rather than once
// per 4 KiB page (a fresh 36 MB array: about 29 ms of faults on 4 KiB pages
// here, 4 ms with huge pages).  A hint only: elsewhere, or where the kernel
// declines, nothing changes.
void prefer_huge_pages(void *data, size_t bytes);
// Whether every v[i], i < len, lies in lo .. hi (or is NA_INTEGER, where
// na_ok): in blocks the compiler takes in lanes, for the index checks that
// run on every call.
bool ints_in_range(const int *v, R_xlen_t len, int lo, int hi, bool na_ok);

// A basis's rows from R, checked: list(first, values, k) as R_spline_basis
// gives them, or list(first, values, k, shape = c(run, stride)) for values
// in runs (a tensor product's rows); first 1-based or NA; values width x n,
// or width x 1 for the same values on every row (a factor's 1s).
BasisRows check_basis(SEXP b, int n);
// The learners held by their basis rows: bases as check_basis takes each,
// solves their k x k penalty solves M, or for a basis of one value a row
// (k up to 2^26) its diagonal solve as k doubles (diagonal[b] set; a dense
// solve takes k <= 2048); the arrays kept in R memory by *keep
// (protected once: the caller unprotects it).  *wmax rises to the widest k.
struct BasisLearners {
    int nl;
    const BasisRows *B;
    const double *const *M;
    const int *diagonal;
};
BasisLearners read_bases(SEXP bases, SEXP solves, int n, int *wmax, SEXP *keep);

// Room for count pointers (at least one) on R's heap, kept as element i of
// the protected list keep, so that an error later frees it with the list.
const double **heap_pointers(SEXP keep, int i, R_xlen_t count);

// A long computation that R may interrupt.  run_job() takes `scratch` zeroed
// doubles (none when 0), then calls run(args, scratch, irq) with R's
// interrupt check as the core's poll, inside R_UnwindProtect.  The scratch is
// freed when run returns, and also when an interrupt (or any other R error)
// ends the call, which then goes on to R's usual condition.
struct Job {
    void (*run)(void *args, double *scratch, const Interrupt *irq);
    void *args;
    size_t scratch;
    // The caller's scratch of at least `scratch` doubles, zeroed here and
    // neither allocated nor freed; null to allocate.
    double *given = nullptr;
};
// release(ctx), when given, runs after the scratch is freed, on the normal
// return and on a jump alike: for memory the computation took as it went.
void run_job(const Job &job, void (*release)(void *) = nullptr, void *ctx = nullptr);

// Blocks of zeroed doubles from R_Calloc, taken one by one while a job runs
// (as a core BoostMemory) and all freed by release (run_job's).
struct Arena {
    double *head;
    static double *take(void *ctx, size_t count);
    static void release(void *ctx);
};

// The core's poll: R's interrupt check, which does not return when the user
// has interrupted (it leaves by longjmp).
bool r_interrupt_check(void *);

}  // namespace vrelko

#endif

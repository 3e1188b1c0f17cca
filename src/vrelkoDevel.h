// vrelkoDevel: declarations shared by the library's source files.
//
// The fourteen exported names are declared here with C linkage and default
// visibility; everything else is hidden (the build compiles with hidden
// visibility by default).  Helpers used by several files live in the
// namespace vrelko.
#ifndef VRELKODEVEL_H
#define VRELKODEVEL_H

#define R_NO_REMAP
#define USE_FC_LEN_T
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Visibility.h>

#define VRELKO_EXPORT extern "C" attribute_visible

#if defined(__x86_64__) || defined(__i386__)
#define VRELKO_X86 1
#else
#define VRELKO_X86 0
#endif

// Dimension functions: first and second entry of the 'dim' attribute.
// Both raise an R error when the attribute is missing or too short.
VRELKO_EXPORT int nrow(SEXP x);
VRELKO_EXPORT int ncol(SEXP x);

// u^T = v^T (I - B), v = column k of V, B n x n column-major.
VRELKO_EXPORT void C_dvecImat(const double *V, int n, int k, const double *B, double *u);
// B <- B + x u^T, x = column k of X.
VRELKO_EXPORT void C_updateB(double *B, int n, const double *X, int k, const double *u);
// out <- left %*% right through the BLAS; zeros when the inner dimension is 0.
VRELKO_EXPORT void C_matprod(const double *left, int left_nrow, int left_ncol,
                             const double *right, int right_nrow, int right_ncol,
                             double *out);
// Largest element of x[0 .. n-1] that is not NA, and at least 0.
VRELKO_EXPORT int C_intmax(const int *x, int n);

// Entry points called from R through .Call.
VRELKO_EXPORT SEXP sumdiag(SEXP x);
VRELKO_EXPORT SEXP copymem(SEXP x);
VRELKO_EXPORT SEXP R_trace_glvrelko(SEXP design, SEXP projections, SEXP selected);
VRELKO_EXPORT SEXP R_trace_gavrelko(SEXP nobs, SEXP smoothers, SEXP selected);
VRELKO_EXPORT SEXP ngradientCoxPLik(SEXP time, SEXP event, SEXP linpred, SEXP weights);
VRELKO_EXPORT SEXP R_risk(SEXP time, SEXP values);
VRELKO_EXPORT SEXP R_ysum(SEXP y, SEXP g);
VRELKO_EXPORT SEXP R_mcumsum(SEXP x);

namespace vrelko {

// Largest order of a hat matrix whose n*n elements fit a signed 32-bit int.
constexpr int kMaxOrder = 46340;

// True when x is a double vector with an integer 'dim' of two or more
// entries whose first two extents fit its data; they are stored in *rows and
// *cols.  Checks only: raises nothing, so entry points can choose the message.
bool double_matrix(SEXP x, int *rows, int *cols);

// Interrupt polling.  Work is counted in element operations; R's interrupt
// check runs once enough has been done since the last one.  The check runs
// inside a top-level context, so a pending interrupt cannot jump over the
// caller's frame while it holds scratch memory: the caller frees its scratch
// and then calls raise_interrupt().
struct Poll {
    double work;
};
bool interrupt_pending();
inline bool poll(Poll &p, double work) {
    p.work += work;
    if (p.work < 16777216.0) return false;
    p.work = 0.0;
    return interrupt_pending();
}
// Signals R's interrupt condition; does not return.
[[noreturn]] void raise_interrupt();

// Kernel paths, chosen per call from what the CPU supports.  Every path gives
// the same bits.
enum Isa { kPortable = 0, kAvx2 = 1, kAvx512 = 2 };
Isa best_isa();
bool isa_supported(Isa isa);

}  // namespace vrelko

#endif

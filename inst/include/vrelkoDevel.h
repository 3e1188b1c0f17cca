/* vrelkoDevel's C interface for other packages' compiled code.
 *
 * Add "LinkingTo: vrelkoDevel" and "Imports: vrelkoDevel" to DESCRIPTION and
 * importFrom(vrelkoDevel, ...) (or import(vrelkoDevel)) to NAMESPACE, so that
 * vrelkoDevel is loaded before your code runs, then include this header.  Each
 * function fetches its target once per call with R_GetCCallable, which raises
 * an R error if vrelkoDevel is not loaded; call them from R's main thread,
 * inside a .Call of your own.  Results are those of vrelkoDevel's kernels, bit
 * for bit.
 *
 *   vrelko_dvecImat(V, n, k, B, u)   u^T = v^T (I - B), v column k of V, B n x n
 *   vrelko_updateB(B, n, X, k, u)    B <- B + x u^T, x column k of X
 *   vrelko_matprod(l, lr, lc, r, rr, rc, out)   out <- l %*% r by R's BLAS
 *   vrelko_intmax(x, n)              largest non-NA element of x, at least 0
 *   vrelko_risk_sums(time, values, n, out)
 *       out[j] = sum, in ascending k, of values[k] over the k with
 *       !(time[j] > time[k]) (a NaN time belongs to every risk set); returns 0,
 *       or 1 when n < 0.
 *   vrelko_cox_gradient(time, event, eta, weights, n, out)
 *       the negative gradient of the Cox partial likelihood (Breslow ties)
 *       at the linear predictor eta, as cox_ngradient(): event codes 0 and 1,
 *       eta left as it is; returns 0, or 1 when n < 0.
 *   vrelko_group_sums(y, g, n, m, out)
 *       out[k - 1] = the sum of y[i] over the i with g[i] == k, k = 1 .. m,
 *       in ascending i (NA_INTEGER codes left out); returns 0, 1 when n or m
 *       is negative, 2 when a code is outside 1 .. m (out untouched).
 *   vrelko_hat_factored(left, right, n, K, width, nb, path, M, traces, right_out)
 *       the factored hat path (hat_smoother(exact = FALSE)): left and right
 *       n x K (column-major), base-learner b the next width[b] columns,
 *       path[m] in 1 .. nb; traces[m] the degrees of freedom after step m,
 *       and, unless right_out is NULL, right_out (n x K) so that the hat
 *       matrix after the last step is left %*% t(right_out); returns 0, or 1
 *       when an argument is out of range.
 * The risk sums, the gradient and the factored path poll for interrupts,
 * which leave by R's usual longjmp; their scratch memory comes from the
 * system allocator and is freed before they return and before an interrupt
 * leaves them, so calls in a loop do not grow R's memory.
 *
 * Each of those three also comes in a form that takes the caller's scratch
 * (no allocation at all, for calls in a tight loop), with the function that
 * gives its size in doubles (0 when the arguments are out of range):
 *   vrelko_risk_sums_scratch(n), vrelko_risk_sums_with(time, values, n, out, scratch)
 *   vrelko_cox_gradient_scratch(n)   (a bound for any number of events),
 *   vrelko_cox_gradient_with(time, event, eta, weights, n, out, scratch)
 *   vrelko_hat_factored_scratch(n, K, width, nb, M),
 *   vrelko_hat_factored_with(left, right, n, K, width, nb, path, M, traces, right_out, scratch)
 * The scratch is zeroed and written on every call; it must not overlap the
 * inputs or the outputs, and it may be reused for any later call whose size
 * is at most its own.  Results are the bits of the allocating forms.  Grouped
 * sums and the four matrix helpers take no scratch.
 *
 * R_alloc memory of your own code lives until your .Call returns: in a loop
 * inside one .Call, bracket each round with
 *     const void *vmax = vmaxget();  ...  vmaxset(vmax);
 * so that it is released as you go (vrelkoDevel's routines use none).
 */
#ifndef VRELKODEVEL_API_H
#define VRELKODEVEL_API_H

#include <stddef.h>
#include <R_ext/Rdynload.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Each wrapper looks its routine up once, on its first call, and keeps the
 * pointer (one per translation unit). */
#define VRELKO_ROUTINE(type, name)                                  \
    static type fn_ = NULL;                                         \
    if (fn_ == NULL) fn_ = (type)R_GetCCallable("vrelkoDevel", name)

static inline void vrelko_dvecImat(const double *V, int n, int k, const double *B, double *u) {
    typedef void (*fn)(const double *, int, int, const double *, double *);
    VRELKO_ROUTINE(fn, "C_dvecImat");
    fn_(V, n, k, B, u);
}

static inline void vrelko_updateB(double *B, int n, const double *X, int k, const double *u) {
    typedef void (*fn)(double *, int, const double *, int, const double *);
    VRELKO_ROUTINE(fn, "C_updateB");
    fn_(B, n, X, k, u);
}

static inline void vrelko_matprod(const double *left, int left_nrow, int left_ncol,
                                  const double *right, int right_nrow, int right_ncol,
                                  double *out) {
    typedef void (*fn)(const double *, int, int, const double *, int, int, double *);
    VRELKO_ROUTINE(fn, "C_matprod");
    fn_(left, left_nrow, left_ncol, right, right_nrow, right_ncol, out);
}

static inline int vrelko_intmax(const int *x, int n) {
    typedef int (*fn)(const int *, int);
    VRELKO_ROUTINE(fn, "C_intmax");
    return fn_(x, n);
}

static inline int vrelko_risk_sums(const double *time, const double *values, int n, double *out) {
    typedef int (*fn)(const double *, const double *, int, double *);
    VRELKO_ROUTINE(fn, "risk_sums");
    return fn_(time, values, n, out);
}

static inline int vrelko_cox_gradient(const double *time, const int *event, const double *eta,
                                      const double *weights, int n, double *out) {
    typedef int (*fn)(const double *, const int *, const double *, const double *, int, double *);
    VRELKO_ROUTINE(fn, "cox_gradient");
    return fn_(time, event, eta, weights, n, out);
}

static inline int vrelko_group_sums(const double *y, const int *g, int n, int m, double *out) {
    typedef int (*fn)(const double *, const int *, int, int, double *);
    VRELKO_ROUTINE(fn, "group_sums");
    return fn_(y, g, n, m, out);
}

static inline int vrelko_hat_factored(const double *left, const double *right, int n, int K,
                                      const int *width, int nb, const int *path, int M,
                                      double *traces, double *right_out) {
    typedef int (*fn)(const double *, const double *, int, int, const int *, int, const int *, int,
                      double *, double *);
    VRELKO_ROUTINE(fn, "hat_factored");
    return fn_(left, right, n, K, width, nb, path, M, traces, right_out);
}

static inline size_t vrelko_risk_sums_scratch(int n) {
    typedef size_t (*fn)(int);
    VRELKO_ROUTINE(fn, "risk_sums_scratch");
    return fn_(n);
}

static inline int vrelko_risk_sums_with(const double *time, const double *values, int n, double *out,
                                        double *scratch) {
    typedef int (*fn)(const double *, const double *, int, double *, double *);
    VRELKO_ROUTINE(fn, "risk_sums_with");
    return fn_(time, values, n, out, scratch);
}

static inline size_t vrelko_cox_gradient_scratch(int n) {
    typedef size_t (*fn)(int);
    VRELKO_ROUTINE(fn, "cox_gradient_scratch");
    return fn_(n);
}

static inline int vrelko_cox_gradient_with(const double *time, const int *event, const double *eta,
                                           const double *weights, int n, double *out,
                                           double *scratch) {
    typedef int (*fn)(const double *, const int *, const double *, const double *, int, double *,
                      double *);
    VRELKO_ROUTINE(fn, "cox_gradient_with");
    return fn_(time, event, eta, weights, n, out, scratch);
}

static inline size_t vrelko_hat_factored_scratch(int n, int K, const int *width, int nb, int M) {
    typedef size_t (*fn)(int, int, const int *, int, int);
    VRELKO_ROUTINE(fn, "hat_factored_scratch");
    return fn_(n, K, width, nb, M);
}

static inline int vrelko_hat_factored_with(const double *left, const double *right, int n, int K,
                                           const int *width, int nb, const int *path, int M,
                                           double *traces, double *right_out, double *scratch) {
    typedef int (*fn)(const double *, const double *, int, int, const int *, int, const int *, int,
                      double *, double *, double *);
    VRELKO_ROUTINE(fn, "hat_factored_with");
    return fn_(left, right, n, K, width, nb, path, M, traces, right_out, scratch);
}

#undef VRELKO_ROUTINE

#ifdef __cplusplus
}
#endif

#endif

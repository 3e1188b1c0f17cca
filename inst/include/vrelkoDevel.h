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
 *       or 1 when n < 0.  It polls for interrupts, which leave by R's usual
 *       longjmp; its scratch memory is freed before it returns and before
 *       an interrupt leaves it.
 */
#ifndef VRELKODEVEL_API_H
#define VRELKODEVEL_API_H

#include <R_ext/Rdynload.h>

#ifdef __cplusplus
extern "C" {
#endif

static inline void vrelko_dvecImat(const double *V, int n, int k, const double *B, double *u) {
    typedef void (*fn)(const double *, int, int, const double *, double *);
    ((fn)R_GetCCallable("vrelkoDevel", "C_dvecImat"))(V, n, k, B, u);
}

static inline void vrelko_updateB(double *B, int n, const double *X, int k, const double *u) {
    typedef void (*fn)(double *, int, const double *, int, const double *);
    ((fn)R_GetCCallable("vrelkoDevel", "C_updateB"))(B, n, X, k, u);
}

static inline void vrelko_matprod(const double *left, int left_nrow, int left_ncol,
                                  const double *right, int right_nrow, int right_ncol,
                                  double *out) {
    typedef void (*fn)(const double *, int, int, const double *, int, int, double *);
    ((fn)R_GetCCallable("vrelkoDevel", "C_matprod"))(left, left_nrow, left_ncol, right,
                                                      right_nrow, right_ncol, out);
}

static inline int vrelko_intmax(const int *x, int n) {
    typedef int (*fn)(const int *, int);
    return ((fn)R_GetCCallable("vrelkoDevel", "C_intmax"))(x, n);
}

static inline int vrelko_risk_sums(const double *time, const double *values, int n, double *out) {
    typedef int (*fn)(const double *, const double *, int, double *);
    return ((fn)R_GetCCallable("vrelkoDevel", "risk_sums"))(time, values, n, out);
}

#ifdef __cplusplus
}
#endif

#endif

// The straightforward loops of tests/cpp/reference.h behind .Call entry
// points, built with R's default flags as the benchmark's baseline.  No
// argument checks: the benchmark passes valid input.
#define R_NO_REMAP
#define USE_FC_LEN_T
#include <R.h>
#include <Rinternals.h>
#include <R_ext/BLAS.h>

#include "../tests/cpp/reference.h"

extern "C" {

// The row count of design gives n and the length of selected gives M; ref::glv_path then writes
// straight into the two elements of the returned list, using u as its work vector.
SEXP ref_trace_glvrelko(SEXP design, SEXP projections, SEXP selected) {
    const int n = INTEGER(Rf_getAttrib(design, R_DimSymbol))[0], M = LENGTH(selected);
    SEXP res = Rf_protect(Rf_allocVector(VECSXP, 2));
    // Each element is stored in the protected list before the next allocation, which could
    // otherwise garbage-collect it.
    SET_VECTOR_ELT(res, 0, Rf_allocMatrix(REALSXP, n, n));
    SET_VECTOR_ELT(res, 1, Rf_allocVector(REALSXP, M));
    // This memory lies outside R's garbage collector, so R_chk_free must release it before the
    // return. Asking for at least 1 avoids a zero-size request when n is 0.
    double *u = (double *)R_chk_calloc(n > 0 ? n : 1, sizeof(double));
    ref::glv_path(REAL(design), REAL(projections), INTEGER(selected), M, n,
                  REAL(VECTOR_ELT(res, 0)), REAL(VECTOR_ELT(res, 1)), u);
    R_chk_free(u);
    Rf_unprotect(1);
    return res;
}

// Sets c to the product a b of n x n column-major matrices. With beta zero, the old contents of c
// do not enter the result; c must not overlap a or b.
static void dgemm_square(const double *a, const double *b, double *c, int n) {
    const double one = 1.0, zero = 0.0;
    F77_CALL(dgemm)("N", "N", &n, &n, &n, &one, a, &n, b, &n, &zero, c, &n FCONE FCONE);
}

SEXP ref_trace_gavrelko(SEXP nobs, SEXP smoothers, SEXP selected) {
    const int n = INTEGER(nobs)[0], L = LENGTH(selected), nn = n * n;
    SEXP res = Rf_protect(Rf_allocVector(VECSXP, 2));
    SET_VECTOR_ELT(res, 0, Rf_allocMatrix(REALSXP, n, n));
    SET_VECTOR_ELT(res, 1, Rf_allocVector(REALSXP, L));
    double *B = REAL(VECTOR_ELT(res, 0)), *T = REAL(VECTOR_ELT(res, 1));
    double *P = (double *)R_chk_calloc(nn > 0 ? nn : 1, sizeof(double));
    for (int j = 0; j < nn; ++j) B[j] = 0.0;
    for (int i = 0; i < L; ++i) {
        // The codes in selected are 1-based, so code 1 picks list element 0.
        const double *S = REAL(VECTOR_ELT(smoothers, INTEGER(selected)[i] - 1));
        if (n > 0) dgemm_square(S, B, P, n);
        // P must be formed from B as the previous step left it, hence the product comes before
        // this update.
        ref::gav_update(S, P, B, nn);
        T[i] = ref::trace(B, n);
    }
    R_chk_free(P);
    Rf_unprotect(1);
    return res;
}

// Only the BLAS products of a smoother path, for the same steps: the floor
// under any implementation of it.
SEXP bare_dgemm_steps(SEXP nobs, SEXP smoothers, SEXP selected) {
    const int n = INTEGER(nobs)[0], L = LENGTH(selected);
    SEXP B = Rf_protect(Rf_allocMatrix(REALSXP, n, n));
    double *P = (double *)R_chk_calloc((size_t)n * n, sizeof(double));
    // B stays zero throughout: the products go to P and are not folded back, so the returned
    // matrix is all zeros.
    for (int j = 0; j < n * n; ++j) REAL(B)[j] = 0.0;
    for (int i = 0; i < L; ++i)
        dgemm_square(REAL(VECTOR_ELT(smoothers, INTEGER(selected)[i] - 1)), REAL(B), P, n);
    R_chk_free(P);
    Rf_unprotect(1);
    return B;
}

SEXP ref_ngradientCoxPLik(SEXP time, SEXP event, SEXP linpred, SEXP weights) {
    const int n = LENGTH(time);
    SEXP res = Rf_protect(Rf_allocVector(REALSXP, n));
    double *S = (double *)R_chk_calloc(n > 0 ? n : 1, sizeof(double));
    ref::cox_gradient(REAL(time), INTEGER(event), REAL(linpred), REAL(weights), n, S, REAL(res));
    R_chk_free(S);
    Rf_unprotect(1);
    return res;
}

SEXP ref_risk(SEXP time, SEXP values) {
    const int n = LENGTH(time);
    SEXP res = Rf_protect(Rf_allocVector(REALSXP, n));
    ref::risk(REAL(time), REAL(values), n, REAL(res));
    Rf_unprotect(1);
    return res;
}

SEXP ref_ysum(SEXP y, SEXP g) {
    const int n = LENGTH(y);
    // Starting at 0 gives an empty result when g is empty or all NA; codes 3, NA, 1 give m = 3.
    int m = 0;
    for (int i = 0; i < n; ++i)
        if (INTEGER(g)[i] != NA_INTEGER && INTEGER(g)[i] > m) m = INTEGER(g)[i];
    SEXP res = Rf_protect(Rf_allocVector(REALSXP, m));
    ref::ysum(REAL(y), INTEGER(g), n, m, NA_INTEGER, REAL(res));
    Rf_unprotect(1);
    return res;
}

SEXP ref_mcumsum(SEXP x) {
    SEXP dim = Rf_getAttrib(x, R_DimSymbol);
    const int n = INTEGER(dim)[0], p = INTEGER(dim)[1];
    SEXP res = Rf_protect(Rf_allocMatrix(REALSXP, n, p));
    ref::mcumsum(REAL(x), n, p, REAL(res));
    Rf_unprotect(1);
    return res;
}

SEXP ref_sumdiag(SEXP x) {
    // Only the row count is passed on, so x is taken to be square.
    return Rf_ScalarReal(ref::sumdiag(REAL(x), INTEGER(Rf_getAttrib(x, R_DimSymbol))[0]));
}

}  // extern "C"

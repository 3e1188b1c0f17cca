/* vrelkoDevel's C interface (risk-set sums, the largest group code, the Cox
 * gradient, grouped sums and the factored hat path), as a package's own
 * compiled code would call it. */
#include <limits.h>
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Rdynload.h>
#include <vrelkoDevel.h>

static SEXP c_risk_sums(SEXP time, SEXP values) {
    if (TYPEOF(time) != REALSXP || TYPEOF(values) != REALSXP ||
        XLENGTH(values) != XLENGTH(time) || XLENGTH(time) > INT_MAX)
        Rf_error("'time' and 'values' must be double vectors of the same length");
    const int n = (int)XLENGTH(time);
    SEXP out = PROTECT(Rf_allocVector(REALSXP, n));
    if (vrelko_risk_sums(REAL(time), REAL(values), n, REAL(out)) != 0)
        Rf_error("risk-set sums failed");
    UNPROTECT(1);
    return out;
}

static SEXP c_largest_code(SEXP g) {
    if (TYPEOF(g) != INTSXP || XLENGTH(g) > INT_MAX) Rf_error("'g' must be an integer vector");
    return Rf_ScalarInteger(vrelko_intmax(INTEGER(g), (int)XLENGTH(g)));
}

static SEXP c_cox_gradient(SEXP time, SEXP event, SEXP eta, SEXP weights) {
    const R_xlen_t n = XLENGTH(time);
    if (TYPEOF(time) != REALSXP || TYPEOF(event) != INTSXP || TYPEOF(eta) != REALSXP ||
        TYPEOF(weights) != REALSXP || XLENGTH(event) != n || XLENGTH(eta) != n ||
        XLENGTH(weights) != n || n > INT_MAX)
        Rf_error("'time', 'event', 'eta' and 'weights' must be vectors of the same length");
    SEXP out = PROTECT(Rf_allocVector(REALSXP, n));
    vrelko_cox_gradient(REAL(time), INTEGER(event), REAL(eta), REAL(weights), (int)n, REAL(out));
    UNPROTECT(1);
    return out;
}

static SEXP c_group_sums(SEXP y, SEXP g, SEXP m) {
    if (TYPEOF(y) != REALSXP || TYPEOF(g) != INTSXP || XLENGTH(g) != XLENGTH(y) ||
        XLENGTH(y) > INT_MAX || TYPEOF(m) != INTSXP || XLENGTH(m) != 1)
        Rf_error("'y' and 'g' must be vectors of the same length, 'm' a count");
    SEXP out = PROTECT(Rf_allocVector(REALSXP, INTEGER(m)[0] > 0 ? INTEGER(m)[0] : 0));
    const int status = vrelko_group_sums(REAL(y), INTEGER(g), (int)XLENGTH(y), INTEGER(m)[0], REAL(out));
    if (status != 0) Rf_error("grouped sums failed with status %d", status);
    UNPROTECT(1);
    return out;
}

static SEXP c_hat_factored(SEXP left, SEXP right, SEXP width, SEXP path) {
    SEXP dim = Rf_getAttrib(left, R_DimSymbol);
    if (TYPEOF(left) != REALSXP || TYPEOF(right) != REALSXP || TYPEOF(dim) != INTSXP ||
        XLENGTH(right) != XLENGTH(left) || TYPEOF(width) != INTSXP || TYPEOF(path) != INTSXP)
        Rf_error("'left' and 'right' must be double matrices of one size, 'width' and 'path' integers");
    const int n = INTEGER(dim)[0], K = INTEGER(dim)[1], M = (int)XLENGTH(path);
    SEXP out = PROTECT(Rf_allocVector(VECSXP, 2));
    SET_VECTOR_ELT(out, 0, Rf_allocVector(REALSXP, M));
    SET_VECTOR_ELT(out, 1, Rf_allocMatrix(REALSXP, n, K));
    if (vrelko_hat_factored(REAL(left), REAL(right), n, K, INTEGER(width), (int)XLENGTH(width),
                            INTEGER(path), M, REAL(VECTOR_ELT(out, 0)), REAL(VECTOR_ELT(out, 1))) != 0)
        Rf_error("the factored path refused its arguments");
    UNPROTECT(1);
    return out;
}

static const R_CallMethodDef methods[] = {
    {"c_risk_sums", (DL_FUNC)&c_risk_sums, 2},
    {"c_largest_code", (DL_FUNC)&c_largest_code, 1},
    {"c_cox_gradient", (DL_FUNC)&c_cox_gradient, 4},
    {"c_group_sums", (DL_FUNC)&c_group_sums, 3},
    {"c_hat_factored", (DL_FUNC)&c_hat_factored, 4},
    {NULL, NULL, 0}};

void R_init_vrelkoUser(DllInfo *dll) {
    R_registerRoutines(dll, NULL, methods, NULL, NULL);
    R_useDynamicSymbols(dll, FALSE);
}

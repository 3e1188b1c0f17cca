/* Risk-set sums and the largest group code through vrelkoDevel's C
 * interface, as a package's own compiled code would call them. */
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

static const R_CallMethodDef methods[] = {
    {"c_risk_sums", (DL_FUNC)&c_risk_sums, 2},
    {"c_largest_code", (DL_FUNC)&c_largest_code, 1},
    {NULL, NULL, 0}};

void R_init_vrelkoUser(DllInfo *dll) {
    R_registerRoutines(dll, NULL, methods, NULL, NULL);
    R_useDynamicSymbols(dll, FALSE);
}

// Aggregation utilities, R side: sums by integer group code and cumulative
// sums across the columns of a matrix.
#include "core/fp_contract_off.h"

#include "vrelkoDevel.h"
#include "core/aggregate.h"

SEXP R_ysum(SEXP y, SEXP g) {
    if (TYPEOF(y) != REALSXP) Rf_error("'y' must be a double vector");
    if (TYPEOF(g) != INTSXP) Rf_error("'g' must be an integer vector");
    const int n = LENGTH(y);
    if (LENGTH(g) != n) Rf_error("dimensions don't match");
    const int *code = INTEGER(g);
    // A code below 1 would address memory before the result.  One pass finds
    // such a code and the largest code, which is C_intmax's.
    int m;
    if (!vrelko::group_code_range(vrelko::best_isa(), code, n, &m))
        Rf_error("'g' holds a group code below 1");
    SEXP res = Rf_protect(Rf_allocVector(REALSXP, m));
    vrelko::group_sums(REAL(y), code, n, m, REAL(res));
    Rf_unprotect(1);
    return res;
}

int vrelko::group_sums_arrays(const double *y, const int *g, int n, int m, double *out) {
    if (n < 0 || m < 0) return 1;
    int largest;
    if (!vrelko::group_code_range(vrelko::best_isa(), g, n, &largest) || largest > m) return 2;
    vrelko::group_sums(y, g, n, m, out);
    return 0;
}

// list(counts, outside): how many of the codes g hold each level 1 .. k, and
// how many hold none (tabulate()'s counts, read in place: R's tabulate()
// takes a writable pointer, which copies a shared vector held by a wrapper).
SEXP R_level_counts(SEXP g, SEXP k) {
    if (TYPEOF(g) != INTSXP) Rf_error("'g' must be an integer vector or a factor");
    if (XLENGTH(g) > INT_MAX) Rf_error("'g' is too long");
    if (TYPEOF(k) != INTSXP || LENGTH(k) != 1 || INTEGER(k)[0] == NA_INTEGER || INTEGER(k)[0] < 0)
        Rf_error("'k' must be a count from 0 upward");
    SEXP res = Rf_protect(Rf_allocVector(VECSXP, 2));
    SEXP counts = Rf_allocVector(INTSXP, INTEGER(k)[0]);
    SET_VECTOR_ELT(res, 0, counts);
    const int outside = vrelko::level_counts(INTEGER_RO(g), (int)XLENGTH(g), LENGTH(counts), INTEGER(counts));
    SET_VECTOR_ELT(res, 1, Rf_ScalarInteger(outside));
    SEXP names = Rf_allocVector(STRSXP, 2);
    Rf_setAttrib(res, R_NamesSymbol, names);
    SET_STRING_ELT(names, 0, Rf_mkChar("counts"));
    SET_STRING_ELT(names, 1, Rf_mkChar("outside"));
    Rf_unprotect(1);
    return res;
}

// c(sum of w * y, sum of w, weights above 0, weights below 0, y all finite,
// w all finite) in one pass (weighted_totals in core/aggregate.h): y a double
// vector, weights NULL (all ones) or one double per element of y.
SEXP R_weighted_totals(SEXP y, SEXP weights) {
    if (TYPEOF(y) != REALSXP) Rf_error("'y' must be a double vector");
    if (weights != R_NilValue && (TYPEOF(weights) != REALSXP || XLENGTH(weights) != XLENGTH(y)))
        Rf_error("'weights' must be NULL or a double vector with one value per element of 'y'");
    const R_xlen_t n = XLENGTH(y);
    const vrelko::Totals t = vrelko::weighted_totals(vrelko::best_isa(), REAL_RO(y),
                                                     weights == R_NilValue ? nullptr : REAL_RO(weights), n);
    SEXP res = Rf_allocVector(REALSXP, 6);
    double *r = REAL(res);
    r[0] = t.wy;
    r[1] = t.wsum;
    r[2] = (double)t.positive;
    r[3] = (double)t.negative;
    r[4] = t.y_finite ? 1.0 : 0.0;
    r[5] = t.w_finite ? 1.0 : 0.0;
    return res;
}

SEXP R_mcumsum(SEXP x) {
    int n, p;
    if (!vrelko::double_matrix(x, &n, &p)) Rf_error("'x' must be a double matrix");
    SEXP res = Rf_protect(Rf_allocMatrix(REALSXP, n, p));
    vrelko::row_cumsums(REAL(x), n, p, REAL(res));
    Rf_unprotect(1);
    return res;
}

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

SEXP R_mcumsum(SEXP x) {
    int n, p;
    if (!vrelko::double_matrix(x, &n, &p)) Rf_error("'x' must be a double matrix");
    SEXP res = Rf_protect(Rf_allocMatrix(REALSXP, n, p));
    vrelko::row_cumsums(REAL(x), n, p, REAL(res));
    Rf_unprotect(1);
    return res;
}

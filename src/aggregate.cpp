// Aggregation utilities: sums by integer group code and cumulative sums
// across the columns of a matrix.
#pragma GCC optimize("fp-contract=off")
#ifdef __clang__
#pragma STDC FP_CONTRACT OFF
#endif

#include "vrelkoDevel.h"

int C_intmax(const int *x, int n) {
    int m = 0;
    for (int i = 0; i < n; ++i)
        if (x[i] != NA_INTEGER && x[i] > m) m = x[i];
    return m;
}

SEXP R_ysum(SEXP y, SEXP g) {
    if (TYPEOF(y) != REALSXP) Rf_error("'y' must be a double vector");
    if (TYPEOF(g) != INTSXP) Rf_error("'g' must be an integer vector");
    const int n = LENGTH(y);
    if (LENGTH(g) != n) Rf_error("dimensions don't match");
    const int *code = INTEGER(g);
    // A code below 1 would address memory before the result.
    for (int i = 0; i < n; ++i)
        if (code[i] < 1 && code[i] != NA_INTEGER) Rf_error("'g' holds a group code below 1");
    const double *v = REAL(y);
    const int m = C_intmax(code, n);
    SEXP res = Rf_protect(Rf_allocVector(REALSXP, m));
    double *out = REAL(res);
    for (int k = 0; k < m; ++k) out[k] = 0.0;
    for (int i = 0; i < n; ++i)
        if (code[i] != NA_INTEGER) out[code[i] - 1] = out[code[i] - 1] + v[i];
    Rf_unprotect(1);
    return res;
}

// Running sums along each row: column j of the result is column j - 1 plus
// column j of x (column 0 is 0.0 + x's), each sum rounded on its own.  This is
// the left-to-right sum x(i, 0) + ... + x(i, j) from +0.0, in n * p additions.
SEXP R_mcumsum(SEXP x) {
    int n, p;
    if (!vrelko::double_matrix(x, &n, &p)) Rf_error("'x' must be a double matrix");
    SEXP res = Rf_protect(Rf_allocMatrix(REALSXP, n, p));
    double *out = REAL(res);
    const double *in = REAL(x);
    if (p > 0) {
        for (int i = 0; i < n; ++i) out[i] = 0.0 + in[i];
        for (int j = 1; j < p; ++j) {
            const double *prev = out + (ptrdiff_t)(j - 1) * n;
            const double *col = in + (ptrdiff_t)j * n;
            double *cur = out + (ptrdiff_t)j * n;
            for (int i = 0; i < n; ++i) cur[i] = prev[i] + col[i];
        }
    }
    Rf_unprotect(1);
    return res;
}

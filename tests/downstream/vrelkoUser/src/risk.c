/* vrelkoDevel's C interface (risk-set sums, the largest group code, the Cox
 * gradient, grouped sums and the factored hat path), as a package's own
 * compiled code would call it.  reps: 0 calls the allocating form; k > 0
 * calls the form with the caller's scratch k times on one buffer (taken
 * with R_alloc, released by vmaxset), as a loop would. */
#include <limits.h>
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Rdynload.h>
#include <vrelkoDevel.h>

/* Reads the repetition count that picks the calling form in the functions below. R's integer NA is
   INT_MIN, so the test for negative values turns it away too; 0 passes and selects the allocating
   form. */
static int count(SEXP reps) {
    if (TYPEOF(reps) != INTSXP || XLENGTH(reps) != 1 || INTEGER(reps)[0] < 0)
        Rf_error("'reps' must be a count");
    return INTEGER(reps)[0];
}

/* A size of 0 is raised to 1, so at least one double is always requested. R owns the memory: it
   goes at the caller's vmaxset, or at the end of the .Call if an error jumps past that. */
static double *scratch_of(size_t size) {
    return (double *)R_alloc(size > 0 ? size : 1, sizeof(double));
}

/* The length limit comes before the cast to int, so n holds the length exactly. With reps = 3 the
   sums are computed three times into the same out, and the last pass is what R sees. */
static SEXP c_risk_sums(SEXP time, SEXP values, SEXP reps) {
    if (TYPEOF(time) != REALSXP || TYPEOF(values) != REALSXP ||
        XLENGTH(values) != XLENGTH(time) || XLENGTH(time) > INT_MAX)
        Rf_error("'time' and 'values' must be double vectors of the same length");
    const int n = (int)XLENGTH(time), k = count(reps);
    SEXP out = PROTECT(Rf_allocVector(REALSXP, n));
    int status = 0;
    if (k == 0) {
        status = vrelko_risk_sums(REAL(time), REAL(values), n, REAL(out));
    } else {
        const void *vmax = vmaxget();
        double *scratch = scratch_of(vrelko_risk_sums_scratch(n));
        /* Stops at the first nonzero status, so a later pass cannot hide a failure: if pass 2 of 3
           fails, pass 3 does not run. */
        for (int r = 0; r < k && status == 0; ++r)
            status = vrelko_risk_sums_with(REAL(time), REAL(values), n, REAL(out), scratch);
        vmaxset(vmax);
    }
    /* Rf_error does not return; R restores the protection stack itself, so UNPROTECT is needed
       only on the normal way out. */
    if (status != 0) Rf_error("risk-set sums failed");
    UNPROTECT(1);
    return out;
}

static SEXP c_largest_code(SEXP g) {
    if (TYPEOF(g) != INTSXP || XLENGTH(g) > INT_MAX) Rf_error("'g' must be an integer vector");
    return Rf_ScalarInteger(vrelko_intmax(INTEGER(g), (int)XLENGTH(g)));
}

static SEXP c_cox_gradient(SEXP time, SEXP event, SEXP eta, SEXP weights, SEXP reps) {
    const R_xlen_t n = XLENGTH(time);
    if (TYPEOF(time) != REALSXP || TYPEOF(event) != INTSXP || TYPEOF(eta) != REALSXP ||
        TYPEOF(weights) != REALSXP || XLENGTH(event) != n || XLENGTH(eta) != n ||
        XLENGTH(weights) != n || n > INT_MAX)
        Rf_error("'time', 'event', 'eta' and 'weights' must be vectors of the same length");
    /* Checked before anything is allocated or protected. */
    const int k = count(reps);
    SEXP out = PROTECT(Rf_allocVector(REALSXP, n));
    if (k == 0) {
        vrelko_cox_gradient(REAL(time), INTEGER(event), REAL(eta), REAL(weights), (int)n, REAL(out));
    } else {
        const void *vmax = vmaxget();
        double *scratch = scratch_of(vrelko_cox_gradient_scratch((int)n));
        for (int r = 0; r < k; ++r)
            vrelko_cox_gradient_with(REAL(time), INTEGER(event), REAL(eta), REAL(weights), (int)n,
                                     REAL(out), scratch);
        vmaxset(vmax);
    }
    UNPROTECT(1);
    return out;
}

static SEXP c_group_sums(SEXP y, SEXP g, SEXP m) {
    if (TYPEOF(y) != REALSXP || TYPEOF(g) != INTSXP || XLENGTH(g) != XLENGTH(y) ||
        XLENGTH(y) > INT_MAX || TYPEOF(m) != INTSXP || XLENGTH(m) != 1)
        Rf_error("'y' and 'g' must be vectors of the same length, 'm' a count");
    /* A negative or NA m gives an empty result vector, but the call below still gets m as it came:
       m = -2 allocates length 0 and passes -2, leaving the verdict to the returned status. */
    SEXP out = PROTECT(Rf_allocVector(REALSXP, INTEGER(m)[0] > 0 ? INTEGER(m)[0] : 0));
    const int status = vrelko_group_sums(REAL(y), INTEGER(g), (int)XLENGTH(y), INTEGER(m)[0], REAL(out));
    if (status != 0) Rf_error("grouped sums failed with status %d", status);
    UNPROTECT(1);
    return out;
}

static SEXP c_hat_factored(SEXP left, SEXP right, SEXP width, SEXP path, SEXP reps) {
    /* Without a dim attribute this is R_NilValue, which fails the INTSXP test below, so a plain
       vector is refused before its dimensions are read. */
    SEXP dim = Rf_getAttrib(left, R_DimSymbol);
    if (TYPEOF(left) != REALSXP || TYPEOF(right) != REALSXP || TYPEOF(dim) != INTSXP ||
        XLENGTH(right) != XLENGTH(left) || TYPEOF(width) != INTSXP || TYPEOF(path) != INTSXP)
        Rf_error("'left' and 'right' must be double matrices of one size, 'width' and 'path' integers");
    const int n = INTEGER(dim)[0], K = INTEGER(dim)[1], M = (int)XLENGTH(path), k = count(reps);
    const int nb = (int)XLENGTH(width);
    SEXP out = PROTECT(Rf_allocVector(VECSXP, 2));
    /* Both results are stored in the protected list as soon as they are allocated, so protecting
       out alone keeps them alive. */
    SET_VECTOR_ELT(out, 0, Rf_allocVector(REALSXP, M));
    SET_VECTOR_ELT(out, 1, Rf_allocMatrix(REALSXP, n, K));
    double *traces = REAL(VECTOR_ELT(out, 0)), *right_out = REAL(VECTOR_ELT(out, 1));
    int status = 0;
    if (k == 0) {
        status = vrelko_hat_factored(REAL(left), REAL(right), n, K, INTEGER(width), nb, INTEGER(path), M,
                                     traces, right_out);
    } else {
        const void *vmax = vmaxget();
        double *scratch = scratch_of(vrelko_hat_factored_scratch(n, K, INTEGER(width), nb, M));
        for (int r = 0; r < k && status == 0; ++r)
            status = vrelko_hat_factored_with(REAL(left), REAL(right), n, K, INTEGER(width), nb,
                                              INTEGER(path), M, traces, right_out, scratch);
        vmaxset(vmax);
    }
    if (status != 0) Rf_error("the factored path refused its arguments");
    UNPROTECT(1);
    return out;
}

/* The number in each row is the argument count R checks on .Call, so it must change along with the
   function's signature. The NULL row ends the table. */
static const R_CallMethodDef methods[] = {
    {"c_risk_sums", (DL_FUNC)&c_risk_sums, 3},
    {"c_largest_code", (DL_FUNC)&c_largest_code, 1},
    {"c_cox_gradient", (DL_FUNC)&c_cox_gradient, 5},
    {"c_group_sums", (DL_FUNC)&c_group_sums, 3},
    {"c_hat_factored", (DL_FUNC)&c_hat_factored, 5},
    {NULL, NULL, 0}};

/* R runs this on loading the library and finds it by name: R_init_ followed by the library's name. */
void R_init_vrelkoUser(DllInfo *dll) {
    R_registerRoutines(dll, NULL, methods, NULL, NULL);
    /* With FALSE, lookups find only the routines registered above, not other symbols of the
       library. */
    R_useDynamicSymbols(dll, FALSE);
}

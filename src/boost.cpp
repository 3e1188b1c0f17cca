// Component-wise L2 boosting, R side: checks the arguments, lays out the
// columns for the core's boost_l2 and returns its path, coefficients, risk
// and degrees of freedom.
#include "core/fp_contract_off.h"

#include "vrelkoDevel.h"
#include <climits>
#include <cmath>

namespace {

// Above this many stacked columns (or more than there are rows), a linear
// base-learner's cross products are formed when it is first selected.
constexpr int kDenseColumns = 2048;

struct BoostJob {
    vrelko::BoostProblem b;
    vrelko::Arena arena;
    int *path, *excluded;
    double *inc, *risk, *df;
    int status;
};

void run_boost(void *args, double *, const vrelko::Interrupt *irq) {
    BoostJob *j = (BoostJob *)args;
    const vrelko::BoostMemory mem = {vrelko::Arena::take, &j->arena};
    j->status = vrelko::boost_l2(vrelko::best_isa(), j->b, mem, j->path, j->inc, j->risk, j->df,
                                 j->excluded, irq);
}

// Room for count pointers, kept as element i of the protected list keep.
const double **pointers(SEXP keep, int i, R_xlen_t count) {
    SET_VECTOR_ELT(keep, i, Rf_allocVector(RAWSXP, (count > 0 ? count : 1) * (R_xlen_t)sizeof(double *)));
    return (const double **)(void *)RAW(VECTOR_ELT(keep, i));
}

}  // namespace

// list(path, inc, risk, df, excluded, lazy): see boost_l2 in core.h; path is
// 1-based and excluded logical.  x: an n x p double matrix or NULL;
// smoothers: a list of list(left, right), n x k double matrices; residual:
// y minus the offset; weights: n doubles or NULL; intercept: TRUE when the
// offset was estimated (its degree of freedom counted); skip: one flag per
// smoother that never fits anything but zero.
SEXP R_boost_l2(SEXP x, SEXP smoothers, SEXP residual, SEXP weights, SEXP intercept, SEXP nu,
                SEXP mstop, SEXP skip) {
    if (TYPEOF(residual) != REALSXP) Rf_error("'residual' must be a double vector");
    if (XLENGTH(residual) > INT_MAX) Rf_error("'residual' is too long");
    int n = (int)XLENGTH(residual), p = 0;
    if (x != R_NilValue) {
        int rows;
        if (!vrelko::double_matrix(x, &rows, &p)) Rf_error("'x' must be a double matrix or NULL");
        if (rows != n) Rf_error("'x' must have one row per element of 'residual'");
    }
    if (TYPEOF(smoothers) != VECSXP) Rf_error("'smoothers' must be a list");
    const int nb = LENGTH(smoothers);
    double stacked = (double)p + 2.0;  // the columns of x and the left factors, ones, residual
    int wmax = 1;
    for (int s = 0; s < nb; ++s) {
        SEXP pair = VECTOR_ELT(smoothers, s);
        int lr, lc, rr, rc;
        if (TYPEOF(pair) != VECSXP || LENGTH(pair) != 2 ||
            !vrelko::double_matrix(VECTOR_ELT(pair, 0), &lr, &lc) ||
            !vrelko::double_matrix(VECTOR_ELT(pair, 1), &rr, &rc))
            Rf_error("every element of 'smoothers' must be a list of two double matrices");
        if (lr != n || rr != n || lc != rc || lc < 1)
            Rf_error("the matrices of an element of 'smoothers' must both be n x k, k >= 1");
        stacked += lc;
        if (lc > wmax) wmax = lc;
    }
    if (stacked > (double)INT_MAX / 2) Rf_error("'x' and 'smoothers' have too many columns together");
    if (weights != R_NilValue && (TYPEOF(weights) != REALSXP || XLENGTH(weights) != n))
        Rf_error("'weights' must be NULL or a double vector with one value per row");
    if (TYPEOF(intercept) != LGLSXP || LENGTH(intercept) != 1 || LOGICAL(intercept)[0] == NA_LOGICAL)
        Rf_error("'intercept' must be TRUE or FALSE");
    if (TYPEOF(nu) != REALSXP || LENGTH(nu) != 1 || !std::isfinite(REAL(nu)[0]) || !(REAL(nu)[0] > 0.0))
        Rf_error("'nu' must be a finite number above 0");
    if (TYPEOF(mstop) != INTSXP || LENGTH(mstop) != 1 || INTEGER(mstop)[0] == NA_INTEGER ||
        INTEGER(mstop)[0] < 0)
        Rf_error("'mstop' must be a count from 0 upward");
    const int M = INTEGER(mstop)[0];
    if (TYPEOF(skip) != INTSXP || LENGTH(skip) != nb)
        Rf_error("'skip' must be an integer vector with one flag per smoother");
    if ((double)M * wmax > (double)R_XLEN_T_MAX) Rf_error("'mstop' is too large");

    SEXP res = Rf_protect(Rf_allocVector(VECSXP, 6));
    SET_VECTOR_ELT(res, 0, Rf_allocVector(INTSXP, M));
    SET_VECTOR_ELT(res, 1, Rf_allocVector(REALSXP, (R_xlen_t)M * wmax));
    SET_VECTOR_ELT(res, 2, Rf_allocVector(REALSXP, (R_xlen_t)M + 1));
    SET_VECTOR_ELT(res, 3, Rf_allocVector(REALSXP, M));
    SET_VECTOR_ELT(res, 4, Rf_allocVector(LGLSXP, (R_xlen_t)p + nb));
    SET_VECTOR_ELT(res, 5, Rf_allocVector(LGLSXP, 1));
    SEXP names = Rf_allocVector(STRSXP, 6);
    Rf_setAttrib(res, R_NamesSymbol, names);
    const char *labels[] = {"path", "inc", "risk", "df", "excluded", "lazy"};
    for (int i = 0; i < 6; ++i) SET_STRING_ELT(names, i, Rf_mkChar(labels[i]));
    // The column pointers and widths, and the ones of the offset, on R's heap
    // (kept by a protected list) before the job takes any memory.
    SEXP keep = Rf_protect(Rf_allocVector(VECSXP, 4));
    const double **xc = pointers(keep, 0, p);
    const double *X = p > 0 ? REAL(x) : nullptr;
    for (int j = 0; j < p; ++j) xc[j] = X + (ptrdiff_t)j * n;
    const double **lp = pointers(keep, 1, 2 * (R_xlen_t)nb), **rp = lp + nb;
    SET_VECTOR_ELT(keep, 2, Rf_allocVector(INTSXP, nb));
    int *width = INTEGER(VECTOR_ELT(keep, 2));
    for (int s = 0; s < nb; ++s) {
        SEXP pair = VECTOR_ELT(smoothers, s);
        lp[s] = REAL(VECTOR_ELT(pair, 0));
        rp[s] = REAL(VECTOR_ELT(pair, 1));
        width[s] = INTEGER(Rf_getAttrib(VECTOR_ELT(pair, 0), R_DimSymbol))[1];
    }
    const bool with_ones = LOGICAL(intercept)[0] != 0;
    double *ones = nullptr;
    if (with_ones) {
        SET_VECTOR_ELT(keep, 3, Rf_allocVector(REALSXP, n > 0 ? n : 1));
        ones = REAL(VECTOR_ELT(keep, 3));
        for (int i = 0; i < n; ++i) ones[i] = 1.0;
    }
    const int Kz = (int)stacked;
    BoostJob job;
    job.b = {n, p, nb, xc, lp, rp, width, INTEGER(skip),
             weights == R_NilValue ? nullptr : REAL(weights), REAL(residual), ones,
             REAL(nu)[0], M, Kz > kDenseColumns || Kz > n};
    job.arena.head = nullptr;
    job.path = INTEGER(VECTOR_ELT(res, 0));
    job.inc = REAL(VECTOR_ELT(res, 1));
    // The path writes one coefficient per column of each step's learner;
    // the room past them holds zeros, not whatever R's allocator left.
    for (R_xlen_t i = 0; i < XLENGTH(VECTOR_ELT(res, 1)); ++i) job.inc[i] = 0.0;
    job.risk = REAL(VECTOR_ELT(res, 2));
    job.df = REAL(VECTOR_ELT(res, 3));
    job.excluded = LOGICAL(VECTOR_ELT(res, 4));
    job.status = 0;
    LOGICAL(VECTOR_ELT(res, 5))[0] = job.b.lazy;
    vrelko::run_job({run_boost, &job, 0}, vrelko::Arena::release, &job.arena);
    if (job.status == 2) Rf_error("no base-learner can be selected: every one fits zero to every residual");
    for (int m = 0; m < M; ++m) job.path[m] += 1;
    Rf_unprotect(2);
    return res;
}

// Hat matrix and its trace along a boosting path, R side: linear
// base-learners (the core's blocked rank-one path) and smoother base-learners
// (one BLAS product per step, then the core's update).
#include "core/fp_contract_off.h"

#include "vrelkoDevel.h"
#include <R_ext/BLAS.h>
#include <climits>
#include <cstdint>
#if defined(__linux__)
#include <sys/mman.h>
#endif

void C_matprod(const double *left, int left_nrow, int left_ncol, const double *right,
               int right_nrow, int right_ncol, double *out) {
    if (left_nrow > 0 && left_ncol > 0 && right_nrow > 0 && right_ncol > 0) {
        const double one = 1.0, zero = 0.0;
        F77_CALL(dgemm)("N", "N", &left_nrow, &right_ncol, &left_ncol, &one, left,
                        &left_nrow, right, &right_nrow, &zero, out, &left_nrow FCONE FCONE);
        return;
    }
    const long long count = (long long)left_nrow * right_ncol;
    for (long long i = 0; i < count; ++i) out[i] = 0.0;
}

// A hat matrix is written in full before it is read; on Linux, asking for
// transparent huge pages first makes that first touch take a fault per 2 MiB
// instead of per 4 KiB page.  Only advice: the data are the same either way.
static void advise_huge_pages(double *p, size_t count) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const uintptr_t huge = (uintptr_t)1 << 21;
    const uintptr_t start = ((uintptr_t)p + huge - 1) & ~(huge - 1);
    const uintptr_t end = ((uintptr_t)(p + count)) & ~(huge - 1);
    if (end > start) madvise((void *)start, end - start, MADV_HUGEPAGE);
#else
    (void)p;
    (void)count;
#endif
}

// The result of both trace entry points: list(hat matrix, traces), unnamed,
// protected once.  The callers fill both.
static SEXP hat_result(int n, int steps, double **B, double **T) {
    SEXP res = Rf_protect(Rf_allocVector(VECSXP, 2));
    SET_VECTOR_ELT(res, 0, Rf_allocMatrix(REALSXP, n, n));
    *B = REAL(VECTOR_ELT(res, 0));
    advise_huge_pages(*B, (size_t)n * n);
    SET_VECTOR_ELT(res, 1, Rf_allocVector(REALSXP, steps));
    *T = REAL(VECTOR_ELT(res, 1));
    return res;
}

namespace {

struct LinearPath {
    const double *X, *V;
    const int *sel;
    int M, n;
    double *B, *T;
};

void run_linear(void *args, double *work, const vrelko::Interrupt *irq) {
    const LinearPath *a = (const LinearPath *)args;
    vrelko::glv_path(vrelko::best_isa(), a->X, a->V, a->sel, a->M, a->n, a->B, a->T, work, irq);
}

struct SmootherPath {
    SEXP smoothers;
    const int *sel;
    int L, n;
    double *B, *T;
};

// P <- S B by the BLAS, then B <- (S - P) + B and its trace, for every step.
void run_smoother(void *args, double *P, const vrelko::Interrupt *irq) {
    const SmootherPath *a = (const SmootherPath *)args;
    const int n = a->n, nn = n * n;
    const vrelko::Isa isa = vrelko::best_isa();
    vrelko::Poll poll = {irq, 0.0};
    for (int i = 0; i < a->L; ++i) {
        // Every selected element was checked, and its data expanded, before.
        const double *S = REAL(VECTOR_ELT(a->smoothers, a->sel[i] - 1));
        C_matprod(S, n, n, a->B, n, n, P);
        vrelko::gav_update(isa, S, P, a->B, nn);
        a->T[i] = vrelko::diagonal_sum(a->B, n);
        if (vrelko::poll(poll, 2.0 * nn * (n + 1.0))) return;
    }
}

}  // namespace

SEXP R_trace_glvrelko(SEXP design, SEXP projections, SEXP selected) {
    int n, p;
    if (!vrelko::double_matrix(design, &n, &p)) Rf_error("'design' must be a double matrix");
    if (n > vrelko::kMaxOrder) Rf_error("'design' has more than 46340 rows");
    if (TYPEOF(projections) != REALSXP) Rf_error("'projections' must be a double vector");
    // A plain vector is read as columns of n values; a matrix must have them.
    int prow, pcol;
    if (Rf_getAttrib(projections, R_DimSymbol) != R_NilValue &&
        (!vrelko::double_matrix(projections, &prow, &pcol) || prow != n))
        Rf_error("'projections' has a 'dim' whose first extent is not the rows of 'design'");
    if (TYPEOF(selected) != INTSXP) Rf_error("'selected' must be an integer vector");
    const int M = LENGTH(selected);
    const int *sel = INTEGER(selected);
    if (n > 0) {
        const double have = (double)XLENGTH(projections);
        for (int m = 0; m < M; ++m) {
            const int s = sel[m];
            if (s == NA_INTEGER || s < 1 || s > p)
                Rf_error("'selected' holds NA or an index outside the columns of 'design'");
            if ((double)(s - 1) * n > INT_MAX)
                Rf_error("'selected' holds an index whose offset (index - 1) * nrow exceeds 32 bits");
            if ((double)s * n > have)
                Rf_error("'projections' is too short for the indices in 'selected'");
        }
    }
    LinearPath path = {REAL(design), REAL(projections), sel, M, n, nullptr, nullptr};
    SEXP res = hat_result(n, M, &path.B, &path.T);
    vrelko::run_job({run_linear, &path, vrelko::glv_scratch_size(n)});
    Rf_unprotect(1);
    return res;
}

SEXP R_trace_gavrelko(SEXP nobs, SEXP smoothers, SEXP selected) {
    if (TYPEOF(nobs) != INTSXP || LENGTH(nobs) < 1)
        Rf_error("'nobs' must be an integer vector with at least one element");
    const int n = INTEGER(nobs)[0];
    if (n == NA_INTEGER || n < 0 || n > vrelko::kMaxOrder)
        Rf_error("'nobs' must be a count from 0 to 46340");
    if (TYPEOF(smoothers) != VECSXP) Rf_error("'smoothers' must be a list");
    if (TYPEOF(selected) != INTSXP) Rf_error("'selected' must be an integer vector");
    const int L = LENGTH(selected);
    const int count = LENGTH(smoothers);
    const int *sel = INTEGER(selected);
    const int nn = n * n;
    for (int i = 0; i < L; ++i) {
        const int s = sel[i];
        if (s == NA_INTEGER || s < 1 || s > count)
            Rf_error("'selected' holds NA or a position outside 'smoothers'");
        SEXP S = VECTOR_ELT(smoothers, s - 1);
        if (TYPEOF(S) != REALSXP || XLENGTH(S) != nn)
            Rf_error("a selected element of 'smoothers' is not a double vector of nobs^2 elements");
        int rows, cols;
        if (Rf_getAttrib(S, R_DimSymbol) != R_NilValue &&
            (!vrelko::double_matrix(S, &rows, &cols) || rows != n || cols != n))
            Rf_error("a selected element of 'smoothers' has a 'dim' other than nobs x nobs");
        (void)REAL(S);  // expands a compact vector now, not while scratch is held
    }

    SmootherPath path = {smoothers, sel, L, n, nullptr, nullptr};
    SEXP res = hat_result(n, L, &path.B, &path.T);
    for (int j = 0; j < nn; ++j) path.B[j] = 0.0;
    vrelko::run_job({run_smoother, &path, nn > 0 ? (size_t)nn : 1});
    Rf_unprotect(1);
    return res;
}

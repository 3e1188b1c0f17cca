// Hat matrix and its trace along a boosting path, R side: linear
// base-learners (the core's blocked rank-one path), smoother base-learners
// (one BLAS product per step, then the core's update), and the factored path
// in the span of the selected base-learners.
#include "core/fp_contract_off.h"

#include "vrelkoDevel.h"
#include "core/aggregate.h"
#include "core/factored.h"
#include "core/hat.h"
#include <R_ext/BLAS.h>
#include <climits>
#include <cstring>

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

// The result of both trace entry points: list(hat matrix, traces), unnamed,
// protected once.  The callers fill both.
static SEXP hat_result(int n, int steps, double **B, double **T) {
    SEXP res = Rf_protect(Rf_allocVector(VECSXP, 2));
    SET_VECTOR_ELT(res, 0, Rf_allocMatrix(REALSXP, n, n));
    *B = REAL(VECTOR_ELT(res, 0));
    // Written in full before it is read.
    vrelko::prefer_huge_pages(*B, sizeof(double) * (size_t)n * n);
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

namespace {

struct FactoredPath {
    vrelko::FactorStack f;
    const int *steps;
    int M;
    double *T, *right;
};

void run_factored(void *args, double *scratch, const vrelko::Interrupt *irq) {
    FactoredPath *a = (FactoredPath *)args;
    vrelko::factor_path(vrelko::best_isa(), a->f, a->steps, a->M, a->T, a->right, scratch, irq);
}

// Checks that columns holds 1-based indices from 1 to p, at most INT_MAX.
void check_columns(SEXP columns, int p) {
    if (TYPEOF(columns) != INTSXP) Rf_error("'columns' must be an integer vector");
    if (XLENGTH(columns) > INT_MAX) Rf_error("'columns' is too long");
    const int *c = INTEGER(columns);
    for (R_xlen_t i = 0; i < XLENGTH(columns); ++i)
        if (c[i] == NA_INTEGER || c[i] < 1 || c[i] > p)
            Rf_error("'columns' holds NA or an index outside the columns of the matrix");
}

}  // namespace

namespace {

// The rows and columns of a list of double matrices of n rows each (n the
// first one's), whose columns count in order; false when it is not one.
bool matrix_list(SEXP x, int *rows, int *cols) {
    if (TYPEOF(x) != VECSXP) return false;
    double total = 0.0;
    *rows = -1;
    for (R_xlen_t i = 0; i < XLENGTH(x); ++i) {
        int r, c;
        if (!vrelko::double_matrix(VECTOR_ELT(x, i), &r, &c)) return false;
        if (*rows >= 0 && r != *rows) return false;
        *rows = r;
        total += c;
    }
    if (*rows < 0 || total > INT_MAX) return false;
    *cols = (int)total;
    return true;
}

// The column pointers of a list of matrices, on R's heap (kept by keep).
const double **list_columns(SEXP keep, int i, SEXP x, int n, int cols) {
    const double **c = vrelko::heap_pointers(keep, i, cols);
    int j = 0;
    for (R_xlen_t m = 0; m < XLENGTH(x); ++m) {
        SEXP a = VECTOR_ELT(x, m);
        const int k = INTEGER(Rf_getAttrib(a, R_DimSymbol))[1];
        for (int e = 0; e < k; ++e) c[j++] = REAL(a) + (ptrdiff_t)e * n;
    }
    return c;
}

// R_hat_factored, and with factors false R_hat_traces.  left and right are
// each a double matrix or a list of double matrices with the same rows (read
// in place, their columns counting in order).
SEXP hat_factored(SEXP left, SEXP right, SEXP columns, SEXP width, SEXP path, bool factors) {
    int n, p, rn, rp;
    const bool lists = TYPEOF(left) == VECSXP;
    if (lists) {
        if (!matrix_list(left, &n, &p))
            Rf_error("'left' must be a double matrix or a non-empty list of double matrices with the same rows");
        if (!matrix_list(right, &rn, &rp) || rn != n)
            Rf_error("'right' must be a list of double matrices with the rows of 'left', as 'left' is");
    } else {
        if (!vrelko::double_matrix(left, &n, &p)) Rf_error("'left' must be a double matrix");
        if (!vrelko::double_matrix(right, &rn, &rp) || rn != n)
            Rf_error("'right' must be a double matrix with the rows of 'left'");
    }
    check_columns(columns, p < rp ? p : rp);
    const int K = (int)XLENGTH(columns);
    if (TYPEOF(width) != INTSXP) Rf_error("'width' must be an integer vector");
    if (XLENGTH(width) > INT_MAX) Rf_error("'width' is too long");
    const int nb = (int)XLENGTH(width);
    const int *w = INTEGER(width);
    double total = 0.0;
    for (int b = 0; b < nb; ++b) {
        if (w[b] == NA_INTEGER || w[b] < 1) Rf_error("'width' must hold counts from 1 upward");
        total += w[b];
    }
    if (total != K) Rf_error("'width' must sum to the length of 'columns'");
    if (TYPEOF(path) != INTSXP) Rf_error("'path' must be an integer vector");
    if (XLENGTH(path) > INT_MAX) Rf_error("'path' is too long");
    const int M = (int)XLENGTH(path);
    const int *steps = INTEGER(path);
    for (int m = 0; m < M; ++m)
        if (steps[m] == NA_INTEGER || steps[m] < 1 || steps[m] > nb)
            Rf_error("'path' holds NA or a position outside 'width'");

    SEXP res = Rf_protect(Rf_allocVector(VECSXP, 2));
    SET_VECTOR_ELT(res, 0, Rf_allocVector(REALSXP, M));
    if (factors) SET_VECTOR_ELT(res, 1, Rf_allocMatrix(REALSXP, n, K));
    // The 0-based columns, then the 0-based steps.
    SEXP index = Rf_protect(Rf_allocVector(INTSXP, (R_xlen_t)K + M));
    int *lc = INTEGER(index);
    const int *c = INTEGER(columns);
    for (int i = 0; i < K; ++i) lc[i] = c[i] - 1;
    for (int m = 0; m < M; ++m) lc[K + m] = steps[m] - 1;
    FactoredPath fp = {{lists ? nullptr : REAL(left), lists ? nullptr : REAL(right), lc, lc, n, K, w, nb},
                       lc + K, M, REAL(VECTOR_ELT(res, 0)), factors ? REAL(VECTOR_ELT(res, 1)) : nullptr};
    int held = 2;
    if (lists) {
        SEXP keep = Rf_protect(Rf_allocVector(VECSXP, 2));
        ++held;
        fp.f.Lcols = list_columns(keep, 0, left, n, p);
        fp.f.Rcols = list_columns(keep, 1, right, n, rp);
    }
    vrelko::run_job({run_factored, &fp, vrelko::factor_scratch_size(fp.f)});
    Rf_unprotect(held);
    return res;
}

}  // namespace

namespace {

// The C-callable factored path: the stacked columns are the K columns of
// left and right in order; the int scratch (the 0-based columns and steps)
// sits after the core's.
struct FactoredArrays {
    FactoredPath fp;
    size_t ints;  // offset of the ints in the scratch, in doubles
    const int *path;
};

void run_factored_arrays(void *args, double *scratch, const vrelko::Interrupt *irq) {
    FactoredArrays *a = (FactoredArrays *)args;
    int *lc = (int *)(void *)(scratch + a->ints), *steps = lc + a->fp.f.K;
    for (int i = 0; i < a->fp.f.K; ++i) lc[i] = i;
    for (int m = 0; m < a->fp.M; ++m) steps[m] = a->path[m] - 1;
    a->fp.f.lc = a->fp.f.rc = lc;
    a->fp.steps = steps;
    run_factored(&a->fp, scratch, irq);
}

}  // namespace

int vrelko::hat_factored_arrays(const double *left, const double *right, int n, int K,
                                const int *width, int nb, const int *path, int M, double *traces,
                                double *right_out) {
    return hat_factored_with(left, right, n, K, width, nb, path, M, traces, right_out, nullptr);
}

namespace {

// True when the shapes of a factored path on arrays are in range.
bool factored_shapes(int n, int K, const int *width, int nb, int M) {
    if (n < 0 || K < 0 || nb < 0 || M < 0) return false;
    double total = 0.0;
    for (int b = 0; b < nb; ++b) {
        if (width[b] < 1) return false;
        total += width[b];
    }
    return total == K;
}

// Doubles of scratch of the factored path on arrays; its ints start at *ints.
size_t factored_arrays_scratch(const vrelko::FactorStack &f, int M, size_t *ints) {
    *ints = vrelko::factor_scratch_size(f);
    return *ints + ((size_t)f.K + M + 1) / 2 + 1;
}

}  // namespace

size_t vrelko::hat_factored_scratch(int n, int K, const int *width, int nb, int M) {
    if (!factored_shapes(n, K, width, nb, M)) return 0;
    const vrelko::FactorStack f = {nullptr, nullptr, nullptr, nullptr, n, K, width, nb};
    size_t ints;
    return factored_arrays_scratch(f, M, &ints);
}

int vrelko::hat_factored_with(const double *left, const double *right, int n, int K,
                              const int *width, int nb, const int *path, int M, double *traces,
                              double *right_out, double *scratch) {
    if (!factored_shapes(n, K, width, nb, M)) return 1;
    for (int m = 0; m < M; ++m)
        if (path[m] < 1 || path[m] > nb) return 1;
    FactoredArrays a = {{{left, right, nullptr, nullptr, n, K, width, nb}, nullptr, M, traces, right_out},
                        0, path};
    const size_t size = factored_arrays_scratch(a.fp.f, M, &a.ints);
    vrelko::run_job({run_factored_arrays, &a, size, scratch});
    return 0;
}

// list(traces, R A): the traces along the path of base-learners (1-based
// positions in width), and the right factor of the hat matrix after the last
// step, which is left[, columns] %*% t(R A).  Stacked column i is column
// columns[i] of left and of right; base-learner b takes the next width[b]
// stacked columns.
SEXP R_hat_factored(SEXP left, SEXP right, SEXP columns, SEXP width, SEXP path) {
    return hat_factored(left, right, columns, width, path, true);
}

// list(traces, NULL): R_hat_factored's traces without forming R A.
SEXP R_hat_traces(SEXP left, SEXP right, SEXP columns, SEXP width, SEXP path) {
    return hat_factored(left, right, columns, width, path, false);
}

SEXP R_all_zero(SEXP x) {
    if (TYPEOF(x) != REALSXP) Rf_error("'x' must be a double vector or matrix");
    const double *d = REAL(x);
    const R_xlen_t n = XLENGTH(x);
    R_xlen_t i = 0;
    while (i < n && d[i] == 0.0) ++i;
    return Rf_ScalarLogical(i == n);
}

// The position in columns of the first listed column of the double matrix x
// that holds NA, NaN or an infinity; 0 when there is none.  A double vector
// without a dim is one column (read in place: no copy as a matrix).
SEXP R_finite_columns(SEXP x, SEXP columns) {
    int n, p;
    if (TYPEOF(x) == REALSXP && Rf_getAttrib(x, R_DimSymbol) == R_NilValue && XLENGTH(x) <= INT_MAX) {
        n = (int)XLENGTH(x);
        p = 1;
    } else if (!vrelko::double_matrix(x, &n, &p)) {
        Rf_error("'x' must be a double matrix or vector");
    }
    check_columns(columns, p);
    const int *c = INTEGER(columns);
    const double *d = REAL(x);
    int first = 0;
    for (R_xlen_t i = 0; i < XLENGTH(columns) && first == 0; ++i)
        if (!vrelko::all_finite(d + (ptrdiff_t)(c[i] - 1) * n, n)) first = (int)i + 1;
    return Rf_ScalarInteger(first);
}

SEXP R_matrix_columns(SEXP x, SEXP columns) {
    int n, p;
    if (!vrelko::double_matrix(x, &n, &p)) Rf_error("'x' must be a double matrix");
    check_columns(columns, p);
    const R_xlen_t k = XLENGTH(columns);
    SEXP res = Rf_protect(Rf_allocVector(VECSXP, k));
    for (R_xlen_t j = 0; j < k; ++j) {
        SEXP col = Rf_allocVector(REALSXP, n);
        SET_VECTOR_ELT(res, j, col);
        if (n > 0) std::memcpy(REAL(col), REAL(x) + (ptrdiff_t)(INTEGER(columns)[j] - 1) * n, sizeof(double) * (size_t)n);
    }
    Rf_unprotect(1);
    return res;
}

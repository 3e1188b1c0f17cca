// Hat matrix and its trace along a boosting path: linear base-learners
// (rank-one update per step) and smoother base-learners (one BLAS product per
// step).
#pragma GCC optimize("fp-contract=off")
#ifdef __clang__
#pragma STDC FP_CONTRACT OFF
#endif

#include "kernels.h"
#include <R_ext/BLAS.h>
#include <climits>
#include <cstdint>
#if defined(__linux__)
#include <sys/mman.h>
#endif

#define VRELKO_KERNEL_FILE "hat_simd.h"
#include "simd_paths.h"
#undef VRELKO_KERNEL_FILE

void C_dvecImat(const double *V, int n, int k, const double *B, double *u) {
    if (n <= 0) return;
    const double *v = V + k * n;
    for (int j = 0; j < n; ++j) {
        const double *col = B + j * n;
        u[j] = 0.0;
        for (int c = 0; c < j; ++c) u[j] = u[j] - v[c] * col[c];
        u[j] = ((1.0 - col[j]) * v[j]) + u[j];
        for (int c = j + 1; c < n; ++c) u[j] = u[j] - v[c] * col[c];
    }
}

void C_updateB(double *B, int n, const double *X, int k, const double *u) {
    if (n <= 0) return;
    const double *x = X + k * n;
    for (int i = 0; i < n; ++i) {
        double *col = B + i * n;
        for (int j = 0; j < n; ++j) col[j] = (x[j] * u[i]) + col[j];
    }
}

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

namespace vrelko {

int glv_block(Isa isa, const double *X, const double *V, const int *sel, int M, int n,
              int c0, int m0, int m1, double *B, double *T, double *work) {
    switch (isa) {
#if VRELKO_X86
        case kAvx512: return avx512::glv_block(X, V, sel, M, n, c0, m0, m1, B, T, work);
        case kAvx2: return avx2::glv_block(X, V, sel, M, n, c0, m0, m1, B, T, work);
#endif
        default: return portable::glv_block(X, V, sel, M, n, c0, m0, m1, B, T, work);
    }
}

void gav_update(Isa isa, const double *S, const double *P, double *B, int nn) {
    switch (isa) {
#if VRELKO_X86
        case kAvx512: return avx512::gav_update(S, P, B, nn);
        case kAvx2: return avx2::gav_update(S, P, B, nn);
#endif
        default: return portable::gav_update(S, P, B, nn);
    }
}

bool glv_path(Isa isa, const double *X, const double *V, const int *sel, int M, int n,
              double *B, double *T, double *work) {
    for (int m = 0; m < M; ++m) T[m] = 0.0;
    // Rows of the block start on cache lines, so vector loads never split one.
    work = (double *)(((uintptr_t)work + 63) & ~(uintptr_t)63);
    // Steps are taken in chunks of about 2^22 element updates per block, with
    // an interrupt poll after each chunk.
    const int chunk = n >= (1 << 17) ? 1 : (1 << 17) / (n > 0 ? n : 1);
    Poll poll = {0.0};
    for (int c0 = 0, nb = 0; c0 < n; c0 += nb) {
        for (int m0 = 0;;) {
            const int m1 = M - m0 > chunk ? m0 + chunk : M;
            nb = glv_block(isa, X, V, sel, M, n, c0, m0, m1, B, T, work);
            if (vrelko::poll(poll, 4.0 * nb * n * (m1 - m0 + 1.0))) return false;
            if ((m0 = m1) == M) break;
        }
    }
    return true;
}

}  // namespace vrelko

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

SEXP R_trace_glvrelko(SEXP design, SEXP projections, SEXP selected) {
    int n, p;
    if (!vrelko::double_matrix(design, &n, &p)) Rf_error("'design' must be a double matrix");
    if (n > vrelko::kMaxOrder) Rf_error("'design' has more than 46340 rows");
    if (TYPEOF(projections) != REALSXP) Rf_error("'projections' must be a double vector");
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
    const double *X = REAL(design);
    const double *V = REAL(projections);

    double *B, *T;
    SEXP res = hat_result(n, M, &B, &T);
    double *work = (double *)R_chk_calloc(vrelko::glv_scratch_size(n), sizeof(double));
    if (!vrelko::glv_path(vrelko::best_isa(), X, V, sel, M, n, B, T, work)) {
        R_chk_free(work);
        vrelko::raise_interrupt();
    }
    R_chk_free(work);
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
        (void)REAL(S);  // expands a compact vector now, not while scratch is held
    }

    double *B, *T;
    SEXP res = hat_result(n, L, &B, &T);
    for (int j = 0; j < nn; ++j) B[j] = 0.0;
    const vrelko::Isa isa = vrelko::best_isa();
    double *P = (double *)R_chk_calloc(nn > 0 ? (size_t)nn : 1, sizeof(double));
    vrelko::Poll poll = {0.0};
    for (int i = 0; i < L; ++i) {
        const double *S = REAL(VECTOR_ELT(smoothers, sel[i] - 1));
        C_matprod(S, n, n, B, n, n, P);
        vrelko::gav_update(isa, S, P, B, nn);
        double t = 0.0;
        for (int d = 0; d < n; ++d) t = t + B[d * (n + 1)];
        T[i] = t;
        if (vrelko::poll(poll, 2.0 * nn * (n + 1.0))) {
            R_chk_free(P);
            vrelko::raise_interrupt();
        }
    }
    R_chk_free(P);
    Rf_unprotect(1);
    return res;
}

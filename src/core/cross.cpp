// Cross products of column sets, C = A^T diag(w) B, in one fixed order: each
// element summed over the rows in ascending order from +0.0, every product
// and sum rounded on its own, on every path.  The rows go through in chunks
// whose B rows are packed (and weighted) once, so the register blocks of the
// kernel read them from cache.
#include "fp_contract_off.h"

#include "cross.h"

#define VRELKO_KERNEL_FILE "cross_kernels.h"
#include "simd_paths.h"
#undef VRELKO_KERNEL_FILE

namespace vrelko {

namespace {

int round_up(int x, int to) { return (x + to - 1) / to * to; }

struct CrossLayout {
    int Ki, Kp, chunk;
    size_t gi, p, ptr, total;
};

// Kp: the padded columns of B on the path (at most the widest path's).
CrossLayout cross_layout(int nA, int nB, int Kp) {
    CrossLayout s;
    s.Ki = round_up(nA > 0 ? nA : 1, kMaxCrossRows);
    s.Kp = Kp;
    // Room for any path's padded columns (packed_cols).
    const int kpmax = round_up(nB > 0 ? nB : 1, kMaxCrossCols) + kMaxCrossCols;
    // About 128 KiB of packed rows of B: they stay in L2 while every block
    // of columns of A passes over them.
    s.chunk = 16384 / kpmax > 8 ? 16384 / kpmax : 8;
    s.gi = 0;
    s.p = s.gi + (size_t)s.Ki * kpmax;
    s.ptr = s.p + (size_t)s.chunk * kpmax;
    s.total = s.ptr + ((size_t)(nA > 0 ? nA : 1) * sizeof(const double *) + 7) / 8;
    return s;
}

// The packed columns of B on a path whose block has cols columns: nB
// rounded up to the block, and one block more where that makes the packed
// rows a multiple of 512 bytes apart, so that they do not compete for a few
// cache sets.
int packed_cols(int nB, int cols) {
    const int kp = round_up(nB, cols);
    return kp % kCrossAlias == 0 ? kp + cols : kp;
}

}  // namespace

size_t cross_scratch_size(int nA, int nB) { return cross_layout(nA, nB, kMaxCrossCols).total; }

int cross_chunk_rows(int nB) { return cross_layout(1, nB, kMaxCrossCols).chunk; }

int cross_block_cols(Isa isa) { return VRELKO_DISPATCH(isa, cross_cols()); }

bool cross_product(Isa isa, const double *const *A, int nA, const double *const *B, int nB,
                   const double *w, int n, bool upper, double *C, double *scratch,
                   const Interrupt *irq) {
    if (nA <= 0 || nB <= 0) return true;
    const int cols = cross_block_cols(isa);
    const CrossLayout s = cross_layout(nA, nB, packed_cols(nB, cols));
    const int Kp = s.Kp;
    double *Gi = scratch + s.gi, *P = scratch + s.p;
    const double **Ar = (const double **)(void *)(scratch + s.ptr);
    Poll poll = {irq, 0.0};
    for (size_t e = 0; e < (size_t)s.Ki * Kp; ++e) Gi[e] = 0.0;
    for (int r0 = 0; r0 < n; r0 += s.chunk) {
        const int rows = n - r0 < s.chunk ? n - r0 : s.chunk;
        // The chunk's rows of B (times w), row-major, read column by column.
        for (int j = 0; j < Kp; ++j) {
            double *pj = P + j;
            if (j >= nB) {
                for (int r = 0; r < rows; ++r) pj[(ptrdiff_t)r * Kp] = 0.0;
                continue;
            }
            const double *col = B[j] + r0;
            if (w) {
                const double *wr = w + r0;
                for (int r = 0; r < rows; ++r) pj[(ptrdiff_t)r * Kp] = col[r] * wr[r];
            } else {
                for (int r = 0; r < rows; ++r) pj[(ptrdiff_t)r * Kp] = col[r];
            }
        }
        for (int i = 0; i < nA; ++i) Ar[i] = A[i] + r0;
        VRELKO_DISPATCH(isa, cross_rows(Ar, nA, Kp, rows, P, Gi, upper));
        if (vrelko::poll(poll, (upper ? 1.0 : 2.0) * rows * s.Ki * Kp)) return false;
    }
    for (int j = 0; j < nB; ++j)
        for (int i = 0; i < nA; ++i) C[i + (ptrdiff_t)j * nA] = Gi[(ptrdiff_t)i * Kp + j];
    if (upper)
        for (int j = 0; j < nB; ++j)
            for (int i = j + 1; i < nA; ++i) C[i + (ptrdiff_t)j * nA] = C[j + (ptrdiff_t)i * nA];
    return true;
}

void weighted_squares(const double *const *cols, int count, const double *w, int n, double *out) {
    // Four columns at a time: four independent running sums.
    int k = 0;
    for (; k + 4 <= count; k += 4) {
        const double *x0 = cols[k], *x1 = cols[k + 1], *x2 = cols[k + 2], *x3 = cols[k + 3];
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        if (w) {
            for (int r = 0; r < n; ++r) {
                s0 = s0 + x0[r] * (x0[r] * w[r]);
                s1 = s1 + x1[r] * (x1[r] * w[r]);
                s2 = s2 + x2[r] * (x2[r] * w[r]);
                s3 = s3 + x3[r] * (x3[r] * w[r]);
            }
        } else {
            for (int r = 0; r < n; ++r) {
                s0 = s0 + x0[r] * x0[r];
                s1 = s1 + x1[r] * x1[r];
                s2 = s2 + x2[r] * x2[r];
                s3 = s3 + x3[r] * x3[r];
            }
        }
        out[k] = s0;
        out[k + 1] = s1;
        out[k + 2] = s2;
        out[k + 3] = s3;
    }
    for (; k < count; ++k) {
        const double *x = cols[k];
        double s = 0.0;
        for (int r = 0; r < n; ++r) s = s + x[r] * (w ? x[r] * w[r] : x[r]);
        out[k] = s;
    }
}

void dot_columns(const double *const *cols, int count, const double *v, int n, double *out) {
    // Up to eight columns at a time: independent running sums, each over the
    // rows in order, so a pass reads v once per eight columns.
    for (int k = 0; k < count; k += 8) {
        const int m = count - k < 8 ? count - k : 8;
        double s[8] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
        const double *const *x = cols + k;
        if (m == 8) {
            for (int r = 0; r < n; ++r) {
                const double vr = v[r];
#pragma GCC unroll 8
                for (int j = 0; j < 8; ++j) s[j] = s[j] + x[j][r] * vr;
            }
        } else {
            for (int j = 0; j < m; ++j)
                for (int r = 0; r < n; ++r) s[j] = s[j] + x[j][r] * v[r];
        }
        for (int j = 0; j < m; ++j) out[k + j] = s[j];
    }
}

double muladd_peak(Isa isa, long reps, double x, double y) {
    return VRELKO_DISPATCH(isa, muladd_peak(reps, x, y));
}

}  // namespace vrelko

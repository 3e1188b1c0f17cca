// Cross products of column sets, C = A^T diag(w) B, in one fixed order: each
// element summed over the rows in ascending order from +0.0, every product
// and sum rounded on its own, on every path.  The rows go through in chunks
// whose B rows are packed (and weighted) once, so the register blocks of the
// kernel read them from cache.
#include "fp_contract_off.h"

#include "cross.h"

#include <utility>

#define VRELKO_KERNEL_FILE "cross_kernels.h"
#include "simd_paths.h"
#undef VRELKO_KERNEL_FILE

namespace vrelko {

namespace {

int round_up(int x, int to) { return (x + to - 1) / to * to; }

// The scratch of a cross product: Gi (nA rows of Kp), the packed chunk P
// (chunk rows of Kp columns rounded up to the widest path's panels, in the
// path's panels), both on 64-byte boundaries, the column pointers, and the
// lines of the next chunk's columns to fetch.
// Column j of B sits at j + shift of the packed rows; where A = B the shift
// makes the blocks of A that end at nA start on a vector (cross_rows).
struct CrossLayout {
    int shift, Kp, chunk, lines;
    bool fetch_a;  // the next chunk's lines of A are fetched too
    size_t gi, p, ptr, pf, total;
};

CrossLayout cross_layout(int nA, int nB, bool upper) {
    CrossLayout s;
    if (nA < 1) nA = 1;
    if (nB < 1) nB = 1;
    s.shift = upper ? (kCrossAlign - nB % kCrossAlign) % kCrossAlign : 0;
    s.Kp = round_up(nB + s.shift, kCrossAlign);
    if (s.Kp / kCrossAlign % 2 == 0) s.Kp += kCrossAlign;
    // About 256 KiB of packed rows (their columns rounded up to the widest
    // path's panels): they stay in L2 while every block of columns of A
    // passes over them, each block reading its panel's rows in turn; long
    // blocks spread the loads and stores of each block's accumulators (64
    // KiB: 4-7 % slower at 50 and 100 columns).
    const int Kw = round_up(s.Kp, kMaxCrossCols);
    s.chunk = 32768 / Kw > 8 ? 32768 / Kw : 8;
    s.gi = 0;
    s.p = s.gi + (size_t)nA * s.Kp;
    s.ptr = s.p + (size_t)s.chunk * Kw;
    s.lines = (s.chunk + 7) / 8 + 1;
    // A's lines where A is other columns whose chunk stays in cache beside
    // the packed rows (at most twice their size): not, say, the lazy mode's
    // 10^5 columns.
    s.fetch_a = !upper && nA <= 2 * Kw;
    s.pf = s.ptr + ((size_t)nA * sizeof(const double *) + 7) / 8;
    s.total = s.pf + ((size_t)(nB + (s.fetch_a ? nA : 0)) * s.lines * sizeof(const double *) + 7) / 8 +
              kCrossAlign;
    return s;
}

}  // namespace

size_t cross_scratch_size(int nA, int nB) {
    // Enough for any nB' <= nB too (the lazy mode's batches may be short):
    // a chunk of fewer columns holds more rows, and more lines to fetch.
    size_t most = 0;
    for (int b = 1; b <= (nB > 1 ? nB : 1); ++b) {
        const size_t u = cross_layout(nA, b, false).total, v = cross_layout(nA, b, true).total;
        most = u > most ? u : most;
        most = v > most ? v : most;
    }
    return most;
}

int cross_chunk_rows(int nB) { return cross_layout(1, nB, false).chunk; }

int cross_block_cols(Isa isa) { return VRELKO_DISPATCH(isa, cross_cols()); }

bool cross_product(Isa isa, const double *const *A, int nA, const double *const *B, int nB,
                   const double *w, int n, bool upper, double *C, double *scratch,
                   const Interrupt *irq) {
    if (nA <= 0 || nB <= 0) return true;
    const CrossLayout s = cross_layout(nA, nB, upper);
    const int Kp = s.Kp, shift = s.shift;
    // Gi and P on 64-byte boundaries, so that the kernel's vectors of P do
    // not straddle cache lines.
    const size_t skew = (64 - (uintptr_t)scratch % 64) % 64 / sizeof(double);
    double *Gi = scratch + skew + s.gi, *P = scratch + skew + s.p;
    const double **Ar = (const double **)(void *)(scratch + skew + s.ptr);
    const double **pf = (const double **)(void *)(scratch + skew + s.pf);
    Poll poll = {irq, 0.0};
    // No rows: every sum is +0.0.  Otherwise the first chunk's blocks start
    // their sums from +0.0 and write every element of Gi that C reads.
    if (n <= 0) {
        for (size_t e = 0; e < (size_t)nA * nB; ++e) C[e] = 0.0;
        return true;
    }
    // The packed columns outside B stay zero: the rows of each panel (W
    // columns, chunk rows) that the chunks use.
    const int W = cross_block_cols(isa), used = n < s.chunk ? n : s.chunk;
    for (int q = 0; q < round_up(Kp, kMaxCrossCols) / W; ++q)
        for (size_t e = 0; e < (size_t)used * W; ++e) P[(size_t)q * s.chunk * W + e] = 0.0;
    for (int r0 = 0; r0 < n; r0 += s.chunk) {
        const int rows = n - r0 < s.chunk ? n - r0 : s.chunk;
        // The chunk's rows of B (times w), in the path's panels.
        VRELKO_DISPATCH(isa, cross_pack(B, nB, w, r0, rows, shift, s.chunk, P));
        // A's columns at the chunk, where the kernel does not read them
        // from the packed rows (A = B unweighted).
        const bool from_packed = upper && !w;
        if (!from_packed)
            for (int i = 0; i < nA; ++i) Ar[i] = A[i] + r0;
        // The next chunk's lines of B, and of A where it is other columns
        // that fit beside them (where A = B its rows are in cache from the
        // packing).
        int npf = 0;
        const int nr0 = r0 + rows, nrows = n - nr0 < s.chunk ? n - nr0 : s.chunk;
        if (nrows > 0)
            for (int side = 0; side < (s.fetch_a ? 2 : 1); ++side)
                for (int j = 0; j < (side ? nA : nB); ++j) {
                    const double *col = (side ? A : B)[j] + nr0;
                    for (int k = 0; k < nrows; k += 8) pf[npf++] = col + k;
                    pf[npf++] = col + nrows - 1;
                }
        VRELKO_DISPATCH(isa, cross_rows(from_packed ? nullptr : Ar, nA, nB, shift, Kp, rows, s.chunk, P, Gi,
                                        upper, r0 == 0, pf, npf));
        if (vrelko::poll(poll, (upper ? 1.0 : 2.0) * rows * nA * Kp)) return false;
    }
    // C from Gi's rows, 64 at a time, so that each row's lines are read
    // once from memory for all its columns (upper: the triangle i <= j,
    // which the blocks wrote).
    for (int i0 = 0; i0 < nA; i0 += 64) {
        const int i1 = nA - i0 < 64 ? nA : i0 + 64;
        for (int j = upper ? i0 : 0; j < nB; ++j) {
            const int iend = upper && j + 1 < i1 ? j + 1 : i1;
            for (int i = i0; i < iend; ++i) C[i + (ptrdiff_t)j * nA] = Gi[(ptrdiff_t)i * Kp + j + shift];
        }
    }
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

void dot_columns(Isa isa, const double *const *cols, int count, const double *v, int n, double *out) {
    VRELKO_DISPATCH(isa, dot_columns(cols, count, v, n, out));
}

double muladd_peak(Isa isa, long reps, double x, double y) {
    return VRELKO_DISPATCH(isa, muladd_peak(reps, x, y));
}

double muladd_flops(Isa isa, long reps) {
    const PathWidths w = path_widths(kPathBytes[isa]);
    return 2.0 * w.peak_pairs * w.lanes * (double)reps;
}

}  // namespace vrelko

// The cross-product kernel for one instruction path (included by
// simd_paths.h): a register block of kCrossRows columns of A against
// kCrossVecs vectors of packed columns of B, over a chunk of rows, every
// loop over the block unrolled so that its accumulators stay in registers.  Lanes run
// across the columns of B; every element keeps its own running sum, from
// +0.0, with its terms in ascending row order, so every path gives the same
// bits.

namespace vrelko {
namespace VRELKO_NS {

// Vectors of packed B columns per register block: kCrossRows x kCrossVecs
// accumulators, two loads of B and one broadcast of A live beside them.
constexpr int kCrossVecs = path_widths(VRELKO_VBYTES).cross_cols / kLanes;
constexpr int kCrossRows = path_widths(VRELKO_VBYTES).cross_rows;
static_assert(kCrossRows <= kMaxCrossRows && kCrossVecs * kLanes <= kMaxCrossCols,
              "the layout sizes blocks by kMaxCrossRows and kMaxCrossCols");

int cross_cols() { return kCrossVecs * kLanes; }

// Gi[i * Kp + j] += A_i[r] * P[r * Kp + j] for the rows r < rows of the
// chunk, ascending, for i < nA (rounded up to a multiple of kCrossRows; the
// extra rows repeat A_{nA-1}, and Gi has room for them) and j < Kp.  A[i] points at the chunk's first
// row of column i.  P holds the chunk's rows of the (weighted) B columns,
// row-major with Kp columns, Kp a multiple of cross_cols().  upper: only the
// column blocks that reach the diagonal or beyond (j0 + cross_cols() > i0)
// are summed.
void cross_rows(const double *const *A, int nA, int Kp, int rows, const double *P, double *Gi,
                bool upper) {
    ran(__func__);
    constexpr int W = kCrossVecs * kLanes;
    for (int i0 = 0; i0 < nA; i0 += kCrossRows) {
        const double *a[kCrossRows];
        for (int ii = 0; ii < kCrossRows; ++ii) a[ii] = A[i0 + ii < nA ? i0 + ii : nA - 1];
        const int jstart = upper ? i0 / W * W : 0;
        for (int j0 = jstart; j0 < Kp; j0 += W) {
            vd acc[kCrossRows][kCrossVecs];
            for (int ii = 0; ii < kCrossRows; ++ii)
                for (int h = 0; h < kCrossVecs; ++h)
                    acc[ii][h] = vload(Gi + (ptrdiff_t)(i0 + ii) * Kp + j0 + h * kLanes);
            const double *p = P + j0;
            for (int r = 0; r < rows; ++r, p += Kp) {
                vd b[kCrossVecs];
#pragma GCC unroll 8
                for (int h = 0; h < kCrossVecs; ++h) b[h] = vload(p + h * kLanes);
#pragma GCC unroll 8
                for (int ii = 0; ii < kCrossRows; ++ii) {
                    const vd s = vsplat(a[ii][r]);
#pragma GCC unroll 8
                    for (int h = 0; h < kCrossVecs; ++h) acc[ii][h] = acc[ii][h] + s * b[h];
                }
            }
            for (int ii = 0; ii < kCrossRows; ++ii)
                for (int h = 0; h < kCrossVecs; ++h)
                    vstore(Gi + (ptrdiff_t)(i0 + ii) * Kp + j0 + h * kLanes, acc[ii][h]);
        }
    }
}

// The ceiling of the kernel's arithmetic, measured: reps rounds of
// m = m * y, s = s + m on 12 independent pairs of vectors, with no data from
// memory; each round is 12 multiplies and 12 adds, as in the kernel.  Called
// with y = 1.0 from outside, so the values stay put, and returns a sum that
// depends on every lane, so nothing is optimised away.
double muladd_peak(long reps, double x, double y) {
    ran(__func__);
    constexpr int C = 12;
    vd s[C], m[C];
    const vd vy = vsplat(y);
    for (int c = 0; c < C; ++c) {
        s[c] = vsplat((double)c);
        m[c] = vsplat(x + c);
    }
    for (long r = 0; r < reps; ++r)
#pragma GCC unroll 12
        for (int c = 0; c < C; ++c) {
            m[c] = m[c] * vy;
            s[c] = s[c] + m[c];
        }
    double out = 0.0;
    for (int c = 0; c < C; ++c)
        for (int l = 0; l < kLanes; ++l) out = out + s[c][l];
    return out;
}

}  // namespace VRELKO_NS
}  // namespace vrelko

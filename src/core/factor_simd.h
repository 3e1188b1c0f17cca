// Kernels of the factored hat path for one instruction path (included by
// simd_paths.h): the cross product of the stacked factors and the product of
// the right factors with the coefficients.  Lanes run across outputs; every
// output is its own running sum from +0.0 with its terms in ascending order.

namespace vrelko {
namespace VRELKO_NS {

// Rows of G per block; G's rows are padded to a multiple of it.
constexpr int kGramRows = 4;
static_assert(kGramCols % (2 * kLanes) == 0, "a block of G columns is two vectors");

// Gi[i * Kp + j] += L_i[r] * R_j[r] for the rows r = r0 .. r0 + rows - 1 in
// ascending order, for i < K (and the padding rows up to a multiple of
// kGramRows, which repeat L_{K-1}) and j < Kp.  P holds those rows of R,
// row-major with Kp columns; its columns from K on are zero.
void gram_rows(const double *L, const int *lc, int n, int K, int Kp, int r0, int rows,
               const double *P, double *Gi) {
    for (int i0 = 0; i0 < K; i0 += kGramRows) {
        const double *l[kGramRows];
        for (int ii = 0; ii < kGramRows; ++ii)
            l[ii] = L + (ptrdiff_t)lc[i0 + ii < K ? i0 + ii : K - 1] * n + r0;
        for (int j0 = 0; j0 < Kp; j0 += 2 * kLanes) {
            vd acc[kGramRows][2];
            for (int ii = 0; ii < kGramRows; ++ii)
                for (int h = 0; h < 2; ++h)
                    acc[ii][h] = vload(Gi + (ptrdiff_t)(i0 + ii) * Kp + j0 + h * kLanes);
            const double *p = P + j0;
            for (int r = 0; r < rows; ++r, p += Kp) {
                const vd p0 = vload(p), p1 = vload(p + kLanes);
#pragma GCC unroll 4
                for (int ii = 0; ii < kGramRows; ++ii) {
                    const vd b = vsplat(l[ii][r]);
                    acc[ii][0] = acc[ii][0] + b * p0;
                    acc[ii][1] = acc[ii][1] + b * p1;
                }
            }
            for (int ii = 0; ii < kGramRows; ++ii)
                for (int h = 0; h < 2; ++h)
                    vstore(Gi + (ptrdiff_t)(i0 + ii) * Kp + j0 + h * kLanes, acc[ii][h]);
        }
    }
}

// a[i + c * K] = sum over the l < K with reached[l] != 0, ascending, of
// A[i + l * K] * G[l + (o + c) * K], for i < K and c < w: the product of the
// coefficients with the columns o .. o + w - 1 of G, lanes across i.
void coef_product(const double *A, const double *G, const double *reached, int K, int o, int w,
                  double *a) {
    for (int c = 0; c < w; ++c) {
        double *ac = a + (ptrdiff_t)c * K;
        const double *g = G + (ptrdiff_t)(o + c) * K;
        int i = 0;
        for (; i + 2 * kLanes <= K; i += 2 * kLanes) {
            vd s0 = vsplat(0.0), s1 = vsplat(0.0);
            for (int l = 0; l < K; ++l) {
                if (reached[l] == 0.0) continue;
                const vd gl = vsplat(g[l]);
                const double *Al = A + (ptrdiff_t)l * K + i;
                s0 = s0 + vload(Al) * gl;
                s1 = s1 + vload(Al + kLanes) * gl;
            }
            vstore(ac + i, s0);
            vstore(ac + i + kLanes, s1);
        }
        for (; i < K; ++i) {
            double s = 0.0;
            for (int l = 0; l < K; ++l)
                if (reached[l] != 0.0) s = s + A[i + (ptrdiff_t)l * K] * g[l];
            ac[i] = s;
        }
    }
}

// O[r + j * ld] = sum over i < K, ascending, of C[r + i * ld] * A[i + j * K]
// for r < rows and j < K: a chunk of rows of (stacked R) A, from the chunk C
// of the stacked R, both with leading dimension ld.  A block of rows visits
// the same cache lines of C for every j, so they stay in L1.
void combine_rows(const double *C, int ld, int rows, int K, const double *A, double *O) {
    int r = 0;
    for (; r + 2 * kLanes <= rows; r += 2 * kLanes) {
        // Four columns of the result at a time share the loads of C; the
        // last block repeats column K - 1 and stores only what is new.
        for (int j0 = 0; j0 < K; j0 += 4) {
            const double *a[4];
            for (int h = 0; h < 4; ++h) a[h] = A + (ptrdiff_t)(j0 + h < K ? j0 + h : K - 1) * K;
            vd s[4][2];
            for (int h = 0; h < 4; ++h) s[h][0] = s[h][1] = vsplat(0.0);
            for (int i = 0; i < K; ++i) {
                const double *col = C + (ptrdiff_t)i * ld + r;
                const vd c0 = vload(col), c1 = vload(col + kLanes);
#pragma GCC unroll 4
                for (int h = 0; h < 4; ++h) {
                    const vd c = vsplat(a[h][i]);
                    s[h][0] = s[h][0] + c0 * c;
                    s[h][1] = s[h][1] + c1 * c;
                }
            }
            for (int h = 0; h < 4 && j0 + h < K; ++h) {
                vstore(O + (ptrdiff_t)(j0 + h) * ld + r, s[h][0]);
                vstore(O + (ptrdiff_t)(j0 + h) * ld + r + kLanes, s[h][1]);
            }
        }
    }
    for (; r < rows; ++r) {
        for (int j = 0; j < K; ++j) {
            const double *a = A + (ptrdiff_t)j * K;
            double s = 0.0;
            for (int i = 0; i < K; ++i) s = s + C[(ptrdiff_t)i * ld + r] * a[i];
            O[(ptrdiff_t)j * ld + r] = s;
        }
    }
}

}  // namespace VRELKO_NS
}  // namespace vrelko

// Kernels of the factored hat path for one instruction path (included by
// simd_paths.h): the coefficient step and the product of the right factors
// with the coefficients (the cross product is cross_kernels.h's).  Lanes run across outputs; every
// output is its own running sum from +0.0 with its terms in ascending order.

namespace vrelko {
namespace VRELKO_NS {

// The rows i .. i + V kLanes - 1 of a, a column block at a time: four
// columns c share the loads of A (the last block repeats column w - 1 and
// stores only what is new); the tile of A stays in the first-level cache
// for all the blocks.
template <int V, bool Test>
static inline void coef_rows(const double *A, const double *G, const double *reached, int K, int o, int w,
                             int i, double *a) {
    constexpr int C = kTileCols;
    for (int c0 = 0; c0 < w; c0 += C) {
        const double *g[C];
        for (int h = 0; h < C; ++h) g[h] = G + (ptrdiff_t)(o + (c0 + h < w ? c0 + h : w - 1)) * K;
        vd s[C][V];
        for (int h = 0; h < C; ++h)
            for (int v = 0; v < V; ++v) s[h][v] = vsplat(0.0);
        for (int l = 0; l < K; ++l) {
            if (Test && reached[l] == 0.0) continue;
            const double *Al = A + (ptrdiff_t)l * K + i;
            vd av[V];
            for (int v = 0; v < V; ++v) av[v] = vload(Al + v * kLanes);
#pragma GCC unroll 4
            for (int h = 0; h < C; ++h) {
                const vd gl = vsplat(g[h][l]);
                for (int v = 0; v < V; ++v) s[h][v] = s[h][v] + av[v] * gl;
            }
        }
        for (int h = 0; h < C && c0 + h < w; ++h)
            for (int v = 0; v < V; ++v) vstore(a + (ptrdiff_t)(c0 + h) * K + i + v * kLanes, s[h][v]);
    }
}

// a[i + c * K] = sum over the l < K with reached[l] != 0 (every l where
// reached is null), ascending, of
// A[i + l * K] * G[l + (o + c) * K], for i < K and c < w: the product of the
// coefficients with the columns o .. o + w - 1 of G, lanes across i, tiles of
// two vectors of rows.  The rows past the last whole tile are the last tile
// of the matrix, overlapping the one before (its rows come out the same
// again); only fewer rows than a vector go one by one.
template <bool Test>
static void coef_product_as(const double *A, const double *G, const double *reached, int K, int o, int w,
                            double *a) {
    int i = 0;
    for (; i + 2 * kLanes <= K; i += 2 * kLanes) coef_rows<2, Test>(A, G, reached, K, o, w, i, a);
    if (i == K) return;
    if (i > 0) return coef_rows<2, Test>(A, G, reached, K, o, w, K - 2 * kLanes, a);
    if (K >= kLanes) {
        coef_rows<1, Test>(A, G, reached, K, o, w, 0, a);
        if (K > kLanes) coef_rows<1, Test>(A, G, reached, K, o, w, K - kLanes, a);
        return;
    }
    for (; i < K; ++i)
        for (int c = 0; c < w; ++c) {
            const double *gc = G + (ptrdiff_t)(o + c) * K;
            double t = 0.0;
            for (int l = 0; l < K; ++l)
                if (!Test || reached[l] != 0.0) t = t + A[i + (ptrdiff_t)l * K] * gc[l];
            a[i + (ptrdiff_t)c * K] = t;
        }
}

void coef_product(const double *A, const double *G, const double *reached, int K, int o, int w,
                  double *a) {
    ran(__func__);
    static_assert(path_widths(VRELKO_VBYTES).tile_rows == 2 * kLanes, "a tile is two vectors of rows");
    if (reached) coef_product_as<true>(A, G, reached, K, o, w, a);
    else coef_product_as<false>(A, G, reached, K, o, w, a);
}

// O[r + j * ld] = sum over i < K, ascending, of C[r + i * ld] * A[i + j * K]
// for r < rows and j < K: a chunk of rows of (stacked R) A, from the chunk C
// of the stacked R, both with leading dimension ld.  A block of rows visits
// the same cache lines of C for every j, so they stay in L1.
void combine_rows(const double *C, int ld, int rows, int K, const double *A, double *O) {
    ran(__func__);
    static_assert(path_widths(VRELKO_VBYTES).tile_rows == 2 * kLanes && kTileCols == 4,
                  "a tile is two vectors of rows by four columns");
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

// The cross-product kernel for one instruction path (included by
// simd_paths.h): register blocks of up to kCrossRows columns of A against
// up to kCrossVecs vectors of packed columns of B, over a chunk of rows,
// every loop over a block unrolled so that its accumulators stay in
// registers.  Lanes run across the columns of B; every element keeps its
// own running sum, from +0.0, with its terms in ascending row order, so the
// blocks' shapes change no bit and every path gives the same bits.

#include "dot_lanes.h"

namespace vrelko {
namespace VRELKO_NS {

// kCrossRows x kCrossVecs accumulators; the loads of B and one broadcast of
// A live beside them in the path's registers.
constexpr int kCrossVecs = path_widths(VRELKO_VBYTES).cross_cols / kLanes;
constexpr int kCrossRows = path_widths(VRELKO_VBYTES).cross_rows;
static_assert(kCrossRows <= kMaxCrossRows && kCrossVecs * kLanes <= kMaxCrossCols,
              "the layout sizes blocks by kMaxCrossRows and kMaxCrossCols");
static_assert(kCrossAlign % kLanes == 0, "packed windows start on a vector");
static_assert(kMaxCrossCols % (kCrossVecs * kLanes) == 0, "the packed rows hold whole panels");
static_assert(path_widths(VRELKO_VBYTES).lazy_cols % (kCrossVecs * kLanes) == 0,
              "the lazy mode's batches are whole blocks of columns");

int cross_cols() { return kCrossVecs * kLanes; }

// The chunk's rows of B (times w[r0 + r] where w is given), r < rows, in
// panels of W = cross_cols() packed columns: packed column c = j + shift of
// B_j at row r is P[(c / W) * chunk * W + r * W + c % W], so that a register
// block reads its rows of B one after the other.  Squares of kLanes columns
// by kLanes rows at a time (vectors of each column, transposed in
// registers); the products are those of one multiply each, as in a loop.
// Packed columns outside B are not written (they stay as the caller set
// them: zero).
void cross_pack(const double *const *B, int nB, const double *w, int r0, int rows, int shift, int chunk,
                double *P) {
    ran(__func__);
    constexpr int L = kLanes, W = kCrossVecs * kLanes;
    const int cend = (nB + shift + L - 1) / L * L;
    for (int c0 = 0; c0 < cend; c0 += L) {
        double *pc = P + (ptrdiff_t)(c0 / W) * chunk * W + c0 % W;
        const int j0 = c0 - shift;
        if (j0 >= 0 && j0 + L <= nB) {
            const double *b[L];
            for (int k = 0; k < L; ++k) b[k] = B[j0 + k] + r0;
            int r = 0;
            for (; r + L <= rows; r += L) {
                vd x[L];
#pragma GCC unroll 8
                for (int k = 0; k < L; ++k) x[k] = vload(b[k] + r);
                if (w) {
                    const vd wv = vload(w + r0 + r);
#pragma GCC unroll 8
                    for (int k = 0; k < L; ++k) x[k] = x[k] * wv;
                }
                transpose_round<1>(x);
#pragma GCC unroll 8
                for (int k = 0; k < L; ++k) vstore(pc + (ptrdiff_t)(r + k) * W, x[k]);
            }
            for (; r < rows; ++r)
                for (int k = 0; k < L; ++k) pc[(ptrdiff_t)r * W + k] = w ? b[k][r] * w[r0 + r] : b[k][r];
            continue;
        }
        // A square at the shift's or the last columns' edge.
        for (int k = 0; k < L; ++k) {
            const int j = j0 + k;
            if (j < 0 || j >= nB) continue;
            const double *col = B[j] + r0;
            if (w)
                for (int r = 0; r < rows; ++r) pc[(ptrdiff_t)r * W + k] = col[r] * w[r0 + r];
            else
                for (int r = 0; r < rows; ++r) pc[(ptrdiff_t)r * W + k] = col[r];
        }
    }
}

// g[ii * gld + h * kLanes + l] += a[ii][r] * p[r * ps + h * kLanes + l] for
// the rows r < rows, ascending: RB columns of A against V vectors of B.
// Packed: A's columns are packed columns too, a[ii][r] = p[r * ps + aoff +
// ii], read at a fixed offset from the row of B (one pointer for both, no
// pointer per column of A to advance).  Along the way the block fetches the
// npf lines pf (npf <= rows: the next chunk's) into L2, one every rows / npf
// rows, so that the packing of the next chunk finds them there (into L1
// they would displace the packed rows the blocks read).
template <int RB, int V, bool Packed>
static inline void cross_block(const double *const *a, ptrdiff_t as, ptrdiff_t aoff, int rows, const double *p,
                               ptrdiff_t ps, double *g, ptrdiff_t gld, bool first, const double *const *pf,
                               int npf) {
    vd acc[RB][V];
#pragma GCC unroll 8
    for (int ii = 0; ii < RB; ++ii)
#pragma GCC unroll 4
        for (int h = 0; h < V; ++h) acc[ii][h] = first ? vsplat(0.0) : vload(g + ii * gld + h * kLanes);
    const auto row = [&](int r, const double *pr) {
        vd b[V];
#pragma GCC unroll 4
        for (int h = 0; h < V; ++h) b[h] = vload(pr + h * kLanes);
#pragma GCC unroll 8
        for (int ii = 0; ii < RB; ++ii) {
            const vd s = vsplat(Packed ? pr[aoff + ii] : a[ii][r * as]);
#pragma GCC unroll 4
            for (int h = 0; h < V; ++h) acc[ii][h] = acc[ii][h] + s * b[h];
        }
    };
    const int every = npf > 0 ? rows / npf : rows;
    int r = 0;
    for (int k = 0; k < npf; ++k) {
        __builtin_prefetch(pf[k], 0, 2);
        for (const int stop = r + every; r < stop; ++r, p += ps) row(r, p);
    }
    for (; r < rows; ++r, p += ps) row(r, p);
#pragma GCC unroll 8
    for (int ii = 0; ii < RB; ++ii)
#pragma GCC unroll 4
        for (int h = 0; h < V; ++h) vstore(g + ii * gld + h * kLanes, acc[ii][h]);
}

// cross_block<rb, v> for 1 <= rb <= RB, 1 <= v <= V.
template <int RB, int V, bool Packed>
static void cross_block_of(int rb, int v, const double *const *a, ptrdiff_t as, ptrdiff_t aoff, int rows,
                           const double *p, ptrdiff_t ps, double *g, ptrdiff_t gld, bool first,
                           const double *const *pf, int npf) {
    if constexpr (RB > 1)
        if (rb < RB)
            return cross_block_of<RB - 1, V, Packed>(rb, v, a, as, aoff, rows, p, ps, g, gld, first, pf, npf);
    if constexpr (V > 1)
        if (v < V) return cross_block_of<RB, V - 1, Packed>(rb, v, a, as, aoff, rows, p, ps, g, gld, first, pf, npf);
    cross_block<RB, V, Packed>(a, as, aoff, rows, p, ps, g, gld, first, pf, npf);
}

// Gi[i * Kp + c] += A_i[r] * (packed column c at row r) over the chunk's
// rows r < rows, ascending, for i < nA and the packed columns c that the
// result needs.  A[i] points at the chunk's first row of column i; a null
// A reads A's columns from P (where A = B and P is unweighted).  P holds
// the chunk's rows of the (weighted) columns of B in cross_pack's panels
// (of chunk rows each), column j of B at packed column c = j + shift, zero
// elsewhere.  upper (A and B the same columns): only the columns from the
// vector that holds each block's diagonal on (the blocks of A end at nA, and
// the layout's shift, -nA mod kCrossAlign, puts nA on a vector); otherwise
// every column up to nB + shift.  A block of columns ends where its panel does.
// first: the first chunk, whose sums start from +0.0 (Gi is only written).
// The npf lines pf are fetched along the way, shared out over the blocks.
void cross_rows(const double *const *A, int nA, int nB, int shift, int Kp, int rows, int chunk,
                const double *P, double *Gi, bool upper, bool first, const double *const *pf, int npf) {
    ran(__func__);
    constexpr int L = kLanes, W = kCrossVecs * kLanes;
    const ptrdiff_t panel = (ptrdiff_t)chunk * W;
    const int cend = (nB + shift + L - 1) / L * L;
    // The columns of A of the block from i0 (upper: the first block takes
    // the remainder, so that the blocks end at nA).
    const auto block_rows = [&](int i0) {
        const int left = nA - i0;
        return upper ? (left % kCrossRows ? left % kCrossRows : kCrossRows) : (left < kCrossRows ? left : kCrossRows);
    };
    // The block's first packed column (upper: the vector that holds its diagonal).
    const auto first_col = [&](int i0) { return upper ? (i0 + shift) / L * L : 0; };
    // The lines to fetch shared out over the chunk's blocks, so that their
    // reads spread over the chunk's time.
    int blocks = 0;
    for (int i0 = 0; i0 < nA; i0 += block_rows(i0)) {
        const int c0 = first_col(i0);
        blocks += c0 < cend ? (cend - 1) / W - c0 / W + 1 : 0;
    }
    const int quota = blocks > 0 ? (npf + blocks - 1) / blocks : npf;
    int i0 = 0;
    while (i0 < nA) {
        const int rb = block_rows(i0);
        // The block's columns of A: from the packed rows where they hold
        // them (A = B unweighted: A == nullptr), else from A's columns; at a
        // fixed offset from the rows of B where they lie in one panel.
        const int x = shift + i0;
        const bool one_panel = !A && x / W == (x + rb - 1) / W;
        const double *a[kCrossRows];
        for (int ii = 0; ii < rb; ++ii)
            a[ii] = A ? A[i0 + ii] : P + (ptrdiff_t)((x + ii) / W) * panel + (x + ii) % W;
        const ptrdiff_t as = A ? 1 : W;
        for (int c0 = first_col(i0); c0 < cend;) {
            const int c1 = cend < (c0 / W + 1) * W ? cend : (c0 / W + 1) * W;
            const int v = (c1 - c0) / L;
            const double *pb = P + (ptrdiff_t)(c0 / W) * panel + c0 % W;
            double *g = Gi + (ptrdiff_t)i0 * Kp + c0;
            const int most = quota < rows ? quota : rows, take = npf < most ? npf : most;
            if (one_panel)
                cross_block_of<kCrossRows, kCrossVecs, true>(rb, v, a, as, a[0] - pb, rows, pb, W, g, Kp, first, pf,
                                                             take);
            else
                cross_block_of<kCrossRows, kCrossVecs, false>(rb, v, a, as, 0, rows, pb, W, g, Kp, first, pf, take);
            pf += take;
            npf -= take;
            c0 = c1;
        }
        i0 += rb;
    }
}

// out[j] = sum over r < n, ascending from +0.0, of cols[j][r] * v[r], for
// j < count: blocks of kDotCols columns (up to one group more where that
// takes the last columns), so that every block has independent sums enough
// to hide the adds' latency.
void dot_columns(const double *const *cols, int count, const double *v, int n, double *out) {
    ran(__func__);
    constexpr int L = kLanes, G = kDotCols / kLanes;
    const double *x[(G + 1) * L];
    double sums[(G + 1) * L];
    int j0 = 0;
    while (j0 < count) {
        const int groups = (count - j0 + L - 1) / L, g = groups <= G + 1 ? groups : G;
        const int m = count - j0 < g * L ? count - j0 : g * L;
        for (int j = 0; j < g * L; ++j) x[j] = cols[j0 + (j < m ? j : m - 1)];
        dot_block_of<G + 1>(g, x, v, n, sums);
        for (int j = 0; j < m; ++j) out[j0 + j] = sums[j];
        j0 += m;
    }
}

// The ceiling of the kernel's arithmetic, measured: reps rounds of
// m = m * y, s = s + m on C independent pairs of vectors, with no data from
// memory; C pairs and y fill the path's registers (12 of AVX-512's 32,
// 7 of the 16 of the narrower paths), so nothing spills to the stack.
// Called with y = 1.0 from outside, so the values stay put, and returns a
// sum that depends on every lane, so nothing is optimised away.
double muladd_peak(long reps, double x, double y) {
    ran(__func__);
    constexpr int C = path_widths(VRELKO_VBYTES).peak_pairs;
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

// Hat-matrix kernels for one instruction path (included by simd_paths.h).
//
// glv_block carries a block of hat-matrix columns through every step of the
// path.  Column i of B_m depends only on column i of B_{m-1} and on the step's
// x and v: u_i = v^T (e_i - B[:, i]) and B[:, i] += x u_i.  The block is kept
// transposed in scratch (row c holds B[c, c0 .. c0+W-1] side by side), so each
// vector lane is one column and its running sum u_i takes the terms
// c = 0 .. n-1 in the same order as C_dvecImat, with the diagonal term
// ((1 - B_ii) v_i) + u_i at c = i.  The update of a step and the sums of the
// next step share one pass over the block.

namespace vrelko {
namespace VRELKO_NS {

constexpr int kGlvBlock = path_widths(VRELKO_VBYTES).glv_block;
constexpr int kGlvRegs = kGlvBlock / kLanes;
static_assert(kGlvBlock <= kMaxBlock, "scratch holds kMaxBlock columns");

// The term of row c (entry b of B) added to a lane's running u: u - v_c b,
// or in the lane equal to diag, the diagonal form ((1 - b) v_c) + u.
static inline vd glv_term(vd acc, vd vc, vd b, vd lane, double diag) {
    const vd off = acc - vc * b;
    if (diag < 0) return off;
    const vd on = ((1.0 - b) * vc) + acc;
    return vselect((vm)(lane == vsplat(diag)), on, off);
}

// One row of the block: its terms of v^T (I - B) into u.
static inline void glv_dot_row(const double *row, double vc, vd *u, const vd *lane,
                               double diag) {
#pragma GCC unroll 8
    for (int r = 0; r < kGlvRegs; ++r)
        u[r] = glv_term(u[r], vsplat(vc), vload(row + r * kLanes), lane[r], diag);
}

// One row: B[c, block] += x_c u^T, then the updated row's terms of the next
// step's v^T (I - B) into next.  On the first step B is 0 and the row is
// written without being read: (x_c u) + 0.0.
template <bool kFirst>
static inline void glv_update_row(double *row, double xc, const vd *u, double vc, vd *next,
                                  const vd *lane, double diag) {
#pragma GCC unroll 8
    for (int r = 0; r < kGlvRegs; ++r) {
        const vd b = (vsplat(xc) * u[r]) + (kFirst ? vsplat(0.0) : vload(row + r * kLanes));
        vstore(row + r * kLanes, b);
        next[r] = glv_term(next[r], vsplat(vc), b, lane[r], diag);
    }
}

// Step m on the block: one pass over the rows applies B += x u^T and forms,
// from the updated rows, u for step m + 1 (after the last step, a spare one);
// the block's diagonal entries join the trace T[m] in column order.
template <bool kFirst>
static inline void glv_step(const double *X, const double *V, const int *sel, int M, int n,
                            int c0, int c1, int m, vd *u, const vd *lane, double *T,
                            double *work) {
    const double *x = X + (sel[m] - 1) * n;
    const double *v = V + (sel[m + 1 < M ? m + 1 : m] - 1) * n;
    vd next[kGlvRegs];
    for (int r = 0; r < kGlvRegs; ++r) next[r] = vsplat(0.0);
    double t = T[m];
    for (int c = 0; c < c0; ++c)
        glv_update_row<kFirst>(work + c * kGlvBlock, x[c], u, v[c], next, lane, -1);
    for (int c = c0; c < c1; ++c) {
        glv_update_row<kFirst>(work + c * kGlvBlock, x[c], u, v[c], next, lane, c - c0);
        t = t + work[c * kGlvBlock + (c - c0)];
    }
    for (int c = c1; c < n; ++c)
        glv_update_row<kFirst>(work + c * kGlvBlock, x[c], u, v[c], next, lane, -1);
    T[m] = t;
    for (int r = 0; r < kGlvRegs; ++r) u[r] = next[r];
}

// A store that bypasses the caches where the path has one: the hat matrix is
// written once and not read again here.  p is aligned to the vector width.
static inline void stream(double *p, vd v) {
#if VRELKO_X86 && VRELKO_VBYTES == 64
    _mm512_stream_pd(p, v);
#elif VRELKO_X86 && VRELKO_VBYTES == 32
    _mm256_stream_pd(p, v);
#elif VRELKO_X86
    _mm_stream_pd(p, v);
#else
    vstore(p, v);
#endif
}

// out[l * ld + k] = src[k * kGlvBlock + l] for k, l < kLanes: a square tile
// of the block's rows turned into column pieces.  Only moves bits.
static inline void transpose_tile(const double *src, double *out, int ld) {
#if VRELKO_X86 && VRELKO_VBYTES == 64
    __m512d r[8], t[8], s[8];
    for (int k = 0; k < 8; ++k) r[k] = _mm512_load_pd(src + k * kGlvBlock);
    const __m512i lo1 = _mm512_set_epi64(14, 6, 12, 4, 10, 2, 8, 0);
    const __m512i hi1 = _mm512_set_epi64(15, 7, 13, 5, 11, 3, 9, 1);
    for (int k = 0; k < 8; k += 2) {
        t[k] = _mm512_permutex2var_pd(r[k], lo1, r[k + 1]);
        t[k + 1] = _mm512_permutex2var_pd(r[k], hi1, r[k + 1]);
    }
    const __m512i lo2 = _mm512_set_epi64(13, 12, 5, 4, 9, 8, 1, 0);
    const __m512i hi2 = _mm512_set_epi64(15, 14, 7, 6, 11, 10, 3, 2);
    for (int k = 0; k < 8; k += 4) {
        s[k] = _mm512_permutex2var_pd(t[k], lo2, t[k + 2]);
        s[k + 1] = _mm512_permutex2var_pd(t[k + 1], lo2, t[k + 3]);
        s[k + 2] = _mm512_permutex2var_pd(t[k], hi2, t[k + 2]);
        s[k + 3] = _mm512_permutex2var_pd(t[k + 1], hi2, t[k + 3]);
    }
    const __m512i lo4 = _mm512_set_epi64(11, 10, 9, 8, 3, 2, 1, 0);
    const __m512i hi4 = _mm512_set_epi64(15, 14, 13, 12, 7, 6, 5, 4);
    for (int l = 0; l < 4; ++l) {
        _mm512_storeu_pd(out + l * ld, _mm512_permutex2var_pd(s[l], lo4, s[l + 4]));
        _mm512_storeu_pd(out + (l + 4) * ld, _mm512_permutex2var_pd(s[l], hi4, s[l + 4]));
    }
#elif VRELKO_X86 && VRELKO_VBYTES == 32
    __m256d r[4], t[4];
    for (int k = 0; k < 4; ++k) r[k] = _mm256_load_pd(src + k * kGlvBlock);
    t[0] = _mm256_unpacklo_pd(r[0], r[1]);
    t[1] = _mm256_unpackhi_pd(r[0], r[1]);
    t[2] = _mm256_unpacklo_pd(r[2], r[3]);
    t[3] = _mm256_unpackhi_pd(r[2], r[3]);
    _mm256_storeu_pd(out, _mm256_permute2f128_pd(t[0], t[2], 0x20));
    _mm256_storeu_pd(out + ld, _mm256_permute2f128_pd(t[1], t[3], 0x20));
    _mm256_storeu_pd(out + 2 * ld, _mm256_permute2f128_pd(t[0], t[2], 0x31));
    _mm256_storeu_pd(out + 3 * ld, _mm256_permute2f128_pd(t[1], t[3], 0x31));
#else
    for (int l = 0; l < kLanes; ++l)
        for (int k = 0; k < kLanes; ++k) out[l * ld + k] = src[k * kGlvBlock + l];
#endif
}

// The block's columns back into column-major B (col = its first column).
// Rows are turned into columns a tile at a time through a small buffer that
// stays in L1, and each column is written in runs that start on a cache line
// of B; the rows before a column's first line are written apart.
constexpr int kRun = kStoreRun;
constexpr int kSpan = kStoreSpan;
static inline void glv_store(const double *work, int n, int nb, double *col) {
    alignas(64) double buf[kGlvBlock * kSpan];
    int head[kGlvBlock];
    for (int w = 0; w < nb; ++w) {
        double *dst = col + (ptrdiff_t)w * n;
        const int h = (int)((64 - (uintptr_t)dst % 64) % 64 / 8);
        head[w] = h < n ? h : n;
        for (int r = 0; r < head[w]; ++r) dst[r] = work[r * kGlvBlock + w];
    }
    for (int R = 0; R < n; R += kRun) {
        // Rows R .. e-1 into the buffer, column w at buf + w * kSpan.
        const int e = R + kSpan < n ? R + kSpan : n;
        int k = R;
        for (; k + kLanes <= e; k += kLanes)
            for (int w = 0; w < kGlvBlock; w += kLanes)
                transpose_tile(work + k * kGlvBlock + w, buf + w * kSpan + (k - R), kSpan);
        for (; k < e; ++k)
            for (int w = 0; w < kGlvBlock; ++w) buf[w * kSpan + (k - R)] = work[k * kGlvBlock + w];
        for (int w = 0; w < nb; ++w) {
            const int s = R + head[w];
            if (s >= n) continue;
            const int end = s + kRun < n ? s + kRun : n;
            double *dst = col + (ptrdiff_t)w * n;
            const double *from = buf + w * kSpan;  // row r at from[r - R]
            int r = s;
            for (; r + kLanes <= end; r += kLanes) stream(dst + r, vload(from + (r - R)));
            for (; r < end; ++r) dst[r] = from[r - R];
        }
    }
#if VRELKO_X86
    _mm_sfence();
#endif
}

int glv_block(const double *X, const double *V, const int *sel, int M, int n,
              int c0, int m0, int m1, bool fresh, double *B, double *T, double *work) {
    ran(__func__);
    const int nb = n - c0 < kGlvBlock ? n - c0 : kGlvBlock;
    const int c1 = c0 + nb;
    double *carry = work + n * kGlvBlock;  // u of step m1, for the next call

    vd lane[kGlvRegs];  // lane w holds the number w, to find the diagonal
    for (int r = 0; r < kGlvRegs; ++r)
        for (int l = 0; l < kLanes; ++l) lane[r][l] = r * kLanes + l;

    vd u[kGlvRegs];
    if (m0 == 0 && fresh) {
        // Each term v_c * 0 of the first u is a zero: u_i = v_i + 0.0.
        const double *v = V + (sel[0] - 1) * n;
        double lanes[kGlvBlock];
        for (int w = 0; w < kGlvBlock; ++w) lanes[w] = w < nb ? v[c0 + w] + 0.0 : 0.0;
        for (int r = 0; r < kGlvRegs; ++r) u[r] = vload(lanes + r * kLanes);
    } else if (m0 == 0) {
        // u for the first step, from B_0 = 0.
        for (int i = 0; i < n * kGlvBlock; ++i) work[i] = 0.0;
        for (int r = 0; r < kGlvRegs; ++r) u[r] = vsplat(0.0);
        if (M > 0) {
            const double *v = V + (sel[0] - 1) * n;
            for (int c = 0; c < c0; ++c) glv_dot_row(work + c * kGlvBlock, v[c], u, lane, -1);
            for (int c = c0; c < c1; ++c)
                glv_dot_row(work + c * kGlvBlock, v[c], u, lane, c - c0);
            for (int c = c1; c < n; ++c) glv_dot_row(work + c * kGlvBlock, v[c], u, lane, -1);
        }
    } else {
        for (int r = 0; r < kGlvRegs; ++r) u[r] = vload(carry + r * kLanes);
    }

    for (int m = m0; m < m1; ++m) {
        if (m == 0 && fresh)
            glv_step<true>(X, V, sel, M, n, c0, c1, m, u, lane, T, work);
        else
            glv_step<false>(X, V, sel, M, n, c0, c1, m, u, lane, T, work);
    }
    for (int r = 0; r < kGlvRegs; ++r) vstore(carry + r * kLanes, u[r]);

    if (m1 == M) glv_store(work, n, nb, B + (ptrdiff_t)c0 * n);
    return nb;
}

void gav_update(const double *S, const double *P, double *B, int nn) {
    ran(__func__);
    int j = 0;
    for (; j + kLanes <= nn; j += kLanes)
        vstore(B + j, (vload(S + j) - vload(P + j)) + vload(B + j));
    for (; j < nn; ++j) B[j] = (S[j] - P[j]) + B[j];
}

}  // namespace VRELKO_NS
}  // namespace vrelko

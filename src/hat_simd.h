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

constexpr int kGlvRegs = 4;
constexpr int kGlvBlock = kLanes * kGlvRegs;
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
// step's v^T (I - B) into next.
static inline void glv_update_row(double *row, double xc, const vd *u, double vc, vd *next,
                                  const vd *lane, double diag) {
#pragma GCC unroll 8
    for (int r = 0; r < kGlvRegs; ++r) {
        const vd b = (vsplat(xc) * u[r]) + vload(row + r * kLanes);
        vstore(row + r * kLanes, b);
        next[r] = glv_term(next[r], vsplat(vc), b, lane[r], diag);
    }
}

int glv_block(const double *X, const double *V, const int *sel, int M, int n,
              int c0, int m0, int m1, double *B, double *T, double *work) {
    const int nb = n - c0 < kGlvBlock ? n - c0 : kGlvBlock;
    const int c1 = c0 + nb;
    double *carry = work + n * kGlvBlock;  // u of step m1, for the next call

    vd lane[kGlvRegs];  // lane w holds the number w, to find the diagonal
    for (int r = 0; r < kGlvRegs; ++r)
        for (int l = 0; l < kLanes; ++l) lane[r][l] = r * kLanes + l;

    vd u[kGlvRegs], next[kGlvRegs];
    if (m0 == 0) {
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

    // Step m: one pass over the rows applies B += x u^T and forms, from the
    // updated rows, u for step m + 1 (after the last step, a spare one).
    for (int m = m0; m < m1; ++m) {
        const double *x = X + (sel[m] - 1) * n;
        const double *v = V + (sel[m + 1 < M ? m + 1 : m] - 1) * n;
        for (int r = 0; r < kGlvRegs; ++r) next[r] = vsplat(0.0);
        double t = T[m];
        for (int c = 0; c < c0; ++c)
            glv_update_row(work + c * kGlvBlock, x[c], u, v[c], next, lane, -1);
        // The block's diagonal entries join the trace in column order.
        for (int c = c0; c < c1; ++c) {
            glv_update_row(work + c * kGlvBlock, x[c], u, v[c], next, lane, c - c0);
            t = t + work[c * kGlvBlock + (c - c0)];
        }
        for (int c = c1; c < n; ++c)
            glv_update_row(work + c * kGlvBlock, x[c], u, v[c], next, lane, -1);
        T[m] = t;
        for (int r = 0; r < kGlvRegs; ++r) u[r] = next[r];
    }
    for (int r = 0; r < kGlvRegs; ++r) vstore(carry + r * kLanes, u[r]);

    if (m1 == M) {
        // Back to column-major B, reading the block row by row so that each
        // row is fetched once.
        double *col = B + (ptrdiff_t)c0 * n;
        for (int c = 0; c < n; ++c) {
            const double *row = work + c * kGlvBlock;
            for (int w = 0; w < nb; ++w) col[(ptrdiff_t)w * n + c] = row[w];
        }
    }
    return nb;
}

void gav_update(const double *S, const double *P, double *B, int nn) {
    int j = 0;
    for (; j + kLanes <= nn; j += kLanes)
        vstore(B + j, (vload(S + j) - vload(P + j)) + vload(B + j));
    for (; j < nn; ++j) B[j] = (S[j] - P[j]) + B[j];
}

}  // namespace VRELKO_NS
}  // namespace vrelko

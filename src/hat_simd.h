// Hat-matrix kernels for one instruction path (included by simd_paths.h).
//
// glv_block carries a block of hat-matrix columns through every step of the
// path.  Column i of B_m depends only on column i of B_{m-1} and on the step's
// x and v: u_i = v^T (e_i - B[:, i]) and B[:, i] += x u_i.  The block is kept
// transposed in scratch (row c holds B[c, c0 .. c0+W-1] side by side), so each
// vector lane is one column and its running sum u_i takes the terms
// c = 0 .. n-1 in the same order as C_dvecImat, with the diagonal term
// ((1 - B_ii) v_i) + u_i at c = i.

namespace vrelko {
namespace VRELKO_NS {

constexpr int kGlvRegs = 4;
constexpr int kGlvBlock = kLanes * kGlvRegs;
static_assert(kGlvBlock <= kMaxBlock, "scratch holds kMaxBlock columns");

int glv_block(const double *X, const double *V, const int *sel, int M, int n,
              int c0, double *B, double *T, double *work) {
    const int nb = n - c0 < kGlvBlock ? n - c0 : kGlvBlock;
    const int c1 = c0 + nb;
    for (int i = 0; i < n * kGlvBlock; ++i) work[i] = 0.0;

    vd lane[kGlvRegs];  // lane w holds the number w, for the diagonal rows
    for (int r = 0; r < kGlvRegs; ++r)
        for (int l = 0; l < kLanes; ++l) lane[r][l] = r * kLanes + l;

    for (int m = 0; m < M; ++m) {
        const int k = sel[m] - 1;
        const double *v = V + k * n;
        const double *x = X + k * n;
        vd acc[kGlvRegs];
        for (int r = 0; r < kGlvRegs; ++r) acc[r] = vsplat(0.0);

        // u^T = v^T (I - B) for the block's columns.
        for (int c = 0; c < c0; ++c) {
            const vd vc = vsplat(v[c]);
            const double *row = work + c * kGlvBlock;
#pragma GCC unroll 8
            for (int r = 0; r < kGlvRegs; ++r)
                acc[r] = acc[r] - vc * vload(row + r * kLanes);
        }
        for (int c = c0; c < c1; ++c) {
            const vd vc = vsplat(v[c]);
            const vd diag = vsplat((double)(c - c0));
            const double *row = work + c * kGlvBlock;
#pragma GCC unroll 8
            for (int r = 0; r < kGlvRegs; ++r) {
                const vd b = vload(row + r * kLanes);
                const vd off = acc[r] - vc * b;
                const vd on = ((1.0 - b) * vc) + acc[r];
                acc[r] = vselect((vm)(lane[r] == diag), on, off);
            }
        }
        for (int c = c1; c < n; ++c) {
            const vd vc = vsplat(v[c]);
            const double *row = work + c * kGlvBlock;
#pragma GCC unroll 8
            for (int r = 0; r < kGlvRegs; ++r)
                acc[r] = acc[r] - vc * vload(row + r * kLanes);
        }

        // B <- B + x u^T.
        for (int c = 0; c < n; ++c) {
            const vd xc = vsplat(x[c]);
            double *row = work + c * kGlvBlock;
#pragma GCC unroll 8
            for (int r = 0; r < kGlvRegs; ++r)
                vstore(row + r * kLanes, (xc * acc[r]) + vload(row + r * kLanes));
        }

        // The block's diagonal entries join the trace in column order.
        double t = T[m];
        for (int w = 0; w < nb; ++w) t = t + work[(c0 + w) * kGlvBlock + w];
        T[m] = t;
    }

    for (int w = 0; w < nb; ++w) {
        double *col = B + (ptrdiff_t)(c0 + w) * n;
        for (int c = 0; c < n; ++c) col[c] = work[c * kGlvBlock + w];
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

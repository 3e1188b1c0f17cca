// Risk-set kernels for one instruction path (included by simd_paths.h).
// A vector lane is one output (observation j of a risk-set sum, observation k
// of the gradient); its running sum receives that output's terms in
// ascending index, a term whose pair is not in the risk set being added as
// +0.0, which leaves the sum as it was.

namespace vrelko {
namespace VRELKO_NS {

constexpr int kRiskRegs = VRELKO_VBYTES == 64 ? 8 : 4;
constexpr int kRiskBlock = kLanes * kRiskRegs;

int risk_block(const double *t, const double *val, int n, int j0, double *out) {
    const int nb = n - j0 < kRiskBlock ? n - j0 : kRiskBlock;
    double lanes[kRiskBlock];
    for (int w = 0; w < kRiskBlock; ++w) lanes[w] = w < nb ? t[j0 + w] : 0.0;
    vd tj[kRiskRegs], acc[kRiskRegs];
    for (int r = 0; r < kRiskRegs; ++r) {
        tj[r] = vload(lanes + r * kLanes);
        acc[r] = vsplat(0.0);
    }
    for (int k = 0; k < n; ++k) {
        const vd tk = vsplat(t[k]);
        const vd vk = vsplat(val[k]);
#pragma GCC unroll 8
        for (int r = 0; r < kRiskRegs; ++r)
            acc[r] = acc[r] + vkeep(~vgreater(tj[r], tk), vk);
    }
    for (int r = 0; r < kRiskRegs; ++r) vstore(lanes + r * kLanes, acc[r]);
    for (int w = 0; w < nb; ++w) out[j0 + w] = lanes[w];
    return nb;
}

constexpr int kGradRegs = 4;
constexpr int kGradBlock = kLanes * kGradRegs;

int grad_block(const int *order, int n, int from, const double *t,
               const double *e, const double *ev, int ne, double *list,
               double *A) {
    const int nb = n - from < kGradBlock ? n - from : kGradBlock;
    double tl[kGradBlock], el[kGradBlock];
    for (int w = 0; w < kGradBlock; ++w) {
        tl[w] = w < nb ? t[order[from + w]] : 0.0;
        el[w] = w < nb ? e[order[from + w]] : 0.0;
    }
    // The block's outputs are sorted by time with NaN last, so an event later
    // than the block's last time is outside every lane's risk set.  With a NaN
    // time in the block the bound is NaN and every event is kept.
    const double bound = tl[nb - 1];
    int nl = 0;
    for (int i = 0; i < ne; ++i) {
        list[3 * nl] = ev[3 * i];
        list[3 * nl + 1] = ev[3 * i + 1];
        list[3 * nl + 2] = ev[3 * i + 2];
        nl += !(ev[3 * i] > bound);
    }

    vd tk[kGradRegs], ek[kGradRegs], acc[kGradRegs];
    for (int r = 0; r < kGradRegs; ++r) {
        tk[r] = vload(tl + r * kLanes);
        ek[r] = vload(el + r * kLanes);
        acc[r] = vsplat(0.0);
    }
    for (int i = 0; i < nl; ++i) {
        const vd tv = vsplat(list[3 * i]);
        const vd wv = vsplat(list[3 * i + 1]);
        const vd dv = vsplat(list[3 * i + 2]);
#pragma GCC unroll 8
        for (int r = 0; r < kGradRegs; ++r)
            acc[r] = acc[r] + vkeep(~vgreater(tv, tk[r]), (wv * ek[r]) / dv);
    }
    for (int r = 0; r < kGradRegs; ++r) vstore(tl + r * kLanes, acc[r]);
    for (int w = 0; w < nb; ++w) A[order[from + w]] = tl[w];
    return nb;
}

}  // namespace VRELKO_NS
}  // namespace vrelko

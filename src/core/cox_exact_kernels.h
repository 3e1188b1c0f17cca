// Risk-set kernels for one instruction path (included by simd_paths.h).
// A vector lane is one output (a distinct query time of a risk-set sum, an
// observation of the gradient); its running sum receives that output's terms
// in ascending index, a term whose pair is not in the risk set being added as
// +0.0 (or, on AVX-512, not added: a merge-masked add), which leaves the sum
// as it was bit for bit.

namespace vrelko {
namespace VRELKO_NS {

// acc + term in the lanes where !(a > b), acc elsewhere.
static inline vd add_unless_greater(vd acc, vd a, vd b, vd term) {
#if VRELKO_VBYTES == 64
    return _mm512_mask_add_pd(acc, _mm512_cmp_pd_mask(a, b, _CMP_NGT_UQ), acc, term);
#else
    return acc + vkeep(~vgreater(a, b), term);
#endif
}

constexpr int kRiskBlock = path_widths(VRELKO_VBYTES).risk_block;
constexpr int kRiskRegs = kRiskBlock / kLanes;
static_assert(kRiskBlock <= kMaxRiskBlock, "callers size blocks by kMaxRiskBlock");

int risk_block(const double *q, int nq, const double *list, int nl, double *sums) {
    ran(__func__);
    const int nb = nq < kRiskBlock ? nq : kRiskBlock;
    double lanes[kRiskBlock];
    for (int w = 0; w < kRiskBlock; ++w) lanes[w] = q[w < nb ? w : nb - 1];
    vd tq[kRiskRegs], acc[kRiskRegs];
    for (int r = 0; r < kRiskRegs; ++r) {
        tq[r] = vload(lanes + r * kLanes);
        acc[r] = vsplat(0.0);
    }
    for (int i = 0; i < nl; ++i) {
        const vd tk = vsplat(list[2 * i]);
        const vd vk = vsplat(list[2 * i + 1]);
#pragma GCC unroll 8
        for (int r = 0; r < kRiskRegs; ++r) acc[r] = add_unless_greater(acc[r], tq[r], tk, vk);
    }
    for (int r = 0; r < kRiskRegs; ++r) vstore(lanes + r * kLanes, acc[r]);
    for (int w = 0; w < nb; ++w) sums[w] = lanes[w];
    return nb;
}

constexpr int kGradBlock = path_widths(VRELKO_VBYTES).grad_block;
constexpr int kGradRegs = kGradBlock / kLanes;
static_assert(kGradBlock <= kMaxGradBlock, "callers size blocks by kMaxGradBlock");

int grad_lanes() { return kGradBlock; }

// src[out[w]] for the block's lanes w (the last output repeated past nb).
static inline void gather(const int *out, int nb, const double *src, vd *dst) {
    double l[kGradBlock];
    for (int w = 0; w < kGradBlock; ++w) l[w] = src[out[w < nb ? w : nb - 1]];
    for (int r = 0; r < kGradRegs; ++r) dst[r] = vload(l + r * kLanes);
}

static inline void grad_store(const int *out, int nb, const vd *acc, double *A) {
    double al[kGradBlock];
    for (int r = 0; r < kGradRegs; ++r) vstore(al + r * kLanes, acc[r]);
    for (int w = 0; w < nb; ++w) A[out[w]] = al[w];
}

void grad_direct(const int *out, int nb, const double *t, const double *e, const double *list,
                 int nl, double *A) {
    ran(__func__);
    vd tk[kGradRegs], ek[kGradRegs], acc[kGradRegs];
    gather(out, nb, t, tk);
    gather(out, nb, e, ek);
    for (int r = 0; r < kGradRegs; ++r) acc[r] = vsplat(0.0);
    for (int i = 0; i < nl; ++i) {
        const vd tv = vsplat(list[3 * i]);
        const vd wv = vsplat(list[3 * i + 1]);
        const vd dv = vsplat(list[3 * i + 2]);
#pragma GCC unroll 8
        for (int r = 0; r < kGradRegs; ++r)
            acc[r] = add_unless_greater(acc[r], tv, tk[r], (wv * ek[r]) / dv);
    }
    grad_store(out, nb, acc, A);
}

void grad_quotients(const int *out, int nb, const double *e, const double *groups, int g0,
                    int g1, double *table) {
    ran(__func__);
    vd ek[kGradRegs];
    gather(out, nb, e, ek);
    for (int g = g0; g < g1; ++g) {
        const vd wv = vsplat(groups[2 * g]);
        const vd dv = vsplat(groups[2 * g + 1]);
        for (int r = 0; r < kGradRegs; ++r)
            vstore(table + (size_t)g * kGradBlock + r * kLanes, (wv * ek[r]) / dv);
    }
}

void grad_shared(const int *out, int nb, const double *t, const double *list, int nl,
                 const double *table, double *A) {
    ran(__func__);
    vd tk[kGradRegs], acc[kGradRegs];
    gather(out, nb, t, tk);
    for (int r = 0; r < kGradRegs; ++r) acc[r] = vsplat(0.0);
    for (int i = 0; i < nl; ++i) {
        const vd tv = vsplat(list[2 * i]);
        const double *q = table + (size_t)list[2 * i + 1] * kGradBlock;
#pragma GCC unroll 8
        for (int r = 0; r < kGradRegs; ++r)
            acc[r] = add_unless_greater(acc[r], tv, tk[r], vload(q + r * kLanes));
    }
    grad_store(out, nb, acc, A);
}

}  // namespace VRELKO_NS
}  // namespace vrelko

// Inner products of columns with one vector on the lanes of one
// instruction path, for the kernel files that take them (cross_kernels.h,
// family_kernels.h; spline_kernels.h takes the transpose): squares of
// kLanes rows by kLanes columns transposed in registers, so that a lane
// keeps one column's running sum with its terms
// in ascending rows, as a scalar loop adds them.  No include guard:
// included once per path, as simd.h.

#include <utility>

namespace vrelko {
namespace VRELKO_NS {

// Lane k of lo_h(a, b): a's lane k where bit h of k is clear, else b's lane
// k - h; of hi_h(a, b): a's lane k + h, else b's lane k.  log2(kLanes)
// rounds of them transpose kLanes vectors.
template <int H, size_t... K>
static inline vd interleave_lo(vd a, vd b, std::index_sequence<K...>) {
    return __builtin_shufflevector(a, b, ((K & H) ? kLanes + K - H : K)...);
}
template <int H, size_t... K>
static inline vd interleave_hi(vd a, vd b, std::index_sequence<K...>) {
    return __builtin_shufflevector(a, b, ((K & H) ? kLanes + K : K + H)...);
}
template <int H>
static inline void transpose_round(vd *x) {
    if constexpr (H < kLanes) {
        constexpr auto lanes = std::make_index_sequence<kLanes>();
#pragma GCC unroll 8
        for (int i = 0; i < kLanes; ++i)
            if (!(i & H)) {
                const vd a = x[i], b = x[i + H];
                x[i] = interleave_lo<H>(a, b, lanes);
                x[i + H] = interleave_hi<H>(a, b, lanes);
            }
        transpose_round<2 * H>(x);
    }
}

// acc[g] (lanes: the columns x[g * kLanes + l]) += the products x_j[r + i] *
// v[r + i] for i < kLanes, one row after the other; vv: v's kLanes values
// from r.  The products are formed as read (rows on the lanes), then
// transposed.
template <int G>
static inline void dot_tile(const double *const *x, int r, vd vv, vd *acc) {
    constexpr int L = kLanes;
#pragma GCC unroll 9
    for (int g = 0; g < G; ++g) {
        vd t[L];
#pragma GCC unroll 8
        for (int k = 0; k < L; ++k) t[k] = vload(x[g * L + k] + r) * vv;
        transpose_round<1>(t);
#pragma GCC unroll 8
        for (int k = 0; k < L; ++k) acc[g] = acc[g] + t[k];
    }
}

// out[j] (j < G * kLanes) = acc's lanes, then the terms of the rows from r
// to n, in order.
template <int G>
static inline void dot_rest(const double *const *x, const double *v, int r, int n, const vd *acc,
                            double *out) {
    for (int g = 0; g < G; ++g) vstore(out + g * kLanes, acc[g]);
    for (; r < n; ++r)
        for (int j = 0; j < G * kLanes; ++j) out[j] = out[j] + x[j][r] * v[r];
}

// out[j] = sum over r < n, ascending from +0.0, of x_j[r] * v[r] for the
// G * kLanes columns x (spare lanes point at a real column; the caller
// drops them): the G groups' sums are independent chains side by side.
template <int G>
static void dot_block(const double *const *x, const double *v, int n, double *out) {
    vd acc[G];
#pragma GCC unroll 9
    for (int g = 0; g < G; ++g) acc[g] = vsplat(0.0);
    int r = 0;
    for (; r + kLanes <= n; r += kLanes) dot_tile<G>(x, r, vload(v + r), acc);
    dot_rest<G>(x, v, r, n, acc, out);
}

// dot_block<g> for 1 <= g <= G.
template <int G>
static void dot_block_of(int g, const double *const *x, const double *v, int n, double *out) {
    if constexpr (G > 1)
        if (g < G) return dot_block_of<G - 1>(g, x, v, n, out);
    dot_block<G>(x, v, n, out);
}

}  // namespace VRELKO_NS
}  // namespace vrelko

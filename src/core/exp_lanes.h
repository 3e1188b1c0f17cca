// The library's exponential on the lanes of one instruction path, for the
// kernel files that take it (risk_sets_kernels.h, family_kernels.h):
// fdlibm's reduction x = k ln2 + r with k the nearest integer to x / ln2,
// exp(r) from its rational form of a degree-5 polynomial in r^2, then 2^k,
// with no branch: every lane runs the same IEEE operations in the same
// order on every path.  No include guard: included once per path, as
// simd.h.

namespace vrelko {
namespace VRELKO_NS {

// Each step of the exponential on N vectors before the next: the chains of
// N vectors interleave in the instruction stream, so that the scheduler
// always has independent work (a chain is some 25 dependent operations).
#define VRELKO_EACH(N, stmt)       \
    _Pragma("GCC unroll 8")        \
    for (int j = 0; j < N; ++j) stmt

// exp(r) for the reduction x = k ln2 + r of xc[j] (finite, inside the range
// of the clamp below), j < N: y[j], with k as a double in kd[j] and as an
// integer in k[j].
template <int N>
static inline void exp_reduced(const vd *xc, vd *y, vd *kd, vm *k) {
    const vd ln2hi = vsplat(6.93147180369123816490e-01), ln2lo = vsplat(1.90821492927058770002e-10);
    const vd invln2 = vsplat(1.44269504088896338700e+00), magic = vsplat(6755399441055744.0);  // 1.5 * 2^52
    const vd P1 = vsplat(1.66666666666666019037e-01), P2 = vsplat(-2.77777777770155933842e-03),
             P3 = vsplat(6.61375632143793436117e-05), P4 = vsplat(-1.65339022054652515390e-06),
             P5 = vsplat(4.13813679705723846039e-08);
    vd t[N], hi[N], lo[N], r[N], tt[N], c[N];
    // t holds k in its low bits: it lies in [2^52, 2^53), where doubles are
    // the integers.
    VRELKO_EACH(N, t[j] = xc[j] * invln2 + magic);
    VRELKO_EACH(N, kd[j] = t[j] - magic);
    VRELKO_EACH(N, k[j] = (vm)t[j] - (vm)magic);
    VRELKO_EACH(N, hi[j] = xc[j] - kd[j] * ln2hi);
    VRELKO_EACH(N, lo[j] = kd[j] * ln2lo);
    VRELKO_EACH(N, r[j] = hi[j] - lo[j]);
    VRELKO_EACH(N, tt[j] = r[j] * r[j]);
    // c = r - tt (P1 + tt (P2 + tt (P3 + tt (P4 + tt P5)))), innermost first.
    VRELKO_EACH(N, c[j] = tt[j] * P5);
    VRELKO_EACH(N, c[j] = P4 + c[j]);
    VRELKO_EACH(N, c[j] = tt[j] * c[j]);
    VRELKO_EACH(N, c[j] = P3 + c[j]);
    VRELKO_EACH(N, c[j] = tt[j] * c[j]);
    VRELKO_EACH(N, c[j] = P2 + c[j]);
    VRELKO_EACH(N, c[j] = tt[j] * c[j]);
    VRELKO_EACH(N, c[j] = P1 + c[j]);
    VRELKO_EACH(N, c[j] = r[j] - tt[j] * c[j]);
    VRELKO_EACH(N, y[j] = (r[j] * c[j]) / (vsplat(2.0) - c[j]));
    VRELKO_EACH(N, y[j] = vsplat(1.0) - ((lo[j] - y[j]) - hi[j]));
}

static inline vd exp_lanes(vd x) {
    const vm nan = (vm)(x != x), over = (vm)(x > vsplat(7.09782712893383973096e+02)),
             under = (vm)(x < vsplat(-7.45133219101941108420e+02));
    const vd xc = vselect(nan | over | under, vsplat(0.0), x);
    vd y, kd;
    vm k;
    exp_reduced<1>(&xc, &y, &kd, &k);
    // 2^k in two factors: k from -1075 to 1024 reaches subnormal results and
    // the top of the range without an exponent outside the double's.
    const vm small = (vm)(kd < vsplat(-1021.0)), big = (vm)(kd > vsplat(1023.0));
    const vm k1 = k + (small & 1000) - (big & 1);
    const vd s1 = (vd)((k1 + 1023) << 52);
    const vd f2 = vselect(small, vsplat(0x1p-1000), vselect(big, vsplat(2.0), vsplat(1.0)));
    vd res = (y * s1) * f2;
    res = vselect(over, vsplat(__builtin_inf()), res);
    res = vselect(under, vsplat(0.0), res);
    return vselect(nan, x + x, res);
}

// exp_lanes for lanes all in [-700, 700]: there its special cases change
// nothing (no lane is clamped, k lies in [-1010, 1010], so the second
// factor is 1 and multiplying by it exact), so the same bits with fewer
// operations.  Whether every lane of x[j], j < N, lies there, and the
// exponentials of such lanes into out[j].
template <int N>
static inline bool exp_inner_range(const vd *x) {
    vm in = (vm)(x[0] >= vsplat(-700.0)) & (vm)(x[0] <= vsplat(700.0));
    VRELKO_EACH(N - 1, in = in & (vm)(x[j + 1] >= vsplat(-700.0)) & (vm)(x[j + 1] <= vsplat(700.0)));
    long long all = -1;
    for (int i = 0; i < kLanes; ++i) all &= in[i];
    return all != 0;
}
template <int N>
static inline void exp_lanes_inner(const vd *x, vd *out) {
    vd y[N], kd[N];
    vm k[N];
    exp_reduced<N>(x, y, kd, k);
    VRELKO_EACH(N, out[j] = y[j] * (vd)((k[j] + 1023) << 52));
}
#undef VRELKO_EACH

}  // namespace VRELKO_NS
}  // namespace vrelko

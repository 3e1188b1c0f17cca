// The library's exponential on the lanes of one instruction path, for the
// kernel files that take it (risk_sets_kernels.h, family_kernels.h):
// fdlibm's reduction x = k ln2 + r with k the nearest integer to x / ln2,
// exp(r) from its rational form of a degree-5 polynomial in r^2, then 2^k,
// with no branch: every lane runs the same IEEE operations in the same
// order on every path.  No include guard: included once per path, as
// simd.h.

namespace vrelko {
namespace VRELKO_NS {

// exp(r) for the reduction x = k ln2 + r of x (finite, inside the range of
// the clamp below): y, with k as a double in *kd and as an integer in *k.
static inline vd exp_reduced(vd xc, vd *kd, vm *k) {
    const vd ln2hi = vsplat(6.93147180369123816490e-01), ln2lo = vsplat(1.90821492927058770002e-10);
    const vd invln2 = vsplat(1.44269504088896338700e+00), magic = vsplat(6755399441055744.0);  // 1.5 * 2^52
    const vd P1 = vsplat(1.66666666666666019037e-01), P2 = vsplat(-2.77777777770155933842e-03),
             P3 = vsplat(6.61375632143793436117e-05), P4 = vsplat(-1.65339022054652515390e-06),
             P5 = vsplat(4.13813679705723846039e-08);
    // t holds k in its low bits: it lies in [2^52, 2^53), where doubles are
    // the integers.
    const vd t = xc * invln2 + magic;
    *kd = t - magic;
    *k = (vm)t - (vm)magic;
    const vd hi = xc - *kd * ln2hi, lo = *kd * ln2lo;
    const vd r = hi - lo, tt = r * r;
    const vd c = r - tt * (P1 + tt * (P2 + tt * (P3 + tt * (P4 + tt * P5))));
    return vsplat(1.0) - ((lo - (r * c) / (vsplat(2.0) - c)) - hi);
}

static inline vd exp_lanes(vd x) {
    const vm nan = (vm)(x != x), over = (vm)(x > vsplat(7.09782712893383973096e+02)),
             under = (vm)(x < vsplat(-7.45133219101941108420e+02));
    const vd xc = vselect(nan | over | under, vsplat(0.0), x);
    vd kd;
    vm k;
    const vd y = exp_reduced(xc, &kd, &k);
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
// operations.
static inline bool exp_inner_range(vd x) {
    const vm in = (vm)(x >= vsplat(-700.0)) & (vm)(x <= vsplat(700.0));
    long long all = -1;
    for (int i = 0; i < kLanes; ++i) all &= in[i];
    return all != 0;
}
static inline vd exp_lanes_inner(vd x) {
    vd kd;
    vm k;
    const vd y = exp_reduced(x, &kd, &k);
    return y * (vd)((k + 1023) << 52);
}

}  // namespace VRELKO_NS
}  // namespace vrelko

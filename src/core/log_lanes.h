// The library's logarithm on the lanes of one instruction path, for the
// kernel files that take it (family_kernels.h, risk_sets_kernels.h):
// fdlibm's reduction x = 2^k (1 + f), sqrt(2)/2 <= 1 + f < sqrt(2), and
// log(1 + f) from s = f / (2 + f) and a degree-7 polynomial in s^2, with
// every branch of fdlibm's code taken as a mask, so every lane runs the same
// IEEE operations in the same order on every path.  No include guard:
// included once per path, as simd.h.

namespace vrelko {
namespace VRELKO_NS {

static inline vd log_lanes(vd x) {
    const vd ln2_hi = vsplat(6.93147180369123816490e-01), ln2_lo = vsplat(1.90821492927058770002e-10),
             Lg1 = vsplat(6.666666666666735130e-01), Lg2 = vsplat(3.999999999940941908e-01),
             Lg3 = vsplat(2.857142874366239149e-01), Lg4 = vsplat(2.222219843214978396e-01),
             Lg5 = vsplat(1.818357216161805012e-01), Lg6 = vsplat(1.531383769920937332e-01),
             Lg7 = vsplat(1.479819860511658591e-01), magic = vsplat(6755399441055744.0);  // 1.5 * 2^52
    const vm zero = (vm)(x == vsplat(0.0)), negative = (vm)(x < vsplat(0.0)),
             inf = (vm)(x == vsplat(__builtin_inf())), nan = (vm)(x != x);
    // Subnormals scaled into the normal range first (k starts at -54).
    const vm sub = (vm)(x < vsplat(0x1p-1022)) & ~zero & ~negative;
    const vd xs = vselect(sub, x * vsplat(0x1p54), x);
    const vm bits = (vm)xs;
    vm hx = (bits >> 32) & 0x7fffffff;
    vm k = ((hx >> 20) - 1023) + (sub & -54);
    hx = hx & 0x000fffff;
    const vm i0 = (hx + 0x95f64) & 0x100000;
    // x, or x / 2, into [sqrt(2)/2, sqrt(2)): its exponent replaced.
    const vd xn = (vd)(((hx | (i0 ^ 0x3ff00000)) << 32) | (bits & 0xffffffffLL));
    k = k + (i0 >> 20);
    const vd f = xn - vsplat(1.0);
    // k as a double: its bits added to those of 1.5 * 2^52 (|k| < 2^51).
    const vd dk = (vd)((vm)magic + k) - magic;
    // |f| < 2^-20: log(1 + f) = f - f^2 (1/2 - f/3).
    const vm tiny = (vm)(((hx + 2) & 0x000fffff) < 3);
    const vd Rt = f * f * (vsplat(0.5) - vsplat(0.33333333333333333) * f);
    const vd at_tiny = dk * ln2_hi - ((Rt - dk * ln2_lo) - f);
    const vd s = f / (vsplat(2.0) + f), z = s * s, w = z * z;
    const vd t1 = w * (Lg2 + w * (Lg4 + w * Lg6));
    const vd t2 = z * (Lg1 + w * (Lg3 + w * (Lg5 + w * Lg7)));
    const vd R = t2 + t1;
    const vd hfsq = vsplat(0.5) * f * f;
    const vm wide = (vm)(((hx - 0x6147a) | (0x6b851 - hx)) > 0);
    const vd at_wide = dk * ln2_hi - ((hfsq - (s * (hfsq + R) + dk * ln2_lo)) - f);
    const vd at_narrow = dk * ln2_hi - ((s * (f - R) - dk * ln2_lo) - f);
    vd res = vselect(tiny, at_tiny, vselect(wide, at_wide, at_narrow));
    res = vselect(zero, vsplat(-__builtin_inf()), res);
    res = vselect(negative, vsplat(__builtin_nan("")), res);
    res = vselect(inf, x, res);
    return vselect(nan, x + x, res);
}

}  // namespace VRELKO_NS
}  // namespace vrelko

// Portable vector helpers over GCC vector extensions, compiled once per
// instruction path (see simd_paths.h): VRELKO_NS names the path and
// VRELKO_VBYTES its vector width in bytes.  Every operation is lane-wise
// IEEE arithmetic, so a lane computes exactly what the scalar code would.
// No include guard: this file is meant to be included once per path.

namespace vrelko {
namespace VRELKO_NS {

typedef double vd __attribute__((vector_size(VRELKO_VBYTES)));
typedef long long vm __attribute__((vector_size(VRELKO_VBYTES)));
constexpr int kLanes = path_widths(VRELKO_VBYTES).lanes;

// Called first in every kernel with its name: counts the call in a test
// build.
static inline void ran(const char *kernel) {
#ifdef VRELKO_TRACE_PATHS
    trace_kernel(VRELKO_VBYTES == 64 ? kAvx512 : VRELKO_VBYTES == 32 ? kAvx2 : kPortable, kernel);
#else
    (void)kernel;
#endif
}

static inline vd vload(const double *p) {
    vd v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
static inline void vstore(double *p, vd v) { __builtin_memcpy(p, &v, sizeof v); }
// f (a function of the path's vectors) on one value, in lane 0: the scalar
// form of a lane function, with that function's bits.
template <class F>
static inline double on_lane0(F f, double x) {
    double lane[kLanes] = {x};
    vstore(lane, f(vload(lane)));
    return lane[0];
}
static inline vd vsplat(double s) {
    // An initializer of the path's width: one broadcast instruction, and the
    // bits of s in every lane (-0.0 and NaN payloads included).
#if VRELKO_VBYTES == 16
    return (vd){s, s};
#elif VRELKO_VBYTES == 32
    return (vd){s, s, s, s};
#else
    return (vd){s, s, s, s, s, s, s, s};
#endif
}
// Lane-wise a > b (false where either lane is NaN), as all-ones or zero.
static inline vm vgreater(vd a, vd b) { return (vm)(a > b); }
// term where the mask is all ones, +0.0 where it is zero.  Added to a running
// sum that started at +0.0, a +0.0 term leaves it unchanged bit for bit.
static inline vd vkeep(vm mask, vd term) { return (vd)((vm)term & mask); }
// a where the mask is all ones, b where it is zero (bitwise: NaNs stay).
static inline vd vselect(vm mask, vd a, vd b) {
    return (vd)(((vm)a & mask) | ((vm)b & ~mask));
}

}  // namespace VRELKO_NS
}  // namespace vrelko

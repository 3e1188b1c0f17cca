// The library's exponential for one instruction path (included by
// simd_paths.h): fdlibm's reduction x = k ln2 + r with k the nearest integer
// to x / ln2, exp(r) from its rational form of a degree-5 polynomial in r^2,
// then 2^k, with no branch: every lane runs the same IEEE operations in the
// same order on every path, so every path (and the scalar exp_fixed, the
// narrowest path on one lane) gives the same bits.

#include "exp_lanes.h"

namespace vrelko {
namespace VRELKO_NS {

#if VRELKO_VBYTES == 16
// One value on lane 0 of the narrowest path: the scalar exp_fixed.
double exp_one(double x) { return on_lane0(exp_lanes, x); }
#endif

void exp_block(const double *x, double *out, int count) {
    ran(__func__);
    int i = 0;
    for (; i + kLanes <= count; i += kLanes) vstore(out + i, exp_lanes(vload(x + i)));
    if (i < count) {
        double lane[kLanes];
        for (int j = 0; j < kLanes; ++j) lane[j] = i + j < count ? x[i + j] : 0.0;
        vstore(lane, exp_lanes(vload(lane)));
        for (int j = 0; i + j < count; ++j) out[i + j] = lane[j];
    }
}

}  // namespace VRELKO_NS
}  // namespace vrelko

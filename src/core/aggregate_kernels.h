// Kernel of the grouped sums' argument pass for one instruction path
// (included by simd_paths.h): the largest code and whether any code is below
// 1, in one vectorised pass.  As unsigned numbers, code - 1 is at most
// 2^31 - 2 for a code from 1 upward and 2^31 - 1 for NA (INT_MIN), and at
// least 2^31 for a code of 0 or below.

namespace vrelko {
namespace VRELKO_NS {

typedef int vi __attribute__((vector_size(VRELKO_VBYTES)));
typedef unsigned vu __attribute__((vector_size(VRELKO_VBYTES)));
constexpr int kIntLanes = VRELKO_VBYTES / 4;

bool code_range(const int *g, int n, int *largest) {
    ran(__func__);
    vi mx;
    vu umx;
    for (int l = 0; l < kIntLanes; ++l) mx[l] = 0, umx[l] = 0;
    int i = 0;
    for (; i + kIntLanes <= n; i += kIntLanes) {
        vi c;
        __builtin_memcpy(&c, g + i, sizeof c);
        const vi gt = (vi)(c > mx);
        mx = (c & gt) | (mx & ~gt);
        const vu u = (vu)c - 1u;
        const vi ugt = (vi)(u > umx);
        umx = (vu)(((vi)u & ugt) | ((vi)umx & ~ugt));
    }
    int m = 0;
    unsigned um = 0;
    for (int l = 0; l < kIntLanes; ++l) {
        m = mx[l] > m ? mx[l] : m;
        um = umx[l] > um ? umx[l] : um;
    }
    for (; i < n; ++i) {
        m = g[i] > m ? g[i] : m;
        const unsigned u = (unsigned)g[i] - 1u;
        um = u > um ? u : um;
    }
    *largest = m;
    return um < 0x80000000u;
}

}  // namespace VRELKO_NS
}  // namespace vrelko

// Kernels of the aggregation module for one instruction path (included by
// simd_paths.h): the grouped sums' argument pass (the largest code and
// whether any code is below 1, in one vectorised pass: as unsigned numbers,
// code - 1 is at most 2^31 - 2 for a code from 1 upward and 2^31 - 1 for NA
// (INT_MIN), and at least 2^31 for a code of 0 or below), and the lanes of
// the weighted totals.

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

// s + x into s, its rounding error added to c (Knuth's two-sum): lane-wise
// on the path's vectors, or on one value (the lanes' sums added up).
template <class V>
static inline void two_sum_into(V &s, V &c, V x) {
    const V t = s + x, b = t - s;
    c = c + ((s - (t - b)) + (x - b));
    s = t;
}

// The totals' lanes: element i on lane i % kTotalLanes whatever the path's
// width, so every path runs each lane's operations in the same order
// (kTotalLanes / kLanes vectors a block).  The last block is padded with
// zeros, which change no sum (a sum from +0.0 is never -0.0, so s + 0 is s
// and its error 0) and no count.  out: the TotalLanes arrays.
void total_lanes(const double *y, const double *w, ptrdiff_t n, TotalLanes *out) {
    ran(__func__);
    constexpr int V = kTotalLanes / kLanes;
    vd s[V], c[V], sw[V], cw[V];
    vm pos[V], neg[V];
    const vd zero = vsplat(0.0);
    for (int v = 0; v < V; ++v) {
        s[v] = c[v] = sw[v] = cw[v] = zero;
        pos[v] = neg[v] = (vm)(zero > zero);
    }
    const auto block = [&](const double *yb, const double *wb) {
#pragma GCC unroll 4
        for (int v = 0; v < V; ++v) {
            if (!wb) {
                two_sum_into(s[v], c[v], vload(yb + v * kLanes));
                continue;
            }
            const vd wv = vload(wb + v * kLanes);
            two_sum_into(s[v], c[v], wv * vload(yb + v * kLanes));
            two_sum_into(sw[v], cw[v], wv);
            pos[v] = pos[v] - (vm)(wv > zero);
            neg[v] = neg[v] - (vm)(wv < zero);
        }
    };
    ptrdiff_t i = 0;
    if (!w)
        for (; i + kTotalLanes <= n; i += kTotalLanes) block(y + i, nullptr);
    else
        for (; i + kTotalLanes <= n; i += kTotalLanes) block(y + i, w + i);
    if (i < n) {
        double yb[kTotalLanes] = {}, wb[kTotalLanes] = {};
        for (ptrdiff_t j = i; j < n; ++j) {
            yb[j - i] = y[j];
            if (w) wb[j - i] = w[j];
        }
        block(yb, w ? wb : nullptr);
    }
    for (int v = 0; v < V; ++v) {
        vstore(out->s + v * kLanes, s[v]);
        vstore(out->c + v * kLanes, c[v]);
        vstore(out->sw + v * kLanes, sw[v]);
        vstore(out->cw + v * kLanes, cw[v]);
        for (int l = 0; l < kLanes; ++l) {
            out->positive[v * kLanes + l] = pos[v][l];
            out->negative[v * kLanes + l] = neg[v][l];
        }
    }
}

}  // namespace VRELKO_NS
}  // namespace vrelko

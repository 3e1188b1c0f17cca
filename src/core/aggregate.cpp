// Aggregation: sums by group code (and the codes' range), running sums
// along rows, and the diagonal sum.
#include "fp_contract_off.h"

#include "aggregate.h"

#include <cmath>

#define VRELKO_KERNEL_FILE "aggregate_kernels.h"
#include "simd_paths.h"
#undef VRELKO_KERNEL_FILE

namespace vrelko {

bool group_code_range(Isa isa, const int *g, int n, int *largest) {
    return VRELKO_DISPATCH(isa, code_range(g, n, largest));
}

void group_sums(const double *y, const int *g, int n, int m, double *out) {
    for (int k = 0; k < m; ++k) out[k] = 0.0;
    for (int i = 0; i < n; ++i)
        if (g[i] != kNaInt) out[g[i] - 1] = out[g[i] - 1] + y[i];
}

Totals weighted_totals(Isa isa, const double *y, const double *w, ptrdiff_t n) {
    TotalLanes t;
    VRELKO_DISPATCH(isa, total_lanes(y, w, n, &t));
    // The lanes in ascending order: their sums two-summed, the errors added
    // after them; then the total of the two.
    Totals out;
    double s = 0.0, c = 0.0, sw = 0.0, cw = 0.0;
    out.positive = out.negative = 0;
    for (int l = 0; l < kTotalLanes; ++l) {
        portable::two_sum_into(s, c, t.s[l]);
        c = c + t.c[l];
        portable::two_sum_into(sw, cw, t.sw[l]);
        cw = cw + t.cw[l];
        out.positive += t.positive[l];
        out.negative += t.negative[l];
    }
    // A value that is not finite makes the sums so; an overflow does too,
    // and keeps its infinite sum (as R's sum() gives), where the errors
    // would turn it to NaN.
    out.wy = std::isfinite(s) ? s + c : s;
    out.y_finite = std::isfinite(out.wy) || all_finite(y, n);
    if (!w) {
        out.wsum = (double)n;
        out.positive = n;
        out.w_finite = true;
        return out;
    }
    out.wsum = std::isfinite(sw) ? sw + cw : sw;
    out.w_finite = (std::isfinite(out.wsum) && std::isfinite(out.wy)) || all_finite(w, n);
    return out;
}

int level_counts(const int *g, int n, int k, int *counts) {
    for (int l = 0; l < k; ++l) counts[l] = 0;
    // g - 1 as unsigned is below k exactly where g is a level (NA is INT_MIN).
    int outside = 0;
    for (int i = 0; i < n; ++i) {
        const unsigned at = (unsigned)g[i] - 1u;
        if (at < (unsigned)k) ++counts[at];
        else ++outside;
    }
    return outside;
}

// Column j of the result is column j - 1 plus column j of x (column 0 is
// 0.0 + x's), each sum rounded on its own: the left-to-right sum
// x(i, 0) + ... + x(i, j) from +0.0, in n * p additions.
void row_cumsums(const double *x, int n, int p, double *out) {
    if (p <= 0) return;
    for (int i = 0; i < n; ++i) out[i] = 0.0 + x[i];
    for (int j = 1; j < p; ++j) {
        const double *prev = out + (ptrdiff_t)(j - 1) * n;
        const double *col = x + (ptrdiff_t)j * n;
        double *cur = out + (ptrdiff_t)j * n;
        for (int i = 0; i < n; ++i) cur[i] = prev[i] + col[i];
    }
}

double diagonal_sum(const double *x, int n) {
    const ptrdiff_t stride = (ptrdiff_t)n + 1;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum = sum + x[i * stride];
    return sum;
}

}  // namespace vrelko

int C_intmax(const int *x, int n) {
    int m = 0;
    for (int i = 0; i < n; ++i)
        if (x[i] != vrelko::kNaInt && x[i] > m) m = x[i];
    return m;
}

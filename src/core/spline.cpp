// de Boor's recursion for the B-spline basis, row by row.
#include "fp_contract_off.h"

#include "spline.h"

#include <cstddef>

namespace vrelko {

namespace {

// The knot interval of x: the largest m in [d, nt - d - 2] with t[m] <= x,
// by bisection (x inside the basis's range).
int knot_interval(const double *t, int nt, int d, double x) {
    int lo = d, hi = nt - d - 1;  // t[lo] <= x, and x < t[hi] or hi is the end
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        if (t[mid] <= x) lo = mid;
        else hi = mid;
    }
    return lo;
}

}  // namespace

void spline_rows(const double *t, int nt, int d, const double *x, int n, int *first, double *v) {
    const int w = d + 1;
    const double lo = t[d], hi = t[nt - d - 1];
    // left[j] = x - t[m + 1 - j], right[j] = t[m + j] - x for j <= d.
    double left[32], right[32];
    for (int i = 0; i < n; ++i) {
        double *N = v + (ptrdiff_t)i * w;
        const double xi = x[i];
        if (!(xi >= lo && xi <= hi)) {
            first[i] = -1;
            for (int a = 0; a < w; ++a) N[a] = 0.0;
            continue;
        }
        const int m = knot_interval(t, nt, d, xi);
        N[0] = 1.0;
        for (int j = 1; j <= d; ++j) {
            left[j] = xi - t[m + 1 - j];
            right[j] = t[m + j] - xi;
            double saved = 0.0;
            for (int r = 0; r < j; ++r) {
                const double temp = N[r] / (right[r + 1] + left[j - r]);
                N[r] = saved + right[r + 1] * temp;
                saved = left[j - r] * temp;
            }
            N[j] = saved;
        }
        first[i] = m - d;
    }
}

void spline_gram(const int *first, const double *v, const double *w, int n, int d, int k, double *G) {
    const int width = d + 1;
    for (ptrdiff_t e = 0; e < (ptrdiff_t)k * k; ++e) G[e] = 0.0;
    for (int i = 0; i < n; ++i) {
        if (first[i] < 0) continue;
        const double *N = v + (ptrdiff_t)i * width, wi = w ? w[i] : 1.0;
        double *g = G + first[i] + (ptrdiff_t)first[i] * k;
        for (int b = 0; b < width; ++b) {
            const double wb = wi * N[b];
            for (int a = 0; a <= b; ++a) g[a + (ptrdiff_t)b * k] = g[a + (ptrdiff_t)b * k] + N[a] * wb;
        }
    }
    for (int q = 0; q < k; ++q)
        for (int r = q + 1; r < k; ++r) G[r + (ptrdiff_t)q * k] = G[q + (ptrdiff_t)r * k];
}

}  // namespace vrelko

// The hat path in the span of the selected base-learners: the cross product
// of the stacked factors, the recursion on the coefficients, and the right
// factor of the hat matrix.  O(n K^2 + M K^2 w) work for K stacked columns
// and base-learners of width w, O(n K) memory; no n x n matrix.
#include "fp_contract_off.h"

#include "cross.h"
#include "factored.h"

#include <cstring>

#define VRELKO_KERNEL_FILE "factored_kernels.h"
#include "simd_paths.h"
#undef VRELKO_KERNEL_FILE

namespace vrelko {

namespace {

// The layout of the scratch.
struct FactorScratch {
    int cchunk, wmax;
    size_t cross, ptr, g, a, traces, cbuf, total;
};

int widest(const int *width, int nb) {
    int wmax = 0;
    for (int b = 0; b < nb; ++b)
        if (width[b] > wmax) wmax = width[b];
    return wmax;
}

FactorScratch layout(const FactorStack &f) {
    FactorScratch s;
    s.wmax = widest(f.width, f.nb);
    s.cross = 0;
    s.ptr = s.cross + cross_scratch_size(f.K, f.K);
    s.g = s.ptr + (2 * (size_t)(f.K > 0 ? f.K : 1) * sizeof(const double *) + 7) / 8;
    s.a = s.g + (size_t)f.K * f.K;
    s.traces = s.a + (size_t)f.K * f.K;
    // Chunks of rows of the final product: two K-column buffers of about
    // 128 KiB together.
    s.cchunk = 8192 / (f.K > 0 ? f.K : 1);
    s.cchunk = s.cchunk < 16 ? 16 : s.cchunk > 1024 ? 1024 : s.cchunk;
    s.cbuf = s.traces + traces_scratch_size(f.K, s.wmax, f.nb);
    s.total = s.cbuf + 2 * (size_t)s.cchunk * f.K;
    return s;
}

}  // namespace

size_t factor_scratch_size(const FactorStack &f) { return layout(f).total; }

int combine_chunk_rows(int K) {
    FactorStack f = {};
    f.K = K;
    return layout(f).cchunk;
}

size_t traces_scratch_size(int K, int wmax, int nb) {
    return (size_t)K * wmax + (size_t)K + (size_t)nb + 1;
}

bool factor_traces(Isa isa, const double *G, int K, const int *width, int nb, const int *steps,
                   int M, double *T, double *A, double *scratch, const Interrupt *irq) {
    const int wmax = widest(width, nb);
    double *a = scratch, *reached = a + (size_t)K * wmax;
    int *off = (int *)(reached + K);
    Poll poll = {irq, 0.0};
    // A column of A that no step has reached yet is zero and is left out of
    // the sums.
    for (size_t e = 0; e < (size_t)K * K; ++e) A[e] = 0.0;
    for (int i = 0; i < K; ++i) reached[i] = 0.0;
    off[0] = 0;
    for (int b = 0; b < nb; ++b) off[b + 1] = off[b] + width[b];
    double trace = 0.0;
    // Once every column is reached, the product tests none (null reached).
    int count = 0;
    for (int m = 0; m < M; ++m) {
        const int b = steps[m], o = off[b], w = width[b];
        VRELKO_DISPATCH(isa, coef_product(A, G, count == K ? nullptr : reached, K, o, w, a));
        // a = E_b - A G[, b], its trace increment and A[, b] += a in one
        // pass: the increment's one chain of adds hides the rest.
        double inc = 0.0;
        for (int c = 0; c < w; ++c) {
            double *Ac = A + (ptrdiff_t)(o + c) * K;
            const double *ac = a + (ptrdiff_t)c * K, *gc = G + (o + c);
            for (int i = 0; i < K; ++i) {
                const double v = (i == o + c ? 1.0 : 0.0) - ac[i];
                inc = inc + gc[(ptrdiff_t)i * K] * v;
                Ac[i] = Ac[i] + v;
            }
            count += reached[o + c] == 0.0;
            reached[o + c] = 1.0;
        }
        trace = trace + inc;
        T[m] = trace;
        if (vrelko::poll(poll, 2.0 * K * K * w)) return false;
    }
    return true;
}

bool factor_path(Isa isa, const FactorStack &f, const int *steps, int M, double *T,
                 double *right, double *scratch, const Interrupt *irq) {
    const int n = f.n, K = f.K;
    const FactorScratch s = layout(f);
    double *G = scratch + s.g, *A = scratch + s.a;
    const double **Lp = (const double **)(void *)(scratch + s.ptr), **Rp = Lp + K;

    // G = L^T R, each element summed over the rows in ascending order.
    for (int i = 0; i < K; ++i) {
        Lp[i] = f.Lcols ? f.Lcols[f.lc[i]] : f.L + (ptrdiff_t)f.lc[i] * n;
        Rp[i] = f.Rcols ? f.Rcols[f.rc[i]] : f.R + (ptrdiff_t)f.rc[i] * n;
    }
    if (!cross_product(isa, Lp, K, Rp, K, nullptr, n, false, G, scratch + s.cross, irq))
        return false;
    if (!factor_traces(isa, G, K, f.width, f.nb, steps, M, T, A, scratch + s.traces, irq))
        return false;
    if (!right) return true;

    // right = (stacked R) A, a chunk of rows at a time: the chunk of each
    // column of R is copied next to the others, and the chunk of the result
    // is formed beside them and then copied into right.
    Poll poll = {irq, 0.0};
    const int ld = s.cchunk;
    double *C = scratch + s.cbuf, *O = C + (ptrdiff_t)ld * K;
    for (int r0 = 0; r0 < n; r0 += ld) {
        const int rows = n - r0 < ld ? n - r0 : ld;
        for (int i = 0; i < K; ++i)
            std::memcpy(C + (ptrdiff_t)i * ld, Rp[i] + r0, sizeof(double) * rows);
        VRELKO_DISPATCH(isa, combine_rows(C, ld, rows, K, A, O));
        for (int j = 0; j < K; ++j)
            std::memcpy(right + (ptrdiff_t)j * n + r0, O + (ptrdiff_t)j * ld, sizeof(double) * rows);
        if (vrelko::poll(poll, 2.0 * rows * K * K)) return false;
    }
    return true;
}

}  // namespace vrelko

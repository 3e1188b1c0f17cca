// The hat path in the span of the selected base-learners: the cross product
// of the stacked factors, the recursion on the coefficients, and the right
// factor of the hat matrix.  O(n K^2 + M K^2 w) work for K stacked columns
// and base-learners of width w, O(n K) memory; no n x n matrix.
#include "fp_contract_off.h"

#include "kernels.h"

#include <cstring>

#define VRELKO_KERNEL_FILE "factor_simd.h"
#include "simd_paths.h"
#undef VRELKO_KERNEL_FILE

namespace vrelko {

namespace {

int round_up(int x, int to) { return (x + to - 1) / to * to; }

// The layout of the scratch.
struct FactorScratch {
    int Kp, Ki, chunk, cchunk, wmax;
    size_t gi, p, g, a, step, reached, off, cbuf, total;
};

FactorScratch layout(const FactorStack &f) {
    FactorScratch s;
    s.Kp = round_up(f.K > 0 ? f.K : 1, kGramCols);
    s.Ki = round_up(f.K > 0 ? f.K : 1, 4);
    // About 128 KiB of packed rows of R: they stay in L2 while every block
    // of G passes over them.
    s.chunk = 16384 / s.Kp > 8 ? 16384 / s.Kp : 8;
    s.wmax = 0;
    for (int b = 0; b < f.nb; ++b)
        if (f.width[b] > s.wmax) s.wmax = f.width[b];
    s.gi = 0;
    s.p = s.gi + (size_t)s.Ki * s.Kp;
    s.g = s.p + (size_t)s.chunk * s.Kp;
    s.a = s.g + (size_t)f.K * f.K;
    s.step = s.a + (size_t)f.K * f.K;
    s.reached = s.step + (size_t)f.K * s.wmax;
    s.off = s.reached + (size_t)f.K;
    // Chunks of rows of the final product: two K-column buffers of about
    // 128 KiB together.
    s.cchunk = 8192 / (f.K > 0 ? f.K : 1);
    s.cchunk = s.cchunk < 16 ? 16 : s.cchunk > 1024 ? 1024 : s.cchunk;
    s.cbuf = s.off + (size_t)f.nb + 1;
    s.total = s.cbuf + 2 * (size_t)s.cchunk * f.K;
    return s;
}

}  // namespace

size_t factor_scratch_size(const FactorStack &f) { return layout(f).total; }

bool all_finite(const double *x, ptrdiff_t n) {
    // x - x is 0 for a finite x and NaN otherwise; a NaN sticks in the sum.
    double probe = 0.0;
    for (ptrdiff_t i = 0; i < n; ++i) probe = probe + (x[i] - x[i]);
    return probe == 0.0;
}

bool factor_path(Isa isa, const FactorStack &f, const int *steps, int M, double *T,
                 double *right, double *scratch, const Interrupt *irq) {
    const int n = f.n, K = f.K;
    const FactorScratch s = layout(f);
    double *Gi = scratch + s.gi, *P = scratch + s.p, *G = scratch + s.g, *A = scratch + s.a;
    double *a = scratch + s.step, *reached = scratch + s.reached;
    int *off = (int *)(scratch + s.off);
    Poll poll = {irq, 0.0};

    // G = L^T R, each element summed over the rows in ascending order.
    for (size_t e = 0; e < (size_t)s.Ki * s.Kp; ++e) Gi[e] = 0.0;
    for (int r0 = 0; r0 < n; r0 += s.chunk) {
        const int rows = n - r0 < s.chunk ? n - r0 : s.chunk;
        // The chunk's rows of R, row-major, read column by column.
        for (int j = 0; j < s.Kp; ++j) {
            const double *col = j < K ? f.R + (ptrdiff_t)f.rc[j] * n + r0 : nullptr;
            for (int r = 0; r < rows; ++r) P[(ptrdiff_t)r * s.Kp + j] = col ? col[r] : 0.0;
        }
        VRELKO_DISPATCH(isa, gram_rows(f.L, f.lc, n, K, s.Kp, r0, rows, P, Gi));
        if (vrelko::poll(poll, 2.0 * rows * s.Ki * s.Kp)) return false;
    }
    for (int j = 0; j < K; ++j)
        for (int i = 0; i < K; ++i) G[i + (ptrdiff_t)j * K] = Gi[(ptrdiff_t)i * s.Kp + j];

    // The recursion.  A column of A that no step has reached yet is zero and
    // is left out of the sums.
    for (size_t e = 0; e < (size_t)K * K; ++e) A[e] = 0.0;
    for (int i = 0; i < K; ++i) reached[i] = 0.0;
    off[0] = 0;
    for (int b = 0; b < f.nb; ++b) off[b + 1] = off[b] + f.width[b];
    double trace = 0.0;
    for (int m = 0; m < M; ++m) {
        const int b = steps[m], o = off[b], w = f.width[b];
        VRELKO_DISPATCH(isa, coef_product(A, G, reached, K, o, w, a));
        for (int c = 0; c < w; ++c) {
            double *ac = a + (ptrdiff_t)c * K;
            for (int i = 0; i < K; ++i) ac[i] = (i == o + c ? 1.0 : 0.0) - ac[i];
        }
        double inc = 0.0;
        for (int c = 0; c < w; ++c)
            for (int i = 0; i < K; ++i)
                inc = inc + G[(o + c) + (ptrdiff_t)i * K] * a[i + (ptrdiff_t)c * K];
        trace = trace + inc;
        T[m] = trace;
        for (int c = 0; c < w; ++c) {
            double *Ac = A + (ptrdiff_t)(o + c) * K;
            const double *ac = a + (ptrdiff_t)c * K;
            for (int i = 0; i < K; ++i) Ac[i] = Ac[i] + ac[i];
            reached[o + c] = 1.0;
        }
        if (vrelko::poll(poll, 2.0 * K * K * w)) return false;
    }

    // right = (stacked R) A, a chunk of rows at a time: the chunk of each
    // column of R is copied next to the others, and the chunk of the result
    // is formed beside them and then copied into right.
    const int ld = s.cchunk;
    double *C = scratch + s.cbuf, *O = C + (ptrdiff_t)ld * K;
    for (int r0 = 0; r0 < n; r0 += ld) {
        const int rows = n - r0 < ld ? n - r0 : ld;
        for (int i = 0; i < K; ++i)
            std::memcpy(C + (ptrdiff_t)i * ld, f.R + (ptrdiff_t)f.rc[i] * n + r0, sizeof(double) * rows);
        VRELKO_DISPATCH(isa, combine_rows(C, ld, rows, K, A, O));
        for (int j = 0; j < K; ++j)
            std::memcpy(right + (ptrdiff_t)j * n + r0, O + (ptrdiff_t)j * ld, sizeof(double) * rows);
        if (vrelko::poll(poll, 2.0 * rows * K * K)) return false;
    }
    return true;
}

}  // namespace vrelko

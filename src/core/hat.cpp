// Hat-matrix tracking on arrays: the step functions of the linear path, the
// blocked path itself, and the update of the smoother path.
#include "fp_contract_off.h"

#include "hat.h"
#if VRELKO_X86
#include <immintrin.h>
#endif
#include <cstdint>

#define VRELKO_KERNEL_FILE "hat_kernels.h"
#include "simd_paths.h"
#undef VRELKO_KERNEL_FILE

void C_dvecImat(const double *V, int n, int k, const double *B, double *u) {
    if (n <= 0) return;
    const double *v = V + k * n;
    for (int j = 0; j < n; ++j) {
        const double *col = B + j * n;
        u[j] = 0.0;
        for (int c = 0; c < j; ++c) u[j] = u[j] - v[c] * col[c];
        u[j] = ((1.0 - col[j]) * v[j]) + u[j];
        for (int c = j + 1; c < n; ++c) u[j] = u[j] - v[c] * col[c];
    }
}

void C_updateB(double *B, int n, const double *X, int k, const double *u) {
    if (n <= 0) return;
    const double *x = X + k * n;
    for (int i = 0; i < n; ++i) {
        double *col = B + i * n;
        for (int j = 0; j < n; ++j) col[j] = (x[j] * u[i]) + col[j];
    }
}

namespace vrelko {

void gav_update(Isa isa, const double *S, const double *P, double *B, int nn) {
    VRELKO_DISPATCH(isa, gav_update(S, P, B, nn));
}

bool glv_path(Isa isa, const double *X, const double *V, const int *sel, int M, int n,
              double *B, double *T, double *work, const Interrupt *irq) {
    for (int m = 0; m < M; ++m) T[m] = 0.0;
    // Rows of the block start on cache lines, so vector loads never split one.
    work = (double *)(((uintptr_t)work + 63) & ~(uintptr_t)63);
    // Steps are taken in chunks of about 2^22 element updates per block, with
    // an interrupt poll after each chunk.
    const int chunk = n >= (1 << 17) ? 1 : (1 << 17) / (n > 0 ? n : 1);
    // With B_0 = 0 and a finite first projection v, every term v_c * 0 of the
    // first step's sums is a zero (v_c - v_c is NaN for an infinite v_c).
    // With n = 0 there is no block, and sel need not hold valid columns.
    bool fresh = M > 0 && n > 0;
    if (fresh) {
        const double *v = V + (sel[0] - 1) * n;
        double probe = 0.0;
        for (int c = 0; c < n; ++c) probe = probe + (v[c] - v[c]);
        fresh = probe == 0.0;
    }
    Poll poll = {irq, 0.0};
    for (int c0 = 0, nb = 0; c0 < n; c0 += nb) {
        for (int m0 = 0;;) {
            const int m1 = M - m0 > chunk ? m0 + chunk : M;
            nb = VRELKO_DISPATCH(isa, glv_block(X, V, sel, M, n, c0, m0, m1, fresh, B, T, work));
            if (vrelko::poll(poll, 4.0 * nb * n * (m1 - m0 + 1.0))) return false;
            if ((m0 = m1) == M) break;
        }
    }
    return true;
}

}  // namespace vrelko

// Cox proportional-hazards support on arrays: risk-set sums and the negative
// gradient of the partial likelihood (Breslow ties).  Observation k is in the
// risk set of j unless t[j] > t[k], so ties and NaN times belong.
#include "fp_contract_off.h"

#include "kernels.h"
#include <algorithm>
#include <cmath>

#define VRELKO_KERNEL_FILE "cox_simd.h"
#include "simd_paths.h"
#undef VRELKO_KERNEL_FILE

namespace vrelko {

static int risk_block(Isa isa, const double *t, const double *val, int n, int j0, double *out) {
    switch (isa) {
#if VRELKO_X86
        case kAvx512: return avx512::risk_block(t, val, n, j0, out);
        case kAvx2: return avx2::risk_block(t, val, n, j0, out);
#endif
        default: return portable::risk_block(t, val, n, j0, out);
    }
}

static int grad_block(Isa isa, const int *order, int n, int from, const double *t,
                      const double *e, const double *ev, int ne, double *list, double *A) {
    switch (isa) {
#if VRELKO_X86
        case kAvx512: return avx512::grad_block(order, n, from, t, e, ev, ne, list, A);
        case kAvx2: return avx2::grad_block(order, n, from, t, e, ev, ne, list, A);
#endif
        default: return portable::grad_block(order, n, from, t, e, ev, ne, list, A);
    }
}

bool risk_sums(Isa isa, const double *t, const double *val, int n, double *out,
               const Interrupt *irq) {
    Poll poll = {irq, 0.0};
    for (int j0 = 0; j0 < n;) {
        const int nb = risk_block(isa, t, val, n, j0, out);
        j0 += nb;
        if (vrelko::poll(poll, (double)nb * n)) return false;
    }
    return true;
}

// Scratch layout: w*e, risk-set sums (then divisors), gradient sums, the
// events as (time, weight, divisor) triples, one block's event list, and the
// outputs' order by time (ints).
size_t cox_scratch_size(int n, int ne) {
    return 3 * (size_t)n + 6 * (size_t)ne + 3 + (size_t)n / 2 + 1;
}

bool cox_gradient(Isa isa, int n, int ne, const double *t, const int *event,
                  const double *e, const double *w, double *scratch, double *out,
                  const Interrupt *irq) {
    double *we = scratch, *S = we + n, *A = S + n, *evs = A + n;
    double *list = evs + 3 * (size_t)ne;
    int *order = (int *)(list + 3 * (size_t)ne + 3);

    for (int k = 0; k < n; ++k) we[k] = w[k] * e[k];
    if (!risk_sums(isa, t, we, n, S, irq)) return false;
    for (int l = 0, i = 0; l < n; ++l) {
        if (!(event[l] & 1)) continue;
        evs[3 * i] = t[l];
        evs[3 * i + 1] = w[l];
        evs[3 * i + 2] = S[l] == 0.0 ? 1.0 : S[l];
        ++i;
    }
    for (int k = 0; k < n; ++k) order[k] = k;
    std::sort(order, order + n, [t](int a, int b) {
        if (std::isnan(t[a])) return false;
        return std::isnan(t[b]) || t[a] < t[b];
    });
    Poll poll = {irq, 0.0};
    for (int from = 0; from < n;) {
        const int nb = grad_block(isa, order, n, from, t, e, evs, ne, list, A);
        from += nb;
        if (vrelko::poll(poll, 4.0 * nb * ne + ne)) return false;
    }
    for (int k = 0; k < n; ++k) out[k] = (double)event[k] - A[k];
    return true;
}

}  // namespace vrelko

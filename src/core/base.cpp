// The core's shared base: the choice of instruction path and the
// finiteness test.
#include "fp_contract_off.h"

#include "paths.h"

namespace vrelko {

#ifdef VRELKO_TRACE_PATHS
unsigned long path_runs[3];
#endif

Isa best_isa() {
#if VRELKO_X86
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return kAvx512;
    if (__builtin_cpu_supports("avx2")) return kAvx2;
#endif
    return kPortable;
}

bool isa_supported(Isa isa) { return isa <= best_isa(); }

bool all_finite(const double *x, ptrdiff_t n) {
    // x - x is 0 for a finite x and NaN otherwise; a NaN sticks in the sum.
    double probe = 0.0;
    for (ptrdiff_t i = 0; i < n; ++i) probe = probe + (x[i] - x[i]);
    return probe == 0.0;
}

}  // namespace vrelko

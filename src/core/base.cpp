// The core's shared base: the choice of instruction path and the
// finiteness test.
#include "fp_contract_off.h"

#include "paths.h"

namespace vrelko {

#ifdef VRELKO_TRACE_PATHS
unsigned long path_runs[3];
TraceEntry path_trace[kTraceEntries];

static TraceEntry *trace_entry(const char *name) {
    for (TraceEntry &t : path_trace) {
        if (!t.name) {
            t.name = name;
            return &t;
        }
        if (__builtin_strcmp(t.name, name) == 0) return &t;
    }
    return &path_trace[kTraceEntries - 1];  // full: the last entry takes the rest
}

void trace_kernel(Isa isa, const char *kernel) {
    ++path_runs[isa];
    ++trace_entry(kernel)->calls[isa];
}

void trace_site(Isa isa, const char *site, long value) {
    TraceEntry *t = trace_entry(site);
    if (t->calls[isa]++ == 0 || value > t->largest[isa]) t->largest[isa] = value;
}

const TraceEntry *traced(const char *name) {
    for (const TraceEntry &t : path_trace)
        if (t.name && __builtin_strcmp(t.name, name) == 0) return &t;
    return nullptr;
}

void trace_clear() {
    for (unsigned long &r : path_runs) r = 0;
    for (TraceEntry &t : path_trace) t = TraceEntry();
}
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
    // x - x is 0 for a finite x and NaN otherwise; a NaN sticks in a sum.
    // Eight independent sums (the answer does not depend on their order),
    // so the pass runs at the speed of reading x, not of one add's latency.
    double p[8] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    ptrdiff_t i = 0;
    for (; i + 8 <= n; i += 8)
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k) p[k] = p[k] + (x[i + k] - x[i + k]);
    double probe = ((p[0] + p[1]) + (p[2] + p[3])) + ((p[4] + p[5]) + (p[6] + p[7]));
    for (; i < n; ++i) probe = probe + (x[i] - x[i]);
    return probe == 0.0;
}

}  // namespace vrelko

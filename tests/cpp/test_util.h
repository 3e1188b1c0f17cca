// Helpers of the C++ tests.
#ifndef VRELKO_TEST_UTIL_H
#define VRELKO_TEST_UTIL_H

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "core_all.h"
#include "cpu_paths.h"

// Same double bit for bit.  Where two different NaNs meet, the compiler's
// choice of operand order decides which one the CPU passes on, so with
// payloads = false two NaNs count as the same; inputs whose only NaN is R's
// NA are compared with payloads.
inline bool same_bits(double a, double b, bool payloads = false) {
    if (!payloads && std::isnan(a) && std::isnan(b)) return true;
    return std::memcmp(&a, &b, sizeof a) == 0;
}

inline ::testing::AssertionResult same_array(const std::vector<double> &a,
                                             const std::vector<double> &b, bool payloads = false) {
    if (a.size() != b.size()) return ::testing::AssertionFailure() << "sizes differ";
    for (size_t i = 0; i < a.size(); ++i)
        if (!same_bits(a[i], b[i], payloads))
            return ::testing::AssertionFailure()
                   << "element " << i << ": " << a[i] << " vs " << b[i];
    return ::testing::AssertionSuccess();
}



inline const char *path_name(vrelko::Isa isa) {
    return isa == vrelko::kAvx512 ? "avx512" : isa == vrelko::kAvx2 ? "avx2" : "portable";
}

// Kernels of the path isa ran since trace_clear(), and no other path's (the
// test build's counts, paths.h); a failure names each kernel and its calls
// by path.
inline ::testing::AssertionResult ran_only(vrelko::Isa isa) {
    bool ok = vrelko::path_runs[isa] != 0;
    for (vrelko::Isa other : {vrelko::kPortable, vrelko::kAvx2, vrelko::kAvx512})
        ok = ok && (other == isa || vrelko::path_runs[other] == 0);
    if (ok) return ::testing::AssertionSuccess();
    ::testing::AssertionResult out = ::testing::AssertionFailure();
    out << "asked for " << path_name(isa) << ";";
    for (const vrelko::TraceEntry &t : vrelko::path_trace)
        if (t.name && t.calls[0] + t.calls[1] + t.calls[2] > 0)
            out << " " << t.name << ": portable " << t.calls[0] << ", avx2 " << t.calls[1]
                << ", avx512 " << t.calls[2] << ";";
    return out;
}

// Calls of a kernel or call site on the path isa since trace_clear().
inline unsigned long trace_calls(const char *name, vrelko::Isa isa) {
    const vrelko::TraceEntry *t = vrelko::traced(name);
    return t ? t->calls[isa] : 0;
}

#endif

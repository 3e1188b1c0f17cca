// Helpers of the C++ tests.
#ifndef VRELKO_TEST_UTIL_H
#define VRELKO_TEST_UTIL_H

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "kernels.h"
#include "cpu_paths.h"

// Same double bit for bit; two NaNs count as the same, since x86 may pick
// either operand's payload where two NaNs meet.
inline bool same_bits(double a, double b) {
    if (std::isnan(a) && std::isnan(b)) return true;
    return std::memcmp(&a, &b, sizeof a) == 0;
}

inline ::testing::AssertionResult same_array(const std::vector<double> &a,
                                             const std::vector<double> &b) {
    if (a.size() != b.size()) return ::testing::AssertionFailure() << "sizes differ";
    for (size_t i = 0; i < a.size(); ++i)
        if (!same_bits(a[i], b[i]))
            return ::testing::AssertionFailure()
                   << "element " << i << ": " << a[i] << " vs " << b[i];
    return ::testing::AssertionSuccess();
}



inline const char *path_name(vrelko::Isa isa) {
    return isa == vrelko::kAvx512 ? "avx512" : isa == vrelko::kAvx2 ? "avx2" : "portable";
}

#endif

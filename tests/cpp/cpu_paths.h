// The kernel paths this CPU can run, narrowest first, asked of the CPU itself
// rather than of the code under test, so a dispatcher that never picks a path
// cannot hide that path from the tests or the fingerprint.
#ifndef VRELKO_CPU_PATHS_H
#define VRELKO_CPU_PATHS_H

#include <vector>

#include "core.h"

inline std::vector<vrelko::Isa> supported_paths() {
    std::vector<vrelko::Isa> out = {vrelko::kPortable};
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) out.push_back(vrelko::kAvx2);
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f"))
        out.push_back(vrelko::kAvx512);
#endif
    return out;
}

#endif

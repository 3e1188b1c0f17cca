// The kernel paths this CPU can run, narrowest first, asked of the CPU
// rather than of the code under test: on Linux the kernel's own list of CPU
// features (/proc/cpuinfo), elsewhere the compiler's CPU check.  So a
// dispatcher that never picks a path cannot hide that path from the tests or
// the fingerprint, and its own CPU check is compared with another source.
#ifndef VRELKO_CPU_PATHS_H
#define VRELKO_CPU_PATHS_H

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core_all.h"

// The feature words of the first "flags" line of /proc/cpuinfo, or an empty
// list where there is none.
inline std::vector<std::string> linux_cpu_flags() {
    std::vector<std::string> words;
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 5, "flags") != 0) continue;
        std::istringstream rest(line.substr(line.find(':') + 1));
        for (std::string w; rest >> w;) words.push_back(w);
        break;
    }
    return words;
}

inline std::vector<vrelko::Isa> supported_paths() {
    std::vector<vrelko::Isa> out = {vrelko::kPortable};
#if defined(__x86_64__)
    bool avx2 = false, avx512 = false;
    const std::vector<std::string> flags = linux_cpu_flags();
    if (!flags.empty()) {
        for (const std::string &f : flags) {
            avx2 = avx2 || f == "avx2";
            avx512 = avx512 || f == "avx512f";
        }
    } else {
        __builtin_cpu_init();
        avx2 = __builtin_cpu_supports("avx2");
        avx512 = __builtin_cpu_supports("avx512f");
    }
    if (avx2) out.push_back(vrelko::kAvx2);
    if (avx2 && avx512) out.push_back(vrelko::kAvx512);
#endif
    return out;
}

#endif

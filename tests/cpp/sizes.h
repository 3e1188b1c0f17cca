// Sizes of the tests and the fingerprint, from the kernels' own widths: for
// every width w that some path's kernel uses, w - 1, w, w + 1 (a partial, a
// full and a full plus a partial block) and 2w - 1, 2w, 2w + 1, so a new
// width is covered without editing the tests.  Every path runs every size:
// the widths of the paths this CPU lacks are sizes for the others too.
#ifndef VRELKO_SIZES_H
#define VRELKO_SIZES_H

#include <set>
#include <vector>

#include "kernels.h"

// width(path_widths(bytes)) for every path, plus the extra sizes given.
template <class Width>
std::vector<int> sizes_around(Width width, std::vector<int> extra = {1}) {
    std::set<int> s(extra.begin(), extra.end());
    for (int bytes : vrelko::kPathBytes) {
        const int w = width(vrelko::path_widths(bytes));
        for (int d : {w - 1, w, w + 1, 2 * w - 1, 2 * w, 2 * w + 1})
            if (d >= 1) s.insert(d);
    }
    return std::vector<int>(s.begin(), s.end());
}

// Sizes around a width that does not depend on the path.
inline std::vector<int> sizes_around_width(int w, std::vector<int> extra = {1}) {
    return sizes_around([w](const vrelko::PathWidths &) { return w; }, extra);
}

// Stacked columns of the factored path: every K from 1 to eight register
// tiles of the widest path and two more, so a fault that starts at any K
// within that range is met.
inline int factored_max_k() {
    int t = 0;
    for (int bytes : vrelko::kPathBytes)
        if (vrelko::path_widths(bytes).tile_rows > t) t = vrelko::path_widths(bytes).tile_rows;
    return 8 * t + 2;
}

#endif

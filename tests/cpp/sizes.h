// Sizes of the tests and the fingerprint, from the kernels' own widths: for
// every width w that some path's kernel uses, w - 1, w, w + 1 (a partial, a
// full and a full plus a partial block) and 2w - 1, 2w, 2w + 1, so a new
// width is covered without editing the tests.  Every path runs every size:
// the widths of the paths this CPU lacks are sizes for the others too.
#ifndef VRELKO_SIZES_H
#define VRELKO_SIZES_H

#include <set>
#include <vector>

#include "core_all.h"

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

// The register blocks of the cross product's columns of A on every path:
// one short, one, one over, two and one over, and a wide stack.
inline std::vector<int> cross_rows_sizes() {
    std::set<int> s = {1, 35};
    for (int bytes : vrelko::kPathBytes) {
        const int r = vrelko::path_widths(bytes).cross_rows;
        for (int d : {r - 1, r, r + 1, 2 * r + 1}) s.insert(d);
    }
    return std::vector<int>(s.begin(), s.end());
}

// Sizes around a width that does not depend on the path.
inline std::vector<int> sizes_around_width(int w, std::vector<int> extra = {1}) {
    return sizes_around([w](const vrelko::PathWidths &) { return w; }, extra);
}

// Stacked columns of the factored recursion: every K up to two register
// tiles of the widest path and one more, then the sizes around every
// multiple of each path's tile up to eight tiles of the widest path and two
// more (130 here), so a fault that starts at any K up to there is met.
inline std::vector<int> factored_ks() {
    int widest = 0;
    for (int bytes : vrelko::kPathBytes)
        if (vrelko::path_widths(bytes).tile_rows > widest) widest = vrelko::path_widths(bytes).tile_rows;
    const int top = 8 * widest + 2;
    std::set<int> s;
    for (int k = 1; k <= 2 * widest + 1; ++k) s.insert(k);
    for (int bytes : vrelko::kPathBytes) {
        const int t = vrelko::path_widths(bytes).tile_rows;
        for (int k = t; k < top; k += t)
            for (int d : {k - 1, k, k + 1}) s.insert(d);
    }
    s.insert(top);
    return std::vector<int>(s.begin(), s.end());
}

#endif

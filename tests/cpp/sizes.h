// Sizes of the tests and the fingerprint, from the kernels' own constants
// (sweep below), so a new width or threshold is covered without editing the
// tests.  Every path runs every size: the widths of the paths this CPU lacks
// are sizes for the others too.
#ifndef VRELKO_SIZES_H
#define VRELKO_SIZES_H

#include <set>
#include <vector>

#include "core_all.h"

// The sizes that sweep a kernel's constants (its block widths and the
// thresholds where its code changes course, as the code defines them): 1,
// and for every constant c, c, 2c and 3c each -1, 0 and +1: every boundary,
// a full block past it and two full blocks past it, the largest constant's
// included.  So a new or larger constant is swept without a test edit.
inline std::vector<int> sweep(const std::vector<int> &constants, const std::vector<int> &extra = {1}) {
    std::set<int> s(extra.begin(), extra.end());
    for (int c : constants)
        for (int m = 1; m <= 3; ++m)
            for (int d : {m * c - 1, m * c, m * c + 1})
                if (d >= 1) s.insert(d);
    return std::vector<int>(s.begin(), s.end());
}

// width(path_widths(bytes)) on every path, the paths this CPU lacks
// included (their widths are sizes for the others too).
template <class Width>
std::vector<int> path_constants(Width width) {
    std::vector<int> out;
    for (int bytes : vrelko::kPathBytes) out.push_back(width(vrelko::path_widths(bytes)));
    return out;
}

// The sweep of one width of every path, plus the extra sizes given.
template <class Width>
std::vector<int> sizes_around(Width width, std::vector<int> extra = {1}) {
    return sweep(path_constants(width), extra);
}

// The cross product's columns of A (its register block's rows) and of B
// (its columns): each path's block (and for B the lazy mode's batch) and the
// padding threshold of the packed rows, for the plain and the symmetric form.
inline std::vector<int> cross_a_sizes() {
    std::vector<int> c = path_constants([](const vrelko::PathWidths &w) { return w.cross_rows; });
    c.push_back(vrelko::kCrossAlias);
    return sweep(c);
}
inline std::vector<int> cross_b_sizes() {
    std::vector<int> c = path_constants([](const vrelko::PathWidths &w) { return w.cross_cols; });
    for (int b : path_constants([](const vrelko::PathWidths &w) { return w.lazy_cols; })) c.push_back(b);
    c.push_back(vrelko::kCrossAlias);
    return sweep(c);
}

// The register blocks of the cross product's columns of A on every path
// and a wide stack, without the padding threshold (for the callers whose
// other dimension is swept).
inline std::vector<int> cross_rows_sizes() {
    return sizes_around([](const vrelko::PathWidths &w) { return w.cross_rows; }, {1, 35});
}

// Sizes of the risk sets' strata and of the exponentials they take: the
// vector lanes and the bucket of the build's counting sort.
inline std::vector<int> strata_sizes(std::vector<int> extra = {1, 2}) {
    std::vector<int> c = path_constants([](const vrelko::PathWidths &w) { return w.lanes; });
    c.push_back(1 << vrelko::kBucketShift);
    return sweep(c, extra);
}

// Sizes around a width that does not depend on the path.
inline std::vector<int> sizes_around_width(int w, std::vector<int> extra = {1}) {
    return sizes_around([w](const vrelko::PathWidths &) { return w; }, extra);
}

// Stacked columns of the factored recursion: every K up to two register
// tiles of the widest path and one more, then -1, 0, +1 around every
// multiple of each path's tile up to three times the largest constant of
// the path (its tiles, its four columns per step and the cross product's
// padding threshold, whose products form the stacked columns).
inline std::vector<int> factored_ks() {
    std::vector<int> c = path_constants([](const vrelko::PathWidths &w) { return w.tile_rows; });
    c.push_back(vrelko::kTileCols);
    c.push_back(vrelko::kCrossAlias);
    int widest = 0, top = 0;
    for (int x : c) top = x > top ? x : top;
    for (int bytes : vrelko::kPathBytes)
        if (vrelko::path_widths(bytes).tile_rows > widest) widest = vrelko::path_widths(bytes).tile_rows;
    top = 3 * top + 1;
    std::set<int> s;
    for (int k = 1; k <= 2 * widest + 1; ++k) s.insert(k);
    for (int bytes : vrelko::kPathBytes) {
        const int t = vrelko::path_widths(bytes).tile_rows;
        for (int k = t; k < top; k += t)
            for (int d : {k - 1, k, k + 1}) s.insert(d);
    }
    for (int d : sweep(c)) s.insert(d);
    return std::vector<int>(s.begin(), s.end());
}

#endif

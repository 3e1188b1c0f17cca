// Memory for boost_l2 in the tests: zeroed blocks, kept until the end of a
// run.
#ifndef VRELKO_BLOCKS_H
#define VRELKO_BLOCKS_H

#include <vector>

#include "core_all.h"

struct Blocks {
    std::vector<std::vector<double>> held;
    static double *take(void *ctx, size_t count) {
        Blocks *b = (Blocks *)ctx;
        b->held.emplace_back(count, 0.0);
        return b->held.back().data();
    }
    vrelko::BoostMemory memory() { return {take, this}; }
};

#endif

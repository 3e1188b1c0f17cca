// Times in sorted order, shared by the exact Cox method and the risk sets
// built once.
#ifndef VRELKO_TIME_ORDER_H
#define VRELKO_TIME_ORDER_H

#include "base.h"

namespace vrelko {

// Sorting times: a key that orders doubles as the ordered comparison does
// (-0.0 with +0.0, every NaN as one value after +Inf), and a stable LSD
// radix sort of (key, idx) pairs; true when the result is in key2, idx2.
uint64_t time_key(double x);
bool radix_sort(uint64_t *key, int *idx, uint64_t *key2, int *idx2, int n);

}  // namespace vrelko

#endif

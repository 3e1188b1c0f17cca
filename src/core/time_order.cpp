// Times in sorted order: the key and the radix sort that the exact Cox
// method and the risk sets built once share.
#include "fp_contract_off.h"

#include "time_order.h"
#include <cstring>
#include <utility>

namespace vrelko {

// A key that orders times as doubles do, with -0.0 and +0.0 equal and every
// NaN as one value after +Inf.
uint64_t time_key(double x) {
    if (x != x) return UINT64_MAX;
    if (x == 0.0) return (uint64_t)1 << 63;
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return (b >> 63) ? ~b : b | (uint64_t)1 << 63;
}

// Stable LSD radix sort of (key, idx) by key, a byte per pass; passes where
// every key has the same byte are skipped.  Returns which of the two pairs of
// buffers holds the result (false: key, idx; true: key2, idx2).
bool radix_sort(uint64_t *key, int *idx, uint64_t *key2, int *idx2, int n) {
    size_t count[8][256];
    std::memset(count, 0, sizeof count);
    for (int i = 0; i < n; ++i)
        for (int d = 0; d < 8; ++d) ++count[d][(key[i] >> (8 * d)) & 0xFF];
    bool swapped = false;
    for (int d = 0; d < 8 && n > 0; ++d) {
        if (count[d][(key[0] >> (8 * d)) & 0xFF] == (size_t)n) continue;
        size_t pos[256], sum = 0;
        for (int b = 0; b < 256; ++b) {
            pos[b] = sum;
            sum += count[d][b];
        }
        for (int i = 0; i < n; ++i) {
            const size_t at = pos[(key[i] >> (8 * d)) & 0xFF]++;
            key2[at] = key[i];
            idx2[at] = idx[i];
        }
        std::swap(key, key2);
        std::swap(idx, idx2);
        swapped = !swapped;
    }
    return swapped;
}

}  // namespace vrelko

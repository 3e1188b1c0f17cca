// Cox proportional-hazards support on arrays: risk-set sums and the negative
// gradient of the partial likelihood (Breslow ties).  Observation k is in the
// risk set of j unless t[j] > t[k], so ties and NaN times belong.
//
// Observations with equal times (NaN as one class, -0.0 with +0.0) have the
// same risk set, whose terms come in the same ascending order, so each sum is
// formed once per distinct time.  The terms of every sum still come in
// ascending index; a term is only left out where it is not in the risk set
// (it would add +0.0), so every result has the bits of the plain loops.
#include "fp_contract_off.h"

#include "cox_exact.h"
#include "time_order.h"
#if VRELKO_X86
#include <immintrin.h>
#endif
#include <algorithm>
#include <cstdint>
#include <cstring>

#define VRELKO_KERNEL_FILE "cox_exact_kernels.h"
#include "simd_paths.h"
#undef VRELKO_KERNEL_FILE

namespace vrelko {

namespace {

// Hands out consecutive pieces of a scratch array of doubles; integer arrays
// take whole doubles.
struct Arena {
    double *p;
    double *take(size_t count) {
        double *r = p;
        p += count;
        return r;
    }
    int *take_ints(size_t count) { return (int *)take((count + 1) / 2); }
    uint64_t *take_keys(size_t count) { return (uint64_t *)take(count); }
};

// Doubles that time_classes takes from an arena for n observations.
size_t classes_size(int n) { return 3 * (size_t)n + 3 * (((size_t)n + 1) / 2); }

// Distinct times: ut[0 .. D-1] ascending (the classes of finite and infinite
// times), cls[k] the class of observation k (D for a NaN time, when nan),
// order the observations by time, NaN last, ties by index.
struct Classes {
    int D;
    bool nan;
    const int *order;
    int *cls;
    double *ut;
};

void time_classes(const double *t, int n, Arena &arena, Classes &c) {
    uint64_t *key = arena.take_keys(n), *key2 = arena.take_keys(n);
    int *idx = arena.take_ints(n), *idx2 = arena.take_ints(n);
    c.cls = arena.take_ints(n);
    c.ut = arena.take(n);
    for (int k = 0; k < n; ++k) {
        key[k] = time_key(t[k]);
        idx[k] = k;
    }
    const bool second = radix_sort(key, idx, key2, idx2, n);
    const uint64_t *k1 = second ? key2 : key;
    const int *i1 = second ? idx2 : idx;
    c.order = i1;
    c.D = 0;
    c.nan = false;
    for (int p = 0; p < n; ++p) {
        const int k = i1[p];
        if (k1[p] == UINT64_MAX) {  // NaN times come last: D is final
            c.nan = true;
            c.cls[k] = c.D;
            continue;
        }
        if (p == 0 || k1[p] != k1[p - 1]) c.ut[c.D++] = t[k];
        c.cls[k] = c.D - 1;
    }
}

// sums[c] = risk-set sum of val at each query time q[c] (ascending, none
// NaN), over all n observations.  The terms that no later query can reach
// (times below the block's smallest) leave the list block by block.
bool risk_at(Isa isa, const double *q, int nq, const double *t, const double *val, int n,
             double *list, double *sums, Poll &poll) {
    int nl = n;
    for (int k = 0; k < n; ++k) {
        list[2 * k] = t[k];
        list[2 * k + 1] = val[k];
    }
    for (int c0 = 0; c0 < nq;) {
        const double lo = q[c0];
        int kept = 0;
        for (int i = 0; i < nl; ++i) {
            list[2 * kept] = list[2 * i];
            list[2 * kept + 1] = list[2 * i + 1];
            kept += !(lo > list[2 * i]);
        }
        nl = kept;
        const int nb = VRELKO_DISPATCH(isa, risk_block(q + c0, nq - c0, list, nl, sums + c0));
        c0 += nb;
        if (vrelko::poll(poll, (double)nb * nl + nl)) return false;
    }
    return true;
}

// The sum of every value from +0.0 in ascending index: the risk-set sum of
// an observation with a NaN time.
double total(const double *val, int n) {
    double s = 0.0;
    for (int k = 0; k < n; ++k) s = s + val[k];
    return s;
}

}  // namespace

size_t risk_scratch_size(int n) { return classes_size(n) + 3 * (size_t)n + 1; }

bool risk_sums(Isa isa, const double *t, const double *val, int n, double *out,
               double *scratch, const Interrupt *irq) {
    Arena arena = {scratch};
    Classes c;
    time_classes(t, n, arena, c);
    double *sums = arena.take((size_t)c.D + 1), *list = arena.take(2 * (size_t)n);
    Poll poll = {irq, 0.0};
    if (!risk_at(isa, c.ut, c.D, t, val, n, list, sums, poll)) return false;
    if (c.nan) sums[c.D] = total(val, n);
    for (int j = 0; j < n; ++j) out[j] = sums[c.cls[j]];
    return true;
}

// Largest number of distinct (time, weight) groups of events whose
// quotients are shared through a table.
constexpr int kMaxGroups = 32768;

size_t cox_scratch_size(int n, int ne) {
    const size_t N = (size_t)n, E = (size_t)ne, half = (N + 1) / 2, ehalf = (E + 1) / 2;
    const size_t table = (size_t)std::min(ne / 2, kMaxGroups) * kMaxGradBlock;
    return N + classes_size(n)       // w * e; time classes
           + (N + 1) + 4 * N + half  // divisors; query times, sums, list, classes
           + 4 * ehalf + 5 * E       // events, groups, event list
           + N + table;              // gradient sums; quotient table
}

bool cox_gradient(Isa isa, int n, int ne, const double *t, const int *event,
                  const double *e, const double *w, double *scratch, double *out,
                  const Interrupt *irq) {
    Arena arena = {scratch};
    double *we = arena.take(n);
    for (int k = 0; k < n; ++k) we[k] = w[k] * e[k];
    Classes c;
    time_classes(t, n, arena, c);
    Poll poll = {irq, 0.0};

    // Risk-set sums only at the distinct times of events.  The divisor of an
    // event is its class's sum, 1.0 where that is 0.
    double *Dc = arena.take((size_t)c.D + 1);
    double *qt = arena.take(n), *qs = arena.take(n), *rlist = arena.take(2 * (size_t)n);
    int *qcls = arena.take_ints(n);
    for (int cl = 0; cl < c.D; ++cl) Dc[cl] = 0.0;
    for (int l = 0; l < n; ++l)
        if ((event[l] & 1) && c.cls[l] < c.D) Dc[c.cls[l]] = 1.0;  // marks the event classes
    int nq = 0;
    for (int cl = 0; cl < c.D; ++cl)
        if (Dc[cl] != 0.0) {
            qcls[nq] = cl;
            qt[nq++] = c.ut[cl];
        }
    if (!risk_at(isa, qt, nq, t, we, n, rlist, qs, poll)) return false;
    for (int i = 0; i < nq; ++i) Dc[qcls[i]] = qs[i] == 0.0 ? 1.0 : qs[i];
    if (c.nan) {
        const double s = total(we, n);
        Dc[c.D] = s == 0.0 ? 1.0 : s;
    }

    // Events in ascending index, grouped by equal (time class, weight bits):
    // such events give every output the same quotient (w * e[k]) / D.
    int *ev = arena.take_ints(ne), *byg = arena.take_ints(ne), *gid = arena.take_ints(ne);
    int *gcls = arena.take_ints(ne);
    double *groups = arena.take(2 * (size_t)ne), *elist = arena.take(3 * (size_t)ne);
    double *A = arena.take(n), *table = arena.p;
    for (int l = 0, i = 0; l < n; ++l)
        if (event[l] & 1) ev[i++] = l;
    auto wbits = [w](int l) {
        uint64_t b;
        std::memcpy(&b, &w[l], sizeof b);
        return b;
    };
    auto same = [&](int a, int b) { return c.cls[a] == c.cls[b] && wbits(a) == wbits(b); };
    for (int i = 0; i < ne; ++i) byg[i] = i;  // positions in ev
    std::sort(byg, byg + ne, [&](int a, int b) {
        const int la = ev[a], lb = ev[b];
        return c.cls[la] != c.cls[lb] ? c.cls[la] < c.cls[lb] : wbits(la) < wbits(lb);
    });
    int G = 0;
    for (int i = 0; i < ne; ++i) {
        const int l = ev[byg[i]];
        if (i == 0 || !same(l, ev[byg[i - 1]])) {
            groups[2 * G] = w[l];
            groups[2 * G + 1] = Dc[c.cls[l]];
            gcls[G++] = c.cls[l];
        }
        gid[byg[i]] = G - 1;
    }
    const bool share = 2 * G <= ne && G <= kMaxGroups;
    const int stride = share ? 2 : 3;
    for (int i = 0; i < ne; ++i) {
        const int l = ev[i];
        elist[stride * i] = t[l];
        if (share) {
            elist[2 * i + 1] = gid[i];
        } else {
            elist[3 * i + 1] = w[l];
            elist[3 * i + 2] = Dc[c.cls[l]];
        }
    }

    // Blocks of outputs from the latest times down: each keeps the events of
    // the block before that are not later than its own latest time, and (when
    // shared) the quotients of the groups those events can belong to.
    const int lanes = VRELKO_DISPATCH(isa, grad_lanes());
    int nl = ne, gnan = G, gb;
    while (gnan > 0 && gcls[gnan - 1] == c.D) --gnan;  // groups with NaN times
    gb = gnan;
    for (int end = n; end > 0;) {
        const int from = end - lanes > 0 ? end - lanes : 0, nb = end - from;
        const int *outs = c.order + from;
        const double bound = t[c.order[end - 1]];
        int kept = 0;
        for (int i = 0; i < nl; ++i) {
            for (int s = 0; s < stride; ++s) elist[stride * kept + s] = elist[stride * i + s];
            kept += !(elist[stride * i] > bound);
        }
        nl = kept;
        if (share) {
            while (gb > 0 && c.ut[gcls[gb - 1]] > bound) --gb;
            VRELKO_DISPATCH(isa, grad_quotients(outs, nb, e, groups, 0, gb, table));
            VRELKO_DISPATCH(isa, grad_quotients(outs, nb, e, groups, gnan, G, table));
            VRELKO_DISPATCH(isa, grad_shared(outs, nb, t, elist, nl, table, A));
        } else {
            VRELKO_DISPATCH(isa, grad_direct(outs, nb, t, e, elist, nl, A));
        }
        end = from;
        if (vrelko::poll(poll, 4.0 * nb * nl + nl)) return false;
    }
    for (int k = 0; k < n; ++k) out[k] = (double)event[k] - A[k];
    return true;
}

}  // namespace vrelko

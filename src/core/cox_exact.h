// Cox support in the exports' order: risk-set sums and the negative gradient
// of the partial likelihood (Breslow ties) at every observation, with the
// exact method's sums in ascending index, and their kernels
// (cox_exact_kernels.h).
#ifndef VRELKO_COX_EXACT_H
#define VRELKO_COX_EXACT_H

#include "paths.h"

namespace vrelko {

// Widest lane blocks of the risk-set and gradient kernels on any path.
constexpr int kMaxRiskBlock = path_widths(64).risk_block;
constexpr int kMaxGradBlock = path_widths(64).grad_block;

// Doubles of scratch that risk_sums needs for n observations.
size_t risk_scratch_size(int n);
// out[j] = risk-set sum of val for every j < n: the sum, in ascending k, of
// val[k] over the k with !(t[j] > t[k]).  scratch: risk_scratch_size doubles.
bool risk_sums(Isa isa, const double *t, const double *val, int n, double *out,
               double *scratch, const Interrupt *irq);
// Doubles of scratch that cox_gradient needs for n observations, ne of them
// events (odd codes).
size_t cox_scratch_size(int n, int ne);
// Negative gradient of the Cox partial likelihood into out, from the
// exponentials e of the linear predictor; scratch: cox_scratch_size doubles.
bool cox_gradient(Isa isa, int n, int ne, const double *t, const int *event,
                  const double *e, const double *w, double *scratch, double *out,
                  const Interrupt *irq);

#define VRELKO_COX_EXACT_KERNELS(ns)                                            \
    namespace ns {                                                              \
    /* sums[c] = sum over the terms i < nl, in list order, of val_i where       \
       !(q[c] > t_i), for the first block of the nq query times q; list         \
       holds (t_i, val_i) pairs.  Returns the block's size. */                  \
    int risk_block(const double *q, int nq, const double *list, int nl,         \
                   double *sums);                                               \
    /* Outputs per gradient block on this path. */                              \
    int grad_lanes();                                                           \
    /* A[k] = sum over the events i < nl, in list order, with                   \
       !(t_i > t[k]) of (w_i * e[k]) / D_i, for the nb outputs k = out[..];     \
       list holds (t_i, w_i, D_i) triples. */                                   \
    void grad_direct(const int *out, int nb, const double *t, const double *e,  \
                     const double *list, int nl, double *A);                    \
    /* table[g][lane] = (w_g * e[k]) / D_g for the groups g0 .. g1-1 of         \
       (w_g, D_g) pairs and the block's outputs k = out[..]. */                 \
    void grad_quotients(const int *out, int nb, const double *e,                \
                        const double *groups, int g0, int g1, double *table);   \
    /* As grad_direct, with list (t_i, g_i) pairs and each quotient taken       \
       from the table of group g_i. */                                          \
    void grad_shared(const int *out, int nb, const double *t,                   \
                     const double *list, int nl, const double *table,           \
                     double *A);                                                \
    }
VRELKO_FOR_EACH_PATH(VRELKO_COX_EXACT_KERNELS)
#undef VRELKO_COX_EXACT_KERNELS

}  // namespace vrelko

#endif

// Vector kernels of the hat-matrix and Cox loops, one set per instruction
// path, and their dispatch.  Internal to the core.
//
// Each kernel gives every output its own running sum (one vector lane per
// output) and adds that output's terms in their fixed order, so all paths
// give the same bits as the scalar loops.  A masked-out term is added as
// +0.0, which leaves a running sum that started at +0.0 unchanged.  Every
// kernel handles one block of outputs and returns how many it did, so the
// callers can poll for interrupts between blocks.
#ifndef VRELKO_KERNELS_H
#define VRELKO_KERNELS_H

#include "core.h"

namespace vrelko {

#define VRELKO_DECLARE_KERNELS(ns)                                             \
    namespace ns {                                                             \
    /* Columns c0 .. c0+nb-1 of the hat matrix through steps m0 .. m1-1 of  \
       the path sel.  A block starts at m0 = 0 and goes on, call after call, \
       with its state kept in work ((n + 1) * kMaxBlock doubles, 64-byte     \
       aligned); the diagonal entries are added, in column order, to the     \
       running traces T[m], and at m1 = M the columns are stored into B. */  \
    int glv_block(const double *X, const double *V, const int *sel, int M,     \
                  int n, int c0, int m0, int m1, double *B, double *T,         \
                  double *work);                                               \
    void gav_update(const double *S, const double *P, double *B, int nn);      \
    /* out[j] = sum over k ascending with !(t[j] > t[k]) of val[k], for the   \
       block of j that starts at j0. */                                       \
    int risk_block(const double *t, const double *val, int n, int j0,          \
                   double *out);                                               \
    /* Gradient sums A[k] = sum over events l ascending with                   \
       !(t[l] > t[k]) of (w[l] * e[k]) / D[l], for the block of outputs       \
       order[from ..] (indices sorted by time, NaN last).  ev: the ne events  \
       in ascending index as triples (t[l], w[l], D[l]); list: scratch of     \
       3 * ne + 3 doubles. */                                                 \
    int grad_block(const int *order, int n, int from, const double *t,         \
                   const double *e, const double *ev, int ne, double *list,    \
                   double *A);                                                 \
    }

VRELKO_DECLARE_KERNELS(portable)
#if VRELKO_X86
VRELKO_DECLARE_KERNELS(avx2)
VRELKO_DECLARE_KERNELS(avx512)
#endif
#undef VRELKO_DECLARE_KERNELS

}  // namespace vrelko

#endif

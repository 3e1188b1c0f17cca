// Vector kernels of the hat-matrix and Cox loops, one set per instruction
// path.  Each kernel gives every output its own running sum (one vector lane
// per output) and adds that output's terms in their fixed order, so all paths
// give the same bits as the scalar loops.  A masked-out term is added as
// +0.0, which leaves a running sum that started at +0.0 unchanged.
//
// Every kernel handles one block of outputs and returns how many it did, so
// the entry points can poll for interrupts between blocks.
#ifndef VRELKO_KERNELS_H
#define VRELKO_KERNELS_H

#include "vrelkoDevel.h"

namespace vrelko {

// Widest column block of the linear hat kernel.
constexpr int kMaxBlock = 32;
// Doubles of scratch that glv_path needs for order n: one block of rows, the
// block's u between calls, and room to align them to a cache line.
inline size_t glv_scratch_size(int n) { return ((size_t)n + 1) * kMaxBlock + 8; }

#define VRELKO_DECLARE_KERNELS(ns)                                             \
    namespace ns {                                                             \
    /* Columns c0 .. c0+nb-1 of the hat matrix through steps m0 .. m1-1 of  \
       the path sel (1-based columns of X and V, each (k-1)*n within 32     \
       bits).  A block starts at m0 = 0 and goes on, call after call, with   \
       its state kept in work ((n + 1) * kMaxBlock doubles, 64-byte          \
       aligned); the diagonal entries are added, in column order, to the     \
       running traces T[m], and at m1 = M the columns are stored into B. */  \
    int glv_block(const double *X, const double *V, const int *sel, int M,     \
                  int n, int c0, int m0, int m1, double *B, double *T,         \
                  double *work);                                               \
    /* B[j] <- (S[j] - P[j]) + B[j] for j < nn. */                             \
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
VRELKO_DECLARE_KERNELS(avx2)
VRELKO_DECLARE_KERNELS(avx512)
#undef VRELKO_DECLARE_KERNELS

// Whole computations on arrays, on one path, polling for interrupts between
// blocks; each returns false when an interrupt is pending (the caller then
// frees its scratch and raises it).

// Hat matrix B (n x n, n > 0) and traces T[0 .. M-1] of the linear path sel.
// work: glv_scratch_size(n) doubles.
bool glv_path(Isa isa, const double *X, const double *V, const int *sel, int M, int n,
              double *B, double *T, double *work);
// out[j] = risk-set sum of val for every j < n.
bool risk_sums(Isa isa, const double *t, const double *val, int n, double *out);
// Doubles of scratch that cox_gradient needs for n observations, ne of them
// events (odd codes).
size_t cox_scratch_size(int n, int ne);
// Negative gradient of the Cox partial likelihood into out, from the
// exponentials e of the linear predictor; scratch: cox_scratch_size doubles.
bool cox_gradient(Isa isa, int n, int ne, const double *t, const int *event,
                  const double *e, const double *w, double *scratch, double *out);

// Dispatch to the kernels of one path.
int glv_block(Isa isa, const double *X, const double *V, const int *ks, int M,
              int n, int c0, double *B, double *T, double *work);
void gav_update(Isa isa, const double *S, const double *P, double *B, int nn);
int risk_block(Isa isa, const double *t, const double *val, int n, int j0,
               double *out);
int grad_block(Isa isa, const int *order, int n, int from, const double *t,
               const double *e, const double *ev, int ne, double *list,
               double *A);

}  // namespace vrelko

#endif

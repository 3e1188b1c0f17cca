// The hat matrix of a boosting fit and its trace after every step, exactly:
// the linear path's rank-one updates and the smoother path's update, with
// their kernels (hat_kernels.h).
#ifndef VRELKO_HAT_H
#define VRELKO_HAT_H

#include "paths.h"

// u^T = v^T (I - B), v = column k of V, B n x n column-major.
VRELKO_EXPORT void C_dvecImat(const double *V, int n, int k, const double *B, double *u);
// B <- B + x u^T, x = column k of X.
VRELKO_EXPORT void C_updateB(double *B, int n, const double *X, int k, const double *u);

namespace vrelko {

// Widest column block of the linear hat kernel.
constexpr int kMaxBlock = 32;
// Rows per run of the kernel's stores into B (whole cache lines), and the
// rows its transpose buffer holds: a run and the offset of its first line.
constexpr int kStoreRun = 32;
constexpr int kStoreSpan = kStoreRun + 8;
// Doubles of scratch that glv_path needs for order n: one block of rows, the
// block's u between calls, and room to align them to a cache line.
inline size_t glv_scratch_size(int n) { return ((size_t)n + 1) * kMaxBlock + 8; }

// Hat matrix B (n x n) and traces T[0 .. M-1] of the linear path sel
// (1-based columns of X and V, each (k - 1) * n within 32 bits).
// work: glv_scratch_size(n) doubles.
bool glv_path(Isa isa, const double *X, const double *V, const int *sel, int M, int n,
              double *B, double *T, double *work, const Interrupt *irq);
// B[j] <- (S[j] - P[j]) + B[j] for j < nn.
void gav_update(Isa isa, const double *S, const double *P, double *B, int nn);

#define VRELKO_HAT_KERNELS(ns)                                                \
    namespace ns {                                                            \
    /* Columns c0 .. c0+nb-1 of the hat matrix through steps m0 .. m1-1 of    \
       the path sel.  A block starts at m0 = 0 and goes on, call after call,  \
       with its state kept in work ((n + 1) * kMaxBlock doubles, 64-byte      \
       aligned); the diagonal entries are added, in column order, to the      \
       running traces T[m], and at m1 = M the columns are stored into B.      \
       fresh: M > 0 and the first step's projection is finite, so the block   \
       needs no zero fill and the first step writes it without reading. */    \
    int glv_block(const double *X, const double *V, const int *sel, int M,    \
                  int n, int c0, int m0, int m1, bool fresh, double *B,       \
                  double *T, double *work);                                   \
    void gav_update(const double *S, const double *P, double *B, int nn);     \
    }
VRELKO_FOR_EACH_PATH(VRELKO_HAT_KERNELS)
#undef VRELKO_HAT_KERNELS

}  // namespace vrelko

#endif

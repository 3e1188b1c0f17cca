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

// The block widths of one path's kernels, from its vector width in bytes.
// The kernels take their constants from here and the tests their sizes, so
// a new width is tested without editing the tests.
struct PathWidths {
    int lanes;       // doubles per vector
    int glv_block;   // hat columns per block of the linear path
    int risk_block;  // query times per block of the risk-set sums
    int grad_block;  // outputs per block of the Cox gradient
    int cross_cols;  // columns of B per register block of the cross product
    int tile_rows;   // rows per register tile of coef_product and combine_rows
};
constexpr PathWidths path_widths(int vbytes) {
    return {vbytes / 8, vbytes / 2, vbytes == 64 ? 64 : vbytes / 2, vbytes / 2, vbytes / 4,
            vbytes / 4};
}
// Vector bytes of each path, by Isa (every path, whatever the target).
constexpr int kPathBytes[3] = {16, 32, 64};
// Columns per register tile of coef_product and combine_rows, on every path.
constexpr int kTileCols = 4;
// Widest lane blocks of the risk-set and gradient kernels on any path.
constexpr int kMaxRiskBlock = path_widths(64).risk_block;
constexpr int kMaxGradBlock = path_widths(64).grad_block;
// Columns of the cross product of the factored hat path are padded to a
// multiple of this (two vectors of the widest path).
constexpr int kGramCols = 16;
// Columns of A per register block of the cross-product kernel, on every path.
constexpr int kCrossRows = 4;

// A test build (VRELKO_TRACE_PATHS) counts the kernel calls of each path in
// path_runs[isa], from inside the kernels, so the tests see which path's
// code ran rather than which one was asked for.  The library has no such
// state.
#ifdef VRELKO_TRACE_PATHS
extern unsigned long path_runs[3];
#endif

#define VRELKO_DECLARE_KERNELS(ns)                                             \
    namespace ns {                                                             \
    /* Columns c0 .. c0+nb-1 of the hat matrix through steps m0 .. m1-1 of  \
       the path sel.  A block starts at m0 = 0 and goes on, call after call, \
       with its state kept in work ((n + 1) * kMaxBlock doubles, 64-byte     \
       aligned); the diagonal entries are added, in column order, to the     \
       running traces T[m], and at m1 = M the columns are stored into B.     \
       fresh: M > 0 and the first step's projection is finite, so the block  \
       needs no zero fill and the first step writes it without reading. */  \
    int glv_block(const double *X, const double *V, const int *sel, int M,     \
                  int n, int c0, int m0, int m1, bool fresh, double *B,        \
                  double *T, double *work);                                    \
    void gav_update(const double *S, const double *P, double *B, int nn);      \
    /* sums[c] = sum over the terms i < nl, in list order, of val_i where    \
       !(q[c] > t_i), for the first block of the nq query times q; list     \
       holds (t_i, val_i) pairs.  Returns the block's size. */               \
    int risk_block(const double *q, int nq, const double *list, int nl,        \
                   double *sums);                                              \
    /* Outputs per gradient block on this path. */                            \
    int grad_lanes();                                                          \
    /* A[k] = sum over the events i < nl, in list order, with               \
       !(t_i > t[k]) of (w_i * e[k]) / D_i, for the nb outputs k = out[..]; \
       list holds (t_i, w_i, D_i) triples. */                                \
    void grad_direct(const int *out, int nb, const double *t, const double *e, \
                     const double *list, int nl, double *A);                   \
    /* table[g][lane] = (w_g * e[k]) / D_g for the groups g0 .. g1-1 of      \
       (w_g, D_g) pairs and the block's outputs k = out[..]. */              \
    void grad_quotients(const int *out, int nb, const double *e,               \
                        const double *groups, int g0, int g1, double *table);  \
    /* As grad_direct, with list (t_i, g_i) pairs and each quotient taken   \
       from the table of group g_i. */                                       \
    /* Cross products (cross_simd.h). */                                    \
    int cross_cols();                                                          \
    void cross_rows(const double *const *A, int nA, int Kp, int rows,          \
                    const double *P, double *Gi, bool upper);                  \
    double muladd_peak(long reps, double x, double y);                         \
    /* out[i] = the library's exponential of x[i], i < count (exp_simd.h). */ \
    void exp_block(const double *x, double *out, int count);                   \
    double exp_one(double x);                                                  \
    /* Factored hat path (factor_simd.h). */                                \
    void coef_product(const double *A, const double *G, const double *reached, \
                      int K, int o, int w, double *a);                         \
    void combine_rows(const double *C, int ld, int rows, int K,                \
                      const double *A, double *O);                             \
    void grad_shared(const int *out, int nb, const double *t,                  \
                     const double *list, int nl, const double *table,          \
                     double *A);                                               \
    }

VRELKO_DECLARE_KERNELS(portable)
#if VRELKO_X86
VRELKO_DECLARE_KERNELS(avx2)
VRELKO_DECLARE_KERNELS(avx512)
#endif
#undef VRELKO_DECLARE_KERNELS

// call (a kernel and its arguments) on the path isa.
#if VRELKO_X86
#define VRELKO_DISPATCH(isa, call) \
    ((isa) == kAvx512 ? avx512::call : (isa) == kAvx2 ? avx2::call : portable::call)
#else
#define VRELKO_DISPATCH(isa, call) ((void)(isa), portable::call)
#endif

}  // namespace vrelko

#endif

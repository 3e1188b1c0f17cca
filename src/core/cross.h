// Cross products of sets of columns in a fixed order, the weighted squares
// and inner products that share their bits, and the machine's mul+add
// ceiling that they are measured against, with their kernels
// (cross_kernels.h).
#ifndef VRELKO_CROSS_H
#define VRELKO_CROSS_H

#include "paths.h"

namespace vrelko {

// The most columns of A and of B per register block of the cross-product
// kernel on any path.
constexpr int kMaxCrossRows = path_widths(64).cross_rows;
constexpr int kMaxCrossCols = path_widths(64).cross_cols;
// The packed columns of B start their vectors on multiples of this many
// doubles (64 bytes, the widest vector and a cache line), and the rows of
// the kernel's sums are an odd multiple of it apart: rows a power of two
// apart would compete for a few cache sets.  Sizes around its multiples are
// the tests' too.
constexpr int kCrossAlign = 8;
constexpr int kCrossAlias = 8 * kCrossAlign;

// Cross products of two sets of n-row columns, A[i] and B[j]:
// C[i + j * nA] = sum over r < n, ascending from +0.0, of A_i[r] * (B_j[r] *
// w[r]) (of A_i[r] * B_j[r] when w is null), for i < nA, j < nB.  upper: A
// and B are the same columns (nA == nB); only the elements with i <= j are
// summed, and C[j + i * nA] = C[i + j * nA].  scratch:
// cross_scratch_size(nA, nB) doubles, which also serves every nA' <= nA and
// nB' <= nB.
size_t cross_scratch_size(int nA, int nB);
bool cross_product(Isa isa, const double *const *A, int nA, const double *const *B, int nB,
                   const double *w, int n, bool upper, double *C, double *scratch,
                   const Interrupt *irq);
// Columns of B per register block of the cross product on the path, and
// rows per chunk for nB columns of B (for the tests' sizes).
int cross_block_cols(Isa isa);
int cross_chunk_rows(int nB);
// out[k] = sum over r < n, ascending from +0.0, of x_k[r] * (x_k[r] * w[r])
// (x_k[r] * x_k[r] when w is null): the diagonal of cross_product(x, x, w).
void weighted_squares(const double *const *cols, int count, const double *w, int n, double *out);
// out[k] = sum over r < n, ascending from +0.0, of x_k[r] * v[r]: with v =
// b * w, the bits of cross_product(x, {b}, w).
// Columns per block of its kernel: as many running sums side by side as
// hide the adds' latency, on every path.
constexpr int kDotCols = 16;
void dot_columns(Isa isa, const double *const *cols, int count, const double *v, int n, double *out);
// reps rounds of independent vector multiplies and adds on the path (as
// many as its registers hold beside each other), from registers only: the
// mul+add ceiling that the cross product is measured against.  Returns a
// value that depends on every lane.
double muladd_peak(Isa isa, long reps, double x, double y);
// The floating-point operations of muladd_peak(isa, reps, ...).
double muladd_flops(Isa isa, long reps);

#define VRELKO_CROSS_KERNELS(ns)                                              \
    namespace ns {                                                            \
    /* The register block of the cross product (cross_kernels.h). */        \
    int cross_cols();                                                         \
    void cross_rows(const double *const *A, int nA, int nB, int shift,        \
                    int Kp, int rows, int chunk, const double *P, double *Gi, \
                    bool upper, bool first, const double *const *pf, int npf); \
    void cross_pack(const double *const *B, int nB, const double *w, int r0,  \
                    int rows, int shift, int chunk, double *P);               \
    void dot_columns(const double *const *cols, int count, const double *v,   \
                     int n, double *out);                                     \
    double muladd_peak(long reps, double x, double y);                        \
    }
VRELKO_FOR_EACH_PATH(VRELKO_CROSS_KERNELS)
#undef VRELKO_CROSS_KERNELS

}  // namespace vrelko

#endif

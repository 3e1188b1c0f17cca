// The hat path in factored form (in the span of the selected
// base-learners): its traces, the hat matrix as a product of factors, and
// the recursion alone, with their kernels (factored_kernels.h).
#ifndef VRELKO_FACTORED_H
#define VRELKO_FACTORED_H

#include "paths.h"

namespace vrelko {

// Columns per register tile of coef_product and combine_rows, on every path.
constexpr int kTileCols = 4;

// The hat path in the span of the selected base-learners.  Stacked column i
// (i < K) is column lc[i] (from 0) of the n-row matrix L and column rc[i] of
// R; base-learner b is S_b = L_b R_b^T, with L_b and R_b the next width[b]
// stacked columns after those of the base-learners before it.  With
// G = L^T R and B_m = L A_m^T R^T (A_0 = 0), a step on b forms
// a = E_b - A G[, b] (E_b the columns of the identity in b), adds
// sum(a * t(G[b, ])) to the trace and a to A[, b].
struct FactorStack {
    const double *L, *R;
    const int *lc, *rc;
    int n, K;
    const int *width;
    int nb;
    // When set, column j of the left (right) factors is Lcols[j] (Rcols[j])
    // instead of L + j * n: factors held as separate matrices, read in place.
    const double *const *Lcols = nullptr, *const *Rcols = nullptr;
};
// Doubles of scratch that factor_path needs.
size_t factor_scratch_size(const FactorStack &f);
// Rows per chunk of the product right = (stacked R) A for K stacked columns
// (for the tests' sizes).
int combine_chunk_rows(int K);
// Traces T[0 .. M-1] along the path steps (0-based base-learners), and the
// hat matrix after the last step as (stacked L) right^T, with right (n x K)
// = (stacked R) A; a null right skips it.  Every sum starts at +0.0 and
// adds its terms in ascending order: G over the rows, a and the trace
// increment over the stacked columns, right over the stacked columns.
bool factor_path(Isa isa, const FactorStack &f, const int *steps, int M, double *T,
                 double *right, double *scratch, const Interrupt *irq);
// The recursion of factor_path alone, from G = L^T R (K x K, G[i + j * K] =
// L_i^T R_j): traces T[0 .. M-1] and the coefficients A (K x K) after the
// last step.  scratch: traces_scratch_size(K, widest width, nb) doubles.
size_t traces_scratch_size(int K, int wmax, int nb);
bool factor_traces(Isa isa, const double *G, int K, const int *width, int nb, const int *steps,
                   int M, double *T, double *A, double *scratch, const Interrupt *irq);

#define VRELKO_FACTORED_KERNELS(ns)                                             \
    namespace ns {                                                              \
    /* The coefficient step and the product with the coefficients. */                                    \
    void coef_product(const double *A, const double *G, const double *reached,  \
                      int K, int o, int w, double *a);                          \
    void combine_rows(const double *C, int ld, int rows, int K,                 \
                      const double *A, double *O);                              \
    }
VRELKO_FOR_EACH_PATH(VRELKO_FACTORED_KERNELS)
#undef VRELKO_FACTORED_KERNELS

}  // namespace vrelko

#endif

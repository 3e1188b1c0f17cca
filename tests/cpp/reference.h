// Straightforward transcriptions of the library's computations: the loops in
// their plain order, one output at a time.  The C++ tests compare every
// kernel path with these bit for bit, and the benchmark builds them with R's
// default flags as the baseline.
#ifndef VRELKO_REFERENCE_H
#define VRELKO_REFERENCE_H

#include <cmath>
#include <cstddef>
#include <vector>

namespace ref {

inline void dvecImat(const double *V, int n, int k, const double *B, double *u) {
    for (int j = 0; j < n; ++j) {
        u[j] = 0.0;
        for (int c = 0; c < n; ++c) {
            if (c == j)
                u[j] = ((1.0 - B[j + j * n]) * V[k * n + j]) + u[j];
            else
                u[j] = u[j] - V[k * n + c] * B[c + j * n];
        }
    }
}

inline void updateB(double *B, int n, const double *X, int k, const double *u) {
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) B[j + i * n] = (X[k * n + j] * u[i]) + B[j + i * n];
}

inline double trace(const double *B, int n) {
    double t = 0.0;
    for (int d = 0; d < n; ++d) t = t + B[d * (n + 1)];
    return t;
}

// sel: 1-based columns.  u: n doubles of scratch.
inline void glv_path(const double *X, const double *V, const int *sel, int M, int n,
                     double *B, double *T, double *u) {
    for (int i = 0; i < n * n; ++i) B[i] = 0.0;
    for (int m = 0; m < M; ++m) {
        if (n > 0) {
            dvecImat(V, n, sel[m] - 1, B, u);
            updateB(B, n, X, sel[m] - 1, u);
        }
        T[m] = trace(B, n);
    }
}

inline void gav_update(const double *S, const double *P, double *B, int nn) {
    for (int j = 0; j < nn; ++j) B[j] = (S[j] - P[j]) + B[j];
}

inline void risk(const double *t, const double *val, int n, double *out) {
    for (int i = 0; i < n; ++i) {
        out[i] = 0.0;
        for (int j = 0; j < n; ++j)
            if (!(t[i] > t[j])) out[i] = out[i] + val[j];
    }
}

// linpred is replaced by its exponentials; S: n doubles of scratch, zeros.
inline void cox_gradient(const double *t, const int *event, double *linpred, const double *w,
                         int n, double *S, double *out) {
    for (int i = 0; i < n; ++i) {
        linpred[i] = std::exp(linpred[i]);
        out[i] = 0.0;
    }
    const double *e = linpred;
    for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k)
            if (!(t[j] > t[k])) S[j] = (w[k] * e[k]) + S[j];
    for (int k = 0; k < n; ++k) {
        double A = 0.0;
        for (int l = 0; l < n; ++l) {
            if (event[l] & !(t[l] > t[k])) {
                const double D = S[l] == 0.0 ? 1.0 : S[l];
                A = A + (w[l] * e[k]) / D;
            }
        }
        out[k] = (double)event[k] - A;
    }
}

inline void ysum(const double *y, const int *g, int n, int m, int na, double *out) {
    for (int k = 0; k < m; ++k) out[k] = 0.0;
    for (int i = 0; i < n; ++i)
        if (g[i] != na) out[g[i] - 1] = out[g[i] - 1] + y[i];
}

// Every source column k added into every target column j >= k.
inline void mcumsum(const double *x, int n, int p, double *out) {
    for (ptrdiff_t i = 0; i < (ptrdiff_t)n * p; ++i) out[i] = 0.0;
    for (int k = 0; k < p; ++k)
        for (int j = k; j < p; ++j)
            for (int i = 0; i < n; ++i)
                out[i + (ptrdiff_t)j * n] = out[i + (ptrdiff_t)j * n] + x[i + (ptrdiff_t)k * n];
}

// The recursion of the factored hat path on G (K x K): traces T and the
// coefficients A after the last step; steps are 0-based base-learners, each
// taking the next width[b] stacked columns.  A column of A that no step has
// reached yet is left out of the sums.
inline void factor_traces(const double *G, int K, const int *width, int nb, const int *steps,
                          int M, double *T, double *A) {
    std::vector<int> off(nb + 1, 0), touched(K, 0);
    for (int b = 0; b < nb; ++b) off[b + 1] = off[b] + width[b];
    for (size_t e = 0; e < (size_t)K * K; ++e) A[e] = 0.0;
    double trace = 0.0;
    for (int m = 0; m < M; ++m) {
        const int o = off[steps[m]], w = width[steps[m]];
        std::vector<double> a((size_t)K * w);
        for (int c = 0; c < w; ++c)
            for (int i = 0; i < K; ++i) {
                double s = 0.0;
                for (int l = 0; l < K; ++l)
                    if (touched[l]) s = s + A[i + (size_t)l * K] * G[l + (size_t)(o + c) * K];
                a[i + (size_t)c * K] = (i == o + c ? 1.0 : 0.0) - s;
            }
        double inc = 0.0;
        for (int c = 0; c < w; ++c)
            for (int i = 0; i < K; ++i) inc = inc + G[(o + c) + (size_t)i * K] * a[i + (size_t)c * K];
        trace = trace + inc;
        T[m] = trace;
        for (int c = 0; c < w; ++c) {
            for (int i = 0; i < K; ++i)
                A[i + (size_t)(o + c) * K] = A[i + (size_t)(o + c) * K] + a[i + (size_t)c * K];
            touched[o + c] = 1;
        }
    }
}

// The factored hat path: stacked column i is column lc[i] of L and of R;
// G = L^T R, the recursion, then right = (stacked R) A.
inline void factor_path(const double *L, const double *R, const int *lc, int n, int K,
                        const int *width, int nb, const int *steps, int M, double *T,
                        double *right) {
    std::vector<double> G((size_t)K * K), A((size_t)K * K);
    for (int i = 0; i < K; ++i)
        for (int j = 0; j < K; ++j) {
            double g = 0.0;
            for (int r = 0; r < n; ++r) g = g + L[(ptrdiff_t)lc[i] * n + r] * R[(ptrdiff_t)lc[j] * n + r];
            G[i + (size_t)j * K] = g;
        }
    factor_traces(G.data(), K, width, nb, steps, M, T, A.data());
    for (int j = 0; j < K; ++j)
        for (int r = 0; r < n; ++r) {
            double s = 0.0;
            for (int i = 0; i < K; ++i) s = s + R[(ptrdiff_t)lc[i] * n + r] * A[i + (size_t)j * K];
            right[r + (ptrdiff_t)j * n] = s;
        }
}

// C[i + j * nA] = sum over r, ascending, of A_i[r] * (B_j[r] * w[r]) (w
// null: A_i[r] * B_j[r]).
inline void cross_product(const double *const *A, int nA, const double *const *B, int nB,
                          const double *w, int n, double *C) {
    for (int j = 0; j < nB; ++j)
        for (int i = 0; i < nA; ++i) {
            double s = 0.0;
            for (int r = 0; r < n; ++r) s = s + A[i][r] * (w ? B[j][r] * w[r] : B[j][r]);
            C[i + (ptrdiff_t)j * nA] = s;
        }
}

inline double sumdiag(const double *x, int n) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) s = s + x[(ptrdiff_t)i * (n + 1)];
    return s;
}

}  // namespace ref

#endif

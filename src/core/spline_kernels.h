// Kernels of the spline bases for one instruction path (included by
// simd_paths.h): the basis values of rows, lanes across rows (each lane the
// scalar recursion's operations), and a chunk of rows' terms of G from the
// bases' nonzero values, lanes across adjacent elements of G (each element
// receives one term a row, so every element keeps its own sum over the rows
// in ascending order, with the scalar loop's terms).

#include "dot_lanes.h"

namespace vrelko {
namespace VRELKO_NS {

// de Boor's recursion at x (a double, or a vector of rows) in the knot
// interval m (tm(o): the knots t[m + o], of each lane's m): N[0 .. d].  D is
// int, or a constant degree (std::integral_constant) whose loops the
// compiler unrolls into registers: the same operations either way.
template <class V, class Knots, class D>
static inline void de_boor(V x, Knots tm, D d, V *N) {
    // left[j] = x - t[m + 1 - j], right[j] = t[m + j] - x for j <= d.
    V left[32], right[32];
    N[0] = V() + 1.0;
    const int deg = d;
#pragma GCC unroll 8
    for (int j = 1; j <= deg; ++j) {
        left[j] = x - tm(1 - j);
        right[j] = tm(j) - x;
        V saved = V();
#pragma GCC unroll 8
        for (int r = 0; r < j; ++r) {
            const V temp = N[r] / (right[r + 1] + left[j - r]);
            N[r] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        N[j] = saved;
    }
}

// The values of row i, one lane.
static inline void spline_row(const double *t, int d, const double *x, const int *first, int i, double *v) {
    double *N = v + (ptrdiff_t)i * (d + 1);
    if (first[i] < 0) {
        for (int a = 0; a <= d; ++a) N[a] = 0.0;
        return;
    }
    const double *tm = t + first[i] + d;
    de_boor(x[i], [&](int o) { return tm[o]; }, d, N);
}

// p[l][o] in lane l: a vector built from its values (not stored lane by
// lane and read back, which stalls on the stores).
static inline vd lanes_at(const double *const *p, int o) {
#if VRELKO_VBYTES == 16
    return (vd){p[0][o], p[1][o]};
#elif VRELKO_VBYTES == 32
    return (vd){p[0][o], p[1][o], p[2][o], p[3][o]};
#else
    return (vd){p[0][o], p[1][o], p[2][o], p[3][o], p[4][o], p[5][o], p[6][o], p[7][o]};
#endif
}

// v[i * (d + 1) + a] = B_{first[i] + a}(x[i]) for the rows i < n, with the
// knot interval first[i] + d (first[i] < 0: outside the basis, values 0):
// kLanes rows at a time where all are inside, the others one by one.
template <class D>
static void spline_values_of(const double *t, D d, const double *x, const int *first, int n, double *v) {
    const int w = d + 1;
    int i = 0;
    for (; i + kLanes <= n; i += kLanes) {
        bool inside = true;
        for (int l = 0; l < kLanes; ++l) inside = inside && first[i + l] >= 0;
        if (!inside) {
            for (int l = 0; l < kLanes; ++l) spline_row(t, d, x, first, i + l, v);
            continue;
        }
        const double *tl[kLanes];
        for (int l = 0; l < kLanes; ++l) tl[l] = t + first[i + l] + d;
        vd N[32];
        de_boor(vload(x + i), [&](int o) { return lanes_at(tl, o); }, d, N);
        if (w == kLanes) {
            // A row's values are a vector: the rows' vectors by a transpose.
            transpose_round<1>(N);
#pragma GCC unroll 8
            for (int l = 0; l < kLanes; ++l) vstore(v + (ptrdiff_t)(i + l) * w, N[l]);
            continue;
        }
#pragma GCC unroll 8
        for (int a = 0; a < w; ++a)
            for (int l = 0; l < kLanes; ++l) v[(ptrdiff_t)(i + l) * w + a] = N[a][l];
    }
    for (; i < n; ++i) spline_row(t, d, x, first, i, v);
}

void spline_values(const double *t, int d, const double *x, const int *first, int n, double *v) {
    ran(__func__);
    // Cubic splines, the usual ones, with their degree a constant.
    if (d == 3) spline_values_of(t, std::integral_constant<int, 3>(), x, first, n, v);
    else spline_values_of(t, d, x, first, n, v);
}

// dst[c] = dst[c] + v[c] * s for c < L.
template <int L>
static inline void add_lanes(double *dst, const double *v, double s) {
    typedef double vl __attribute__((vector_size(8 * L)));
    vl a, b;
    __builtin_memcpy(&a, dst, sizeof a);
    __builtin_memcpy(&b, v, sizeof b);
    a = a + b * s;
    __builtin_memcpy(dst, &a, sizeof a);
}

// dst[c] = dst[c] + v[c] * s for c < len: the path's vectors, then halves
// down to one value.
static inline void add_scaled(double *dst, const double *v, double s, int len) {
    int c = 0;
    for (; c + kLanes <= len; c += kLanes) add_lanes<kLanes>(dst + c, v + c, s);
    if constexpr (kLanes > 4) {
        if (c + 4 <= len) {
            add_lanes<4>(dst + c, v + c, s);
            c += 4;
        }
    }
    if constexpr (kLanes > 2) {
        if (c + 2 <= len) {
            add_lanes<2>(dst + c, v + c, s);
            c += 2;
        }
    }
    if (c < len) dst[c] = dst[c] + v[c] * s;
}

// basis_terms where every basis holds 4 adjacent values a row (cubic splines and their
// varying coefficients), each product of two bases' rows is 4 sums of 4
// adjacent elements; within one basis the 4 x 4 block is summed whole, its
// terms below the diagonal going to G's upper triangle, which the caller
// overwrites with the lower.  One pair of bases at a time over the rows, so
// that the pair's block of G stays in the first-level cache.
static void cubic_terms(const BasisRows *B, int nb, const double *const *x, int p, const double *const *tail,
                        int nt, const double *w, int r0, int r1, double *G, ptrdiff_t ld, double *T,
                        ptrdiff_t tld) {
    ptrdiff_t o1 = p;
    for (int s1 = 0; s1 < nb; o1 += B[s1].k, ++s1) {
        const BasisRows &B1 = B[s1];
        ptrdiff_t o2 = o1;
        for (int s2 = s1; s2 < nb; o2 += B[s2].k, ++s2) {
            const BasisRows &B2 = B[s2];
            for (int r = r0; r < r1; ++r) {
                if (B1.first[r] < B1.origin || B2.first[r] < B2.origin) continue;
                const double wr = w ? w[r] : 1.0;
                const double *v1 = basis_row(B1, r), *v2 = basis_row(B2, r);
                const double vw[4] = {v2[0] * wr, v2[1] * wr, v2[2] * wr, v2[3] * wr};
                double *g = G + (o1 + B1.first[r] - B1.origin) * ld + o2 + (B2.first[r] - B2.origin);
                for (int a = 0; a < 4; ++a) add_scaled(g + a * ld, vw, v1[a], 4);
            }
        }
        for (int r = r0; r < r1; ++r) {
            if (B1.first[r] < B1.origin) continue;
            const double wr = w ? w[r] : 1.0;
            const double *v1 = basis_row(B1, r);
            const ptrdiff_t c = o1 + (B1.first[r] - B1.origin);
            if (p > 0) {
                const double vw[4] = {v1[0] * wr, v1[1] * wr, v1[2] * wr, v1[3] * wr};
                for (int j = 0; j < p; ++j) add_scaled(G + j * ld + c, vw, x[j][r], 4);
            }
            for (int j = 0; j < nt; ++j) add_scaled(T + j * tld + (c - p), v1, tail[j][r] * wr, 4);
        }
    }
}

// The terms of rows r0 .. r1 - 1 of the bases B[0 .. nb - 1] in G (ld
// rows, column-major): element (i, j), i <= j, of the stacked columns goes
// to G[j + i * ld] (the lower triangle: adjacent j are adjacent in memory).
// A row's values (vals, vw = vals * w) sit at the stacked columns at,
// ascending, in runs of adjacent columns (runs: the start of each and the end
// of the last); with the basis values before them (x, p columns) the term is
// x * vw, among them vals[q0] * vw[q], with the tail (nt columns) vals *
// (tail * w), summed into T (tail column j at T + j * tld, basis column c at
// c - p).  The terms are those of the scalar loop of each element.
void basis_terms(const BasisRows *B, int nb, const double *const *x, int p, const double *const *tail,
                 int nt, const double *w, int r0, int r1, double *G, ptrdiff_t ld, double *T, ptrdiff_t tld,
                 double *vals, double *vw, ptrdiff_t *at, int *runs) {
    ran(__func__);
    bool cubic = true;
    for (int s = 0; s < nb; ++s) cubic = cubic && B[s].width == 4 && B[s].run == 4;
    if (cubic) return cubic_terms(B, nb, x, p, tail, nt, w, r0, r1, G, ld, T, tld);
    for (int r = r0; r < r1; ++r) {
        const double wr = w ? w[r] : 1.0;
        int m = 0, nr = 0;
        ptrdiff_t o = p;
        for (int s = 0; s < nb; ++s) {
            const BasisRows &Bs = B[s];
            if (Bs.first[r] >= Bs.origin) {
                const double *vs = basis_row(Bs, r);
                // The values' columns run by run (basis_column without a
                // division).
                ptrdiff_t c = o + (Bs.first[r] - Bs.origin);
                for (int a = 0, left = 0; a < Bs.width; ++a, ++m, ++c, --left) {
                    if (left == 0) {
                        if (a > 0) c += Bs.stride - Bs.run;
                        runs[nr++] = m;
                        left = Bs.run;
                    }
                    vals[m] = vs[a];
                    vw[m] = vs[a] * wr;
                    at[m] = c;
                }
            }
            o += Bs.k;
        }
        runs[nr] = m;
        for (int q0 = 0, u = 0; q0 < m; ++q0) {
            while (runs[u + 1] <= q0) ++u;
            double *g = G + at[q0] * ld;
            add_scaled(g + at[q0], vw + q0, vals[q0], runs[u + 1] - q0);
            for (int e = u + 1; e < nr; ++e)
                add_scaled(g + at[runs[e]], vw + runs[e], vals[q0], runs[e + 1] - runs[e]);
        }
        for (int j = 0; j < p; ++j) {
            double *g = G + j * ld;
            const double xj = x[j][r];
            for (int e = 0; e < nr; ++e) add_scaled(g + at[runs[e]], vw + runs[e], xj, runs[e + 1] - runs[e]);
        }
        for (int j = 0; j < nt; ++j) {
            double *t = T + j * tld - p;
            const double tj = tail[j][r] * wr;
            for (int e = 0; e < nr; ++e)
                add_scaled(t + at[runs[e]], vals + runs[e], tj, runs[e + 1] - runs[e]);
        }
    }
}

}  // namespace VRELKO_NS
}  // namespace vrelko

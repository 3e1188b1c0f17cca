// Component-wise L2 boosting from cross products.  The data enter once, as
// the cross products of the stacked base-learner columns (all at the start,
// or, for many columns, a linear base-learner's when it is first selected);
// every step then costs O(K w) whatever n is: the selection from the inner
// products of the current residual, and their update by a column of the
// cross products.  The degrees of freedom follow from the same cross
// products through the factored hat recursion.
#include "fp_contract_off.h"

#include "boost.h"
#include "cross.h"
#include "factored.h"

namespace vrelko {

namespace {

// Zeroed memory from the caller's BoostMemory: doubles, ints or pointers.
struct Take {
    const BoostMemory *mem;
    double *operator()(size_t count) const { return mem->take(mem->ctx, count > 0 ? count : 1); }
    int *ints(size_t count) const { return (int *)(void *)(*this)((count * sizeof(int) + 7) / 8); }
    const double **pointers(size_t count) const {
        return (const double **)(void *)(*this)((count * sizeof(double *) + 7) / 8);
    }
};

// The learners' layout: stacked Z = [x, the smoothers' left columns, ones
// (when the offset was estimated), the starting residual]; smoother s has Z
// columns loff[s] .. and right columns roff[s] ...
struct Layout {
    int p, nb, K, Kr, Kz, one, res, nlearn;
    const int *width, *skip;
    int *loff, *roff;
    bool ones;
};

Layout layout(const Take &take, int p, int nb, const int *width, const int *skip, bool ones) {
    Layout L;
    L.p = p;
    L.nb = nb;
    L.width = width;
    L.skip = skip;
    L.ones = ones;
    L.loff = take.ints(nb + 1);
    L.roff = take.ints(nb + 1);
    L.loff[0] = p;
    L.roff[0] = 0;
    for (int s = 0; s < nb; ++s) {
        L.loff[s + 1] = L.loff[s] + width[s];
        L.roff[s + 1] = L.roff[s] + width[s];
    }
    L.Kr = L.roff[nb];
    L.K = p + L.Kr;
    L.Kz = L.K + (ones ? 1 : 0) + 1;
    L.one = L.K;
    L.res = L.Kz - 1;
    L.nlearn = p + nb;
    return L;
}

// Columns of the smoothers' right factors, and of Z = [x, the smoothers'
// left columns, ones (when given), r0].
int right_count(const BoostProblem &b) {
    int Kr = 0;
    for (int s = 0; s < b.nb; ++s) Kr += b.width[s];
    return Kr;
}
int stacked_count(const BoostProblem &b) { return b.p + right_count(b) + (b.ones ? 1 : 0) + 1; }

// Z (stacked_count(b) pointers) and the right columns Rc (right_count(b)).
void stack_columns(const BoostProblem &b, const double **Z, const double **Rc) {
    for (int j = 0; j < b.p; ++j) Z[j] = b.x[j];
    int o = b.p, ro = 0;
    for (int s = 0; s < b.nb; ++s)
        for (int c = 0; c < b.width[s]; ++c) {
            Z[o++] = b.left[s] + (ptrdiff_t)c * b.n;
            Rc[ro++] = b.right[s] + (ptrdiff_t)c * b.n;
        }
    if (b.ones) Z[o++] = b.ones;
    Z[o] = b.r0;
}

// The rows, for the lazy mode: a linear learner's cross products are formed
// when it is first selected.
struct Rows {
    const double *const *Z, *const *Rc;
    const double *w;
    int n;
};

int run_path(Isa isa, const Layout &L, const double **gcol, const double **hcol, const double *dg,
             const Rows *rows, double nu, int mstop, bool degrees, const Take &take, int *path, double *inc,
             double *risk, double *df, int *excluded, const Interrupt *irq);

}  // namespace

int boost_l2(Isa isa, const BoostProblem &b, const BoostMemory &mem, int *path, double *inc,
             double *risk, double *df, int *excluded, const Interrupt *irq) {
    const Take take = {&mem};
    const int n = b.n, p = b.p, Kr = right_count(b), Kz = stacked_count(b);
    if (!b.lazy) {
        // All the cross products at once: the path from the summaries of
        // all the rows, the form a row chunk gives.
        double *G = take((size_t)Kz * Kz), *H = take((size_t)Kr * Kz);
        if (!boost_cross(isa, b, G, H, take(boost_cross_scratch_size(b)), irq)) return 1;
        const BoostSummaries sb = {p, b.nb, b.width, b.skip, G, H, b.ones != nullptr, b.nu, b.mstop, true};
        return boost_l2_summaries(isa, sb, mem, path, inc, risk, df, excluded, irq);
    }
    const Layout L = layout(take, p, b.nb, b.width, b.skip, b.ones != nullptr);
    const double **Z = take.pointers(Kz);
    const double **Rc = take.pointers((size_t)Kr + 1);
    stack_columns(b, Z, Rc);

    // Columns of the cross products by Z column: gcol[j][i] = Z_i^T W Z_j
    // (i < Kz), hcol[j][c] = R_c^T Z_j (c < Kr); those of the linear
    // learners are formed as they are first selected.
    const double **gcol = take.pointers(Kz);
    const double **hcol = take.pointers(Kz);
    double *dg = take(p);
    const int cols = Kz - p;
    const size_t cs = cross_scratch_size(Kz, cols), hs = cross_scratch_size(Kr, cols);
    double *scratch = take(cs > hs ? cs : hs);
    double *G = take((size_t)Kz * cols), *H = take((size_t)Kr * cols);
    if (!cross_product(isa, Z, Kz, Z + p, cols, b.w, n, false, G, scratch, irq)) return 1;
    if (!cross_product(isa, Rc, Kr, Z + p, cols, nullptr, n, false, H, scratch, irq)) return 1;
    for (int j = 0; j < Kz; ++j) {
        gcol[j] = j < p ? nullptr : G + (ptrdiff_t)(j - p) * Kz;
        hcol[j] = j < p ? nullptr : H + (ptrdiff_t)(j - p) * Kr;
    }
    weighted_squares(Z, p, b.w, n, dg);
    const Rows rows = {Z, Rc, b.w, n};
    return run_path(isa, L, gcol, hcol, dg, &rows, b.nu, b.mstop, true, take, path, inc, risk, df,
                    excluded, irq);
}

size_t boost_cross_scratch_size(const BoostProblem &b) {
    const int Kr = right_count(b), Kz = stacked_count(b);
    const size_t cs = cross_scratch_size(Kz, Kz), hs = cross_scratch_size(Kr, Kz);
    return (cs > hs ? cs : hs) + (size_t)Kz + (size_t)Kr + 1;
}

bool boost_cross(Isa isa, const BoostProblem &b, double *G, double *H, double *scratch,
                 const Interrupt *irq) {
    const int Kr = right_count(b), Kz = stacked_count(b);
    const size_t cs = cross_scratch_size(Kz, Kz), hs = cross_scratch_size(Kr, Kz);
    const double **Z = (const double **)(void *)(scratch + (cs > hs ? cs : hs));
    const double **Rc = Z + Kz;
    stack_columns(b, Z, Rc);
    if (!cross_product(isa, Z, Kz, Z, Kz, b.w, b.n, true, G, scratch, irq)) return false;
    return cross_product(isa, Rc, Kr, Z, Kz, nullptr, b.n, false, H, scratch, irq);
}

int boost_l2_summaries(Isa isa, const BoostSummaries &b, const BoostMemory &mem, int *path,
                       double *inc, double *risk, double *df, int *excluded, const Interrupt *irq) {
    const Take take = {&mem};
    const Layout L = layout(take, b.p, b.nb, b.width, b.skip, b.ones);
    const double **gcol = take.pointers(L.Kz);
    const double **hcol = take.pointers(L.Kz);
    double *dg = take(b.p);
    for (int j = 0; j < L.Kz; ++j) {
        gcol[j] = b.G + (ptrdiff_t)j * L.Kz;
        hcol[j] = b.H + (ptrdiff_t)j * L.Kr;
    }
    for (int j = 0; j < b.p; ++j) dg[j] = gcol[j][j];
    return run_path(isa, L, gcol, hcol, dg, nullptr, b.nu, b.mstop, b.degrees, take, path, inc, risk, df,
                    excluded, irq);
}

namespace {

// The current residual's inner products and the coefficients so far: c =
// Z^T W r over the learners' columns, d = R^T r, beta the coefficients of
// the stacked columns, touched the columns the path has reached, in the
// order it first reached them.
struct PathState {
    double *c, *d, *beta;
    int *touched, *seen, ntouched;
};

// The selection among the learners from the current inner products: the
// largest decrease of the RSS, ties to the lowest position; -1 when no
// learner's gain is a number.  gain: room for min(p, 256) doubles.
int select_learner(Isa isa, const Layout &L, const PathState &st, const double *idg, const double **gcol,
                   double *gain, double *ge, const double **gp) {
    const int p = L.p, nb = L.nb;
    const double *c = st.c, *d = st.d;
    int best = -1;
    double top = -__builtin_inf();
    for (int j0 = 0; j0 < p; j0 += 256) {
        const int len = p - j0 < 256 ? p - j0 : 256;
        for (int j = 0; j < len; ++j) gain[j] = (c[j0 + j] * c[j0 + j]) * idg[j0 + j];
        for (int j = 0; j < len; ++j)
            if (gain[j] > top) {
                top = gain[j];
                best = j0 + j;
            }
    }
    for (int s = 0; s < nb; ++s) {
        if (L.skip[s]) continue;
        // 2 c_s^T z - z^T G_ss z with z = d_s: the RSS decrease of the
        // smoother's fit L_s z.
        const int o = L.loff[s], ro = L.roff[s], w = L.width[s];
        double cz = 0.0, zgz = 0.0;
        for (int e = 0; e < w; ++e) cz = cz + c[o + e] * d[ro + e];
        // ge = G_ss z, each element's sum in ascending order (the vector
        // paths' lanes across the columns).
        for (int e = 0; e < w; ++e) gp[e] = gcol[o + e] + o;
        dot_columns(isa, gp, w, d + ro, w, ge);
        for (int e = 0; e < w; ++e) zgz = zgz + d[ro + e] * ge[e];
        const double g = (cz + cz) - zgz;
        if (g > top) {
            top = g;
            best = p + s;
        }
    }
    return best;
}

// The lazy mode's cross products of linear learner k, selected for the
// first time, and of the unformed learners with the next largest gains, in
// the lanes of the kernel's block that k alone would leave idle (a later
// step is likely to select them).  bat, bgain, bz: room for batch entries.
bool form_columns(Isa isa, const Layout &L, int k, const PathState &st, const double *idg,
                  const int *excluded, const Rows &rows, int batch, int *bat, double *bgain,
                  const double **bz, double *scratch, const Take &take, const double **gcol,
                  const double **hcol, const Interrupt *irq) {
    const int p = L.p, Kz = L.Kz, Kr = L.Kr;
    const double *c = st.c;
    int nbat = 1;
    bat[0] = k;
    for (int j = 0; j < p; ++j) {
        if (gcol[j] || j == k || excluded[j]) continue;
        const double g = (c[j] * c[j]) * idg[j];
        int at_ = nbat;
        while (at_ > 1 && g > bgain[at_ - 1]) --at_;
        if (at_ >= batch) continue;
        const int last = nbat < batch ? nbat : batch - 1;
        for (int t = last; t > at_; --t) {
            bat[t] = bat[t - 1];
            bgain[t] = bgain[t - 1];
        }
        bat[at_] = j;
        bgain[at_] = g;
        if (nbat < batch) ++nbat;
    }
    for (int t = 0; t < nbat; ++t) bz[t] = rows.Z[bat[t]];
#ifdef VRELKO_TRACE_PATHS
    trace_site(isa, "lazy batch", nbat);
#endif
    double *G = take((size_t)Kz * nbat), *H = take((size_t)Kr * nbat);
    if (!cross_product(isa, rows.Z, Kz, bz, nbat, rows.w, rows.n, false, G, scratch, irq)) return false;
    if (!cross_product(isa, rows.Rc, Kr, bz, nbat, nullptr, rows.n, false, H, scratch, irq)) return false;
    for (int t = 0; t < nbat; ++t) {
        gcol[bat[t]] = G + (ptrdiff_t)t * Kz;
        hcol[bat[t]] = H + (ptrdiff_t)t * Kr;
    }
    return true;
}

// y[r] = y[r] - z * x[r] for r < n, two lanes at a time (each lane the
// scalar's operations).
inline void sub_scaled(double *y, const double *x, double z, int n) {
    typedef double v2 __attribute__((vector_size(16)));
    int r = 0;
    for (; r + 2 <= n; r += 2) {
        v2 a, b;
        __builtin_memcpy(&a, y + r, sizeof a);
        __builtin_memcpy(&b, x + r, sizeof b);
        a = a - b * z;
        __builtin_memcpy(y + r, &a, sizeof a);
    }
    for (; r < n; ++r) y[r] = y[r] - z * x[r];
}

// Adds z to the coefficient of stacked column i and updates the inner
// products by its cross products' column.
inline void add_to_column(const Layout &L, int i, double z, const double **gcol, const double **hcol,
                          PathState &st) {
    st.beta[i] = st.beta[i] + z;
    if (!st.seen[i]) {
        st.seen[i] = 1;
        st.touched[st.ntouched++] = i;
    }
    sub_scaled(st.c, gcol[i], z, L.K);
    sub_scaled(st.d, hcol[i], z, L.Kr);
}

// The step on learner best: nu times its least-squares coefficients
// (appended to inc at *at), added to the coefficients and taken out of the
// inner products.  z: room for the widest smoother.
void take_step(const Layout &L, int best, double nu, const double *dg, const double **gcol,
               const double **hcol, PathState &st, double *z, double *inc, ptrdiff_t *at) {
    if (best < L.p) {
        const double s = nu * (st.c[best] / dg[best]);
        inc[(*at)++] = s;
        add_to_column(L, best, s, gcol, hcol, st);
        return;
    }
    const int sm = best - L.p, o = L.loff[sm], ro = L.roff[sm], w = L.width[sm];
    for (int e = 0; e < w; ++e) z[e] = nu * st.d[ro + e];
    for (int e = 0; e < w; ++e) {
        inc[(*at)++] = z[e];
        add_to_column(L, o + e, z[e], gcol, hcol, st);
    }
}

// L2 only: the RSS after the steps so far, r^T W r = rss0 - beta^T (c0 + c)
// with c0 = Z^T W r0; its error is bounded by that of rss0 and does not
// build up over the steps as a running difference would.  The sum runs over
// the columns in the order the path first reached them.
double l2_risk(const PathState &st, double rss0, const double *c0) {
    double fit = 0.0;
    for (int t = 0; t < st.ntouched; ++t) {
        const int i = st.touched[t];
        fit = fit + st.beta[i] * (c0[i] + st.c[i]);
    }
    return rss0 - fit;
}

// L2 only: the degrees of freedom after every step, by the factored hat
// recursion on the learners the path selects (and the estimated offset
// first, a least-squares fit on the ones column with step 1), stacked in
// the order of their positions.
bool l2_df(Isa isa, const Layout &L, const double **gcol, const double **hcol, const double *dg,
           const int *path, int mstop, double nu, const Take &take, double *df, const Interrupt *irq) {
    const int p = L.p, nlearn = L.nlearn, one = L.one;
    const int *loff = L.loff, *roff = L.roff;
    // learner_of[j]: the stacked learner of position j, -1 when unselected.
    int *learner_of = take.ints(nlearn);
    for (int j = 0; j < nlearn; ++j) learner_of[j] = -1;
    for (int m = 0; m < mstop; ++m) learner_of[path[m]] = 0;
    const int lead = L.ones ? 1 : 0;
    int Kc = lead, nused = lead;
    for (int j = 0; j < nlearn; ++j)
        if (learner_of[j] == 0) {
            learner_of[j] = nused++;
            Kc += j < p ? 1 : L.width[j - p];
        }
    int *zl = take.ints(Kc);     // Z column of each stacked left column
    int *kind = take.ints(Kc);   // -1 the offset, -2 - k linear k, else right column
    int *width = take.ints(nused);
    int *steps = take.ints((size_t)mstop + lead);
    {
        int col = 0, u = 0;
        if (L.ones) {
            zl[0] = one;
            kind[0] = -1;
            width[u++] = 1;
            col = 1;
        }
        for (int j = 0; j < nlearn; ++j) {
            if (learner_of[j] < 0) continue;
            if (j < p) {
                zl[col] = j;
                kind[col++] = -2 - j;
                width[u++] = 1;
            } else {
                const int s = j - p;
                for (int e = 0; e < L.width[s]; ++e) {
                    zl[col] = loff[s] + e;
                    kind[col++] = roff[s] + e;
                }
                width[u++] = L.width[s];
            }
        }
    }
    if (L.ones) steps[0] = 0;
    for (int m = 0; m < mstop; ++m) steps[lead + m] = learner_of[path[m]];
    // Gf[i + j * Kc] = L_i^T R_j, with R_j the right column of the stacked
    // learner: W 1 / (1^T W 1) for the offset, nu W x_k / G_kk for a linear
    // learner, nu R_c for a smoother's column.
    double *Gf = take((size_t)Kc * Kc);
    for (int j = 0; j < Kc; ++j)
        for (int i = 0; i < Kc; ++i) {
            double v;
            if (kind[j] == -1)
                v = gcol[one][zl[i]] / gcol[one][one];
            else if (kind[j] <= -2) {
                const int k = -2 - kind[j];
                v = (nu * gcol[k][zl[i]]) / dg[k];
            } else {
                v = nu * hcol[zl[i]][kind[j]];
            }
            Gf[i + (ptrdiff_t)j * Kc] = v;
        }
    int wmax = 1;
    for (int u = 0; u < nused; ++u)
        if (width[u] > wmax) wmax = width[u];
    double *T = take((size_t)mstop + lead), *A = take((size_t)Kc * Kc);
    double *ts = take(traces_scratch_size(Kc, wmax, nused));
    if (!factor_traces(isa, Gf, Kc, width, nused, steps, mstop + lead, T, A, ts, irq)) return false;
    for (int m = 0; m < mstop; ++m) df[m] = T[lead + m];
    return true;
}

// The path and its degrees of freedom from the cross products' columns:
// each step selects, forms a lazy learner's columns when it is first
// selected, steps and records the RSS; then the degrees of freedom.
int run_path(Isa isa, const Layout &L, const double **gcol, const double **hcol, const double *dg,
             const Rows *rows, double nu, int mstop, bool degrees, const Take &take, int *path, double *inc,
             double *risk, double *df, int *excluded, const Interrupt *irq) {
    const int p = L.p, K = L.K, Kr = L.Kr, Kz = L.Kz, res = L.res, nlearn = L.nlearn;
    const bool lazy = rows != nullptr;
    // Columns formed together in the lazy mode: whole blocks of the kernel.
    const int batch = path_widths(kPathBytes[isa]).lazy_cols;
    double *lazy_scratch = lazy ? take(cross_scratch_size(Kz > Kr ? Kz : Kr, batch)) : nullptr;
    int *bat = take.ints(batch);
    double *bgain = take(batch);
    const double **bz = take.pointers(batch);

    // A linear base-learner whose column is zero (where the weights are
    // positive) fits zero to every residual: never selected.  1 / G_jj
    // scales the gains; a NaN there keeps the column out of every maximum.
    double *idg = take(p);
    for (int j = 0; j < p; ++j) {
        excluded[j] = !(dg[j] > 0.0);
        idg[j] = excluded[j] ? __builtin_nan("") : 1.0 / dg[j];
    }
    int available = 0;
    for (int j = 0; j < nlearn; ++j) {
        if (j >= p) excluded[j] = L.skip[j - p] != 0;
        available += !excluded[j];
    }
    if (mstop > 0 && available == 0) return 2;

    PathState st;
    st.c = take(K);
    st.d = take(Kr);
    double *gain = take(p < 256 ? p : 256), *z = take(Kr > 0 ? Kr : 1), *ge = take(Kr > 0 ? Kr : 1);
    const double **gp = take.pointers(Kr > 0 ? Kr : 1);
    for (int i = 0; i < K; ++i) st.c[i] = gcol[res][i];
    for (int i = 0; i < Kr; ++i) st.d[i] = hcol[res][i];
    const double rss0 = gcol[res][res];
    const double *c0 = gcol[res];
    st.beta = take(K);
    st.touched = take.ints(K);
    st.ntouched = 0;
    st.seen = take.ints(K);
    risk[0] = rss0;
    Poll poll = {irq, 0.0};
    ptrdiff_t at = 0;
    for (int m = 0; m < mstop; ++m) {
        const int best = select_learner(isa, L, st, idg, gcol, gain, ge, gp);
        if (best < 0) return 2;
        path[m] = best;
        if (best < p && !gcol[best] &&
            !form_columns(isa, L, best, st, idg, excluded, *rows, batch, bat, bgain, bz, lazy_scratch,
                          take, gcol, hcol, irq))
            return 1;
        take_step(L, best, nu, dg, gcol, hcol, st, z, inc, &at);
        risk[m + 1] = l2_risk(st, rss0, c0);
        if (vrelko::poll(poll, 4.0 * (p + K + Kr) + 64.0)) return 1;
    }
    if (!degrees) {
        for (int m = 0; m < mstop; ++m) df[m] = __builtin_nan("");
        return 0;
    }
    return l2_df(isa, L, gcol, hcol, dg, path, mstop, nu, take, df, irq) ? 0 : 1;
}

}  // namespace

}  // namespace vrelko

// Component-wise L2 boosting, R side: checks the arguments, lays out the
// columns for the core's boost_l2 and returns its path, coefficients, risk
// and degrees of freedom; and the same in two parts for row chunks: the
// summaries of a chunk's rows, and the path from their sums.
#include "core/fp_contract_off.h"

#include "vrelkoDevel.h"
#include "core/boost.h"
#include "core/family.h"
#include "core/spline.h"
#include <climits>
#include <cmath>

namespace {

// Above this many stacked columns (or more than there are rows), a linear
// base-learner's cross products are formed when it is first selected.
constexpr int kDenseColumns = 2048;
// The most functions of a basis of one value a row (a factor's levels).
constexpr int kLevels = 1 << 26;

struct BoostJob {
    vrelko::BoostProblem b;
    vrelko::Arena arena;
    int *path, *excluded;
    double *inc, *risk, *df;
    int status;
};

void run_boost(void *args, double *, const vrelko::Interrupt *irq) {
    BoostJob *j = (BoostJob *)args;
    const vrelko::BoostMemory mem = {vrelko::Arena::take, &j->arena};
    j->status = vrelko::boost_l2(vrelko::best_isa(), j->b, mem, j->path, j->inc, j->risk, j->df,
                                 j->excluded, irq);
}

// Checks x (n x p doubles or NULL) and smoothers (pairs of n x k doubles)
// and counts their stacked columns (with ones and the residual) and the
// widest smoother.
void check_learners(SEXP x, SEXP smoothers, int n, int *p, int *nb, int *stacked, int *wmax) {
    *p = 0;
    if (x != R_NilValue) {
        int rows;
        if (!vrelko::double_matrix(x, &rows, p)) Rf_error("'x' must be a double matrix or NULL");
        if (rows != n) Rf_error("'x' must have one row per element of 'residual'");
    }
    if (TYPEOF(smoothers) != VECSXP) Rf_error("'smoothers' must be a list");
    *nb = LENGTH(smoothers);
    double count = (double)*p + 2.0;  // the columns of x and the left factors, ones, residual
    *wmax = 1;
    for (int s = 0; s < *nb; ++s) {
        SEXP pair = VECTOR_ELT(smoothers, s);
        int lr, lc, rr, rc;
        if (TYPEOF(pair) != VECSXP || LENGTH(pair) != 2 ||
            !vrelko::double_matrix(VECTOR_ELT(pair, 0), &lr, &lc) ||
            !vrelko::double_matrix(VECTOR_ELT(pair, 1), &rr, &rc))
            Rf_error("every element of 'smoothers' must be a list of two double matrices");
        if (lr != n || rr != n || lc != rc || lc < 1)
            Rf_error("the matrices of an element of 'smoothers' must both be n x k, k >= 1");
        count += lc;
        if (lc > *wmax) *wmax = lc;
    }
    if (count > (double)INT_MAX / 2) Rf_error("'x' and 'smoothers' have too many columns together");
    *stacked = (int)count;
}

void check_weights(SEXP weights, int n) {
    if (weights != R_NilValue && (TYPEOF(weights) != REALSXP || XLENGTH(weights) != n))
        Rf_error("'weights' must be NULL or a double vector with one value per row");
}

bool check_intercept(SEXP intercept) {
    if (TYPEOF(intercept) != LGLSXP || LENGTH(intercept) != 1 || LOGICAL(intercept)[0] == NA_LOGICAL)
        Rf_error("'intercept' must be TRUE or FALSE");
    return LOGICAL(intercept)[0] != 0;
}

int residual_rows(SEXP residual) {
    if (TYPEOF(residual) != REALSXP) Rf_error("'residual' must be a double vector");
    if (XLENGTH(residual) > INT_MAX) Rf_error("'residual' is too long");
    return (int)XLENGTH(residual);
}

// The problem's column pointers, widths and ones on R's heap, kept by the
// protected list keep (4 elements) before any job takes memory.
vrelko::BoostProblem problem_columns(SEXP keep, SEXP x, SEXP smoothers, SEXP residual, SEXP weights,
                                     bool with_ones, int n, int p, int nb) {
    const double **xc = vrelko::heap_pointers(keep, 0, p);
    const double *X = p > 0 ? REAL_RO(x) : nullptr;
    for (int j = 0; j < p; ++j) xc[j] = X + (ptrdiff_t)j * n;
    const double **lp = vrelko::heap_pointers(keep, 1, 2 * (R_xlen_t)nb), **rp = lp + nb;
    SET_VECTOR_ELT(keep, 2, Rf_allocVector(INTSXP, nb));
    int *width = INTEGER(VECTOR_ELT(keep, 2));
    for (int s = 0; s < nb; ++s) {
        SEXP pair = VECTOR_ELT(smoothers, s);
        lp[s] = REAL(VECTOR_ELT(pair, 0));
        rp[s] = REAL(VECTOR_ELT(pair, 1));
        width[s] = INTEGER(Rf_getAttrib(VECTOR_ELT(pair, 0), R_DimSymbol))[1];
    }
    double *ones = nullptr;
    if (with_ones) {
        SET_VECTOR_ELT(keep, 3, Rf_allocVector(REALSXP, n > 0 ? n : 1));
        ones = REAL(VECTOR_ELT(keep, 3));
        for (int i = 0; i < n; ++i) ones[i] = 1.0;
    }
    vrelko::BoostProblem b = {n, p, nb, xc, lp, rp, width, nullptr,
                              weights == R_NilValue ? nullptr : REAL_RO(weights), REAL_RO(residual), ones,
                              0.0, 0, false};
    return b;
}

double check_nu(SEXP nu) {
    if (TYPEOF(nu) != REALSXP || LENGTH(nu) != 1 || !std::isfinite(REAL(nu)[0]) || !(REAL(nu)[0] > 0.0))
        Rf_error("'nu' must be a finite number above 0");
    return REAL(nu)[0];
}

int check_mstop(SEXP mstop, int wmax) {
    if (TYPEOF(mstop) != INTSXP || LENGTH(mstop) != 1 || INTEGER(mstop)[0] == NA_INTEGER ||
        INTEGER(mstop)[0] < 0)
        Rf_error("'mstop' must be a count from 0 upward");
    const int M = INTEGER(mstop)[0];
    if ((double)M * wmax > (double)R_XLEN_T_MAX) Rf_error("'mstop' is too large");
    return M;
}

// A path's vector of coefficients set to zeros from `from` on: the path
// writes one coefficient per column of each step's learner, and the room
// past them holds zeros, not whatever R's allocator left.
void zero_coefficients(SEXP inc, R_xlen_t from) {
    double *v = REAL(inc);
    for (R_xlen_t i = from; i < XLENGTH(inc); ++i) v[i] = 0.0;
}

// A fresh vector of a path's coefficients, huge pages asked for, zeroed.
void fresh_coefficients(SEXP inc) {
    vrelko::prefer_huge_pages(REAL(inc), sizeof(double) * (size_t)XLENGTH(inc));
    zero_coefficients(inc, 0);
}

// The result list(path, inc, risk, df, excluded, lazy) for M steps, its
// coefficients zeroed unless `zero` is false (the caller zeroes the room past
// what the path wrote), with the job's outputs pointing into it; protected
// once (the caller unprotects it).
SEXP boost_result(BoostJob &job, int M, int wmax, int nlearn, bool lazy, bool zero = true) {
    SEXP res = Rf_protect(Rf_allocVector(VECSXP, 6));
    SET_VECTOR_ELT(res, 0, Rf_allocVector(INTSXP, M));
    SET_VECTOR_ELT(res, 1, Rf_allocVector(REALSXP, (R_xlen_t)M * wmax));
    SET_VECTOR_ELT(res, 2, Rf_allocVector(REALSXP, (R_xlen_t)M + 1));
    SET_VECTOR_ELT(res, 3, Rf_allocVector(REALSXP, M));
    SET_VECTOR_ELT(res, 4, Rf_allocVector(LGLSXP, nlearn));
    SET_VECTOR_ELT(res, 5, Rf_ScalarLogical(lazy));
    SEXP names = Rf_allocVector(STRSXP, 6);
    Rf_setAttrib(res, R_NamesSymbol, names);
    const char *labels[] = {"path", "inc", "risk", "df", "excluded", "lazy"};
    for (int i = 0; i < 6; ++i) SET_STRING_ELT(names, i, Rf_mkChar(labels[i]));
    job.arena.head = nullptr;
    job.path = INTEGER(VECTOR_ELT(res, 0));
    job.inc = REAL(VECTOR_ELT(res, 1));
    if (zero) fresh_coefficients(VECTOR_ELT(res, 1));
    else vrelko::prefer_huge_pages(job.inc, sizeof(double) * (size_t)XLENGTH(VECTOR_ELT(res, 1)));
    job.risk = REAL(VECTOR_ELT(res, 2));
    job.df = REAL(VECTOR_ELT(res, 3));
    job.excluded = LOGICAL(VECTOR_ELT(res, 4));
    job.status = 0;
    return res;
}

// After the job: its error, or the 1-based path.
void finish_path(const BoostJob &job, int M) {
    if (job.status == 2) Rf_error("no base-learner can be selected: every one fits zero to every residual");
    for (int m = 0; m < M; ++m) job.path[m] += 1;
}

struct CrossJob {
    vrelko::BoostProblem b;
    double *G, *H;
};

// An interrupt leaves by R's longjmp from the poll: the core's false return
// is not reached here.
void run_cross(void *args, double *scratch, const vrelko::Interrupt *irq) {
    CrossJob *j = (CrossJob *)args;
    (void)vrelko::boost_cross(vrelko::best_isa(), j->b, j->G, j->H, scratch, irq);
}

struct SummaryJob {
    vrelko::BoostSummaries b;
    BoostJob out;
};

void run_summaries(void *args, double *, const vrelko::Interrupt *irq) {
    SummaryJob *j = (SummaryJob *)args;
    const vrelko::BoostMemory mem = {vrelko::Arena::take, &j->out.arena};
    j->out.status = vrelko::boost_l2_summaries(vrelko::best_isa(), j->b, mem, j->out.path, j->out.inc,
                                               j->out.risk, j->out.df, j->out.excluded, irq);
}

}  // namespace

// list(path, inc, risk, df, excluded, lazy): see boost_l2 in core.h; path is
// 1-based and excluded logical.  x: an n x p double matrix or NULL;
// smoothers: a list of list(left, right), n x k double matrices; residual:
// y minus the offset; weights: n doubles or NULL; intercept: TRUE when the
// offset was estimated (its degree of freedom counted); skip: one flag per
// smoother that never fits anything but zero.
SEXP R_boost_l2(SEXP x, SEXP smoothers, SEXP residual, SEXP weights, SEXP intercept, SEXP nu,
                SEXP mstop, SEXP skip) {
    const int n = residual_rows(residual);
    int p, nb, Kz, wmax;
    check_learners(x, smoothers, n, &p, &nb, &Kz, &wmax);
    check_weights(weights, n);
    const bool with_ones = check_intercept(intercept);
    const double step = check_nu(nu);
    const int M = check_mstop(mstop, wmax);
    if (TYPEOF(skip) != INTSXP || LENGTH(skip) != nb)
        Rf_error("'skip' must be an integer vector with one flag per smoother");

    BoostJob job;
    const bool lazy = Kz > kDenseColumns || Kz > n;
    SEXP res = boost_result(job, M, wmax, p + nb, lazy);
    SEXP keep = Rf_protect(Rf_allocVector(VECSXP, 4));
    job.b = problem_columns(keep, x, smoothers, residual, weights, with_ones, n, p, nb);
    job.b.skip = INTEGER(skip);
    job.b.nu = step;
    job.b.mstop = M;
    job.b.lazy = lazy;
    vrelko::run_job({run_boost, &job, 0}, vrelko::Arena::release, &job.arena);
    finish_path(job, M);
    Rf_unprotect(2);
    return res;
}

// list(G, H): the summaries of boost_l2's rows (boost_cross in core.h), G
// (Kz x Kz) and H (Kr x Kz) over the stacked columns [x, the smoothers' left
// columns, ones when intercept, residual].  Arguments as R_boost_l2's.
SEXP R_boost_cross(SEXP x, SEXP smoothers, SEXP residual, SEXP weights, SEXP intercept) {
    const int n = residual_rows(residual);
    int p, nb, Kz, wmax;
    check_learners(x, smoothers, n, &p, &nb, &Kz, &wmax);
    check_weights(weights, n);
    const bool with_ones = check_intercept(intercept);
    if (!with_ones) --Kz;
    const int Kr = Kz - p - 1 - (with_ones ? 1 : 0);

    SEXP res = Rf_protect(Rf_allocVector(VECSXP, 2));
    SET_VECTOR_ELT(res, 0, Rf_allocMatrix(REALSXP, Kz, Kz));
    SET_VECTOR_ELT(res, 1, Rf_allocMatrix(REALSXP, Kr, Kz));
    SEXP names = Rf_allocVector(STRSXP, 2);
    Rf_setAttrib(res, R_NamesSymbol, names);
    SET_STRING_ELT(names, 0, Rf_mkChar("G"));
    SET_STRING_ELT(names, 1, Rf_mkChar("H"));
    SEXP keep = Rf_protect(Rf_allocVector(VECSXP, 4));
    CrossJob job;
    job.b = problem_columns(keep, x, smoothers, residual, weights, with_ones, n, p, nb);
    job.G = REAL(VECTOR_ELT(res, 0));
    job.H = REAL(VECTOR_ELT(res, 1));
    vrelko::run_job({run_cross, &job, vrelko::boost_cross_scratch_size(job.b)});
    Rf_unprotect(2);
    return res;
}

// boost_l2's result from the summaries of R_boost_cross (summed over row
// chunks): G and H as it gives them, widths the smoothers' column counts,
// the other arguments as R_boost_l2's; degrees FALSE leaves df NaN (the
// factored traces are most of the work at many smoother columns).  lazy is
// FALSE.
SEXP R_boost_l2_cross(SEXP G, SEXP H, SEXP widths, SEXP skip, SEXP intercept, SEXP nu, SEXP mstop,
                      SEXP degrees) {
    int Kz, cols;
    if (!vrelko::double_matrix(G, &Kz, &cols) || cols != Kz)
        Rf_error("'G' must be a square double matrix");
    if (TYPEOF(widths) != INTSXP) Rf_error("'widths' must be an integer vector");
    const int nb = LENGTH(widths);
    const bool with_ones = check_intercept(intercept);
    double Kr = 0.0;
    int wmax = 1;
    for (int s = 0; s < nb; ++s) {
        const int w = INTEGER(widths)[s];
        if (w == NA_INTEGER || w < 1) Rf_error("'widths' must hold counts from 1 upward");
        Kr += w;
        if (w > wmax) wmax = w;
    }
    const double p = (double)Kz - Kr - 1.0 - (with_ones ? 1.0 : 0.0);
    if (p < 0.0) Rf_error("'G' must have a row and column per stacked column: more than 'widths' give");
    int hr, hc;
    if (!vrelko::double_matrix(H, &hr, &hc) || hr != (int)Kr || hc != Kz)
        Rf_error("'H' must be a double matrix with a row per smoother column and the columns of 'G'");
    if (TYPEOF(skip) != INTSXP || LENGTH(skip) != nb)
        Rf_error("'skip' must be an integer vector with one flag per smoother");
    const double step = check_nu(nu);
    const int M = check_mstop(mstop, wmax);
    if (TYPEOF(degrees) != LGLSXP || LENGTH(degrees) != 1 || LOGICAL(degrees)[0] == NA_LOGICAL)
        Rf_error("'degrees' must be TRUE or FALSE");

    SummaryJob job;
    SEXP res = boost_result(job.out, M, wmax, (int)p + nb, false);
    job.b = {(int)p, nb, INTEGER(widths), INTEGER(skip), REAL(G), REAL(H), with_ones, step, M, LOGICAL(degrees)[0] != 0};
    vrelko::run_job({run_summaries, &job, 0}, vrelko::Arena::release, &job.out.arena);
    finish_path(job.out, M);
    Rf_unprotect(1);
    return res;
}

namespace vrelko {

// A basis's rows from R: list(first, values, k) as R_spline_basis gives
// them, or list(first, values, k, shape) with shape = c(run, stride) for
// values in runs (a tensor product's rows); first 1-based or NA.
BasisRows check_basis(SEXP b, int n) {
    const char *bad = "every element of 'bases' must be list(first, values, k) as R_spline_basis gives the rows, "
                      "or list(first, values, k, shape = c(run, stride))";
    int wr = 0, wc = 0;
    if (TYPEOF(b) != VECSXP || (LENGTH(b) != 3 && LENGTH(b) != 4) || TYPEOF(VECTOR_ELT(b, 0)) != INTSXP ||
        XLENGTH(VECTOR_ELT(b, 0)) != n || !vrelko::double_matrix(VECTOR_ELT(b, 1), &wr, &wc) || (wc != n && wc != 1) ||
        wr < 1 || wr > 1024 || TYPEOF(VECTOR_ELT(b, 2)) != INTSXP || LENGTH(VECTOR_ELT(b, 2)) != 1 ||
        INTEGER(VECTOR_ELT(b, 2))[0] < 1 || INTEGER(VECTOR_ELT(b, 2))[0] > (wr == 1 ? kLevels : kDenseColumns))
        Rf_error("%s", bad);
    int run = wr, stride = 0;
    if (LENGTH(b) == 4) {
        SEXP shape = VECTOR_ELT(b, 3);
        if (TYPEOF(shape) != INTSXP || LENGTH(shape) != 2 || INTEGER(shape)[0] == NA_INTEGER ||
            INTEGER(shape)[1] == NA_INTEGER)
            Rf_error("%s", bad);
        run = INTEGER(shape)[0];
        stride = INTEGER(shape)[1];
        if (run < 1 || wr % run != 0 || (wr > run && stride < run) || stride > kDenseColumns)
            Rf_error("an element of 'bases' has a shape whose runs do not split its rows' values in order");
    }
    // Values width x n, or width x 1: every row's the same.  Read in place
    // (a writable pointer to a vector held by a wrapper, as a factor's codes
    // may be, would copy it).
    const vrelko::BasisRows B = {INTEGER(VECTOR_ELT(b, 2))[0], wr, 1, INTEGER_RO(VECTOR_ELT(b, 0)),
                                 REAL_RO(VECTOR_ELT(b, 1)), run, stride, wc == n ? wr : 0};
    // The last function a row reaches, from its first: within the k.
    const int span = vrelko::basis_column(B, wr - 1) + 1;
    if (span > B.k) Rf_error("%s", bad);
    if (!vrelko::ints_in_range(B.first, n, 1, B.k - span + 1, true))
        Rf_error("an element of 'bases' has a first function outside 1 .. k - width + 1");
    return B;
}

BasisLearners read_bases(SEXP bases, SEXP solves, int n, int *wmax, SEXP *keep) {
    const char *bad = "'solves' must be a list of one k x k double matrix per element of 'bases', "
                      "or of k doubles (a diagonal solve) for a basis of one value a row";
    if (TYPEOF(bases) != VECSXP) Rf_error("'bases' must be a list");
    const int nl = LENGTH(bases);
    if (TYPEOF(solves) != VECSXP || LENGTH(solves) != nl) Rf_error("%s", bad);
    // The rows, solves and flags in R memory: nothing to free on an error.
    const size_t room = (size_t)(nl > 0 ? nl : 1);
    *keep = Rf_protect(Rf_allocVector(RAWSXP, (R_xlen_t)(room * (sizeof(vrelko::BasisRows) + sizeof(double *) + sizeof(int)))));
    vrelko::BasisRows *B = (vrelko::BasisRows *)(void *)RAW(*keep);
    const double **M = (const double **)(void *)(RAW(*keep) + room * sizeof(vrelko::BasisRows));
    int *diagonal = (int *)(void *)(RAW(*keep) + room * (sizeof(vrelko::BasisRows) + sizeof(double *)));
    for (int b = 0; b < nl; ++b) {
        B[b] = check_basis(VECTOR_ELT(bases, b), n);
        SEXP m = VECTOR_ELT(solves, b);
        int r, c;
        diagonal[b] = 0;
        if (vrelko::double_matrix(m, &r, &c)) {
            if (r != B[b].k || c != B[b].k || B[b].k > kDenseColumns) Rf_error("%s", bad);
        } else if (TYPEOF(m) == REALSXP && XLENGTH(m) == B[b].k && B[b].width == 1) {
            diagonal[b] = 1;
        } else {
            Rf_error("%s", bad);
        }
        M[b] = REAL(m);
        if (B[b].k > *wmax) *wmax = B[b].k;
    }
    return {nl, B, M, diagonal};
}


}  // namespace vrelko

// Boosting for the families of core/family.h.
namespace {

vrelko::Learners learners_of(const vrelko::BoostProblem &b, const vrelko::BasisLearners &bs) {
    return {b.n, b.p, b.nb, b.x, b.left, b.right, b.width, b.w, bs.nl, bs.B, bs.M, bs.diagonal};
}

struct FamilyJob {
    vrelko::Learners L;
    vrelko::Family fam;
    const double *y, *f0;
    double nu;
    int mstop, *path, status, at;
    double *inc, *risk, *f;
};

void run_family(void *args, double *scratch, const vrelko::Interrupt *irq) {
    FamilyJob *j = (FamilyJob *)args;
    j->status = vrelko::boost_family(vrelko::best_isa(), j->L, j->fam, j->y, j->f0, j->nu, j->mstop,
                                     scratch, j->path, j->inc, j->risk, j->f, &j->at, irq);
}

struct SetupJob {
    vrelko::Learners L;
    double *idg, *gram;
};

void run_setup(void *args, double *scratch, const vrelko::Interrupt *irq) {
    SetupJob *j = (SetupJob *)args;
    (void)vrelko::learners_setup(vrelko::best_isa(), j->L, j->idg, j->gram, scratch, irq);
}

vrelko::Family check_family(SEXP family, SEXP param) {
    if (TYPEOF(family) != INTSXP || LENGTH(family) != 1 || INTEGER(family)[0] == NA_INTEGER ||
        INTEGER(family)[0] < vrelko::kGaussian || INTEGER(family)[0] > vrelko::kExpectile)
        Rf_error("'family' must be a family code from 0 to 6");
    if (TYPEOF(param) != REALSXP || LENGTH(param) != 2)
        Rf_error("'param' must be two doubles: tau and delta");
    const double tau = REAL(param)[0], delta = REAL(param)[1];
    const vrelko::FamilyKind kind = (vrelko::FamilyKind)INTEGER(family)[0];
    if ((kind == vrelko::kQuantile || kind == vrelko::kExpectile) && !(tau > 0.0 && tau < 1.0))
        Rf_error("'param': tau must lie strictly between 0 and 1");
    if (kind == vrelko::kHuber && !(std::isfinite(delta) || std::isnan(delta)))
        Rf_error("'param': delta must be finite, or NA for the adaptive choice");
    return {kind, tau, delta};
}

void check_rows(SEXP v, int n, const char *message) {
    if (TYPEOF(v) != REALSXP || XLENGTH(v) != n) Rf_error("%s", message);
}

SEXP named_list(int count, const char *const *labels) {
    SEXP res = Rf_protect(Rf_allocVector(VECSXP, count));
    SEXP names = Rf_allocVector(STRSXP, count);
    Rf_setAttrib(res, R_NamesSymbol, names);
    for (int i = 0; i < count; ++i) SET_STRING_ELT(names, i, Rf_mkChar(labels[i]));
    return res;
}

}  // namespace

struct LevelsJob {
    vrelko::Learners L;
    const double *y, *offset;
    bool one_offset;
    double nu;
    int mstop;
    BoostJob out;
};

void run_levels(void *args, double *scratch, const vrelko::Interrupt *irq) {
    LevelsJob *j = (LevelsJob *)args;
    j->out.status = vrelko::boost_l2_levels(vrelko::best_isa(), j->L, j->y, j->offset, j->one_offset, j->nu,
                                            j->mstop, scratch, j->out.path, j->out.inc, j->out.risk,
                                            j->out.excluded, irq);
}

// list(path, inc, risk, f, offset): boost_family in core/family.h, path
// 1-based.  x, smoothers, weights as R_boost_l2's; y: n doubles; offset: n
// doubles, the linear predictor at step 0, or NULL for the family's
// loss-minimising constant (family_offset); family: its code (FamilyKind);
// param: c(tau, delta), delta NA or not above 0 for Huber's adaptive choice.
SEXP R_boost_family(SEXP x, SEXP smoothers, SEXP bases, SEXP solves, SEXP y, SEXP weights, SEXP offset,
                    SEXP family, SEXP param, SEXP nu, SEXP mstop) {
    const int n = residual_rows(y);
    int p, nb, Kz, wmax;
    check_learners(x, smoothers, n, &p, &nb, &Kz, &wmax);
    SEXP held;
    const vrelko::BasisLearners bs = vrelko::read_bases(bases, solves, n, &wmax, &held);
    check_weights(weights, n);
    if (offset != R_NilValue)
        check_rows(offset, n, "'offset' must be NULL or a double vector with one value per row");
    const vrelko::Family fam = check_family(family, param);
    const double step = check_nu(nu);
    const int M = check_mstop(mstop, wmax);

    const char *labels[] = {"path", "inc", "risk", "f", "offset"};
    SEXP res = named_list(5, labels);
    SET_VECTOR_ELT(res, 0, Rf_allocVector(INTSXP, M));
    SET_VECTOR_ELT(res, 1, Rf_allocVector(REALSXP, (R_xlen_t)M * wmax));
    SET_VECTOR_ELT(res, 2, Rf_allocVector(REALSXP, (R_xlen_t)M + 1));
    SET_VECTOR_ELT(res, 3, Rf_allocVector(REALSXP, n));
    SET_VECTOR_ELT(res, 4, Rf_allocVector(REALSXP, offset == R_NilValue ? 1 : 0));
    SEXP keep = Rf_protect(Rf_allocVector(VECSXP, 4));
    SEXP start = offset;
    if (offset == R_NilValue) {
        SEXP scratch = Rf_protect(Rf_allocVector(REALSXP, 2 * (R_xlen_t)n + 1));
        double c;
        if (!vrelko::family_offset(fam, REAL(y), weights == R_NilValue ? nullptr : REAL(weights), n,
                                   REAL(scratch), &c))
            Rf_error("the family's loss-minimising constant of 'y' is infinite");
        REAL(VECTOR_ELT(res, 4))[0] = c;
        start = Rf_allocVector(REALSXP, n);
        SET_VECTOR_ELT(keep, 3, start);
        for (int i = 0; i < n; ++i) REAL(start)[i] = c;
        Rf_unprotect(1);
    }
    const vrelko::BoostProblem b = problem_columns(keep, x, smoothers, y, weights, false, n, p, nb);
    FamilyJob job = {learners_of(b, bs), fam, REAL(y), REAL(start), step, M,
                     INTEGER(VECTOR_ELT(res, 0)), 0, 0, REAL(VECTOR_ELT(res, 1)),
                     REAL(VECTOR_ELT(res, 2)), REAL(VECTOR_ELT(res, 3))};
    fresh_coefficients(VECTOR_ELT(res, 1));
    vrelko::run_job({run_family, &job, vrelko::boost_family_scratch_size(job.L)});
    if (job.status == 2) Rf_error("no base-learner can be selected at step %d", job.at + 1);
    if (job.status == 3) Rf_error("the negative gradient is not finite at step %d", job.at + 1);
    for (int m = 0; m < M; ++m) job.path[m] += 1;
    Rf_unprotect(3);
    return res;
}

// list(idg, gram): the sums R_family_select needs, once per fit (learners_setup).
SEXP R_family_setup(SEXP x, SEXP smoothers, SEXP bases, SEXP solves, SEXP weights) {
    if (x != R_NilValue && TYPEOF(x) != REALSXP) Rf_error("'x' must be a double matrix or NULL");
    int n = 0, cols;
    if (x != R_NilValue && !vrelko::double_matrix(x, &n, &cols)) Rf_error("'x' must be a double matrix or NULL");
    if (x == R_NilValue && TYPEOF(smoothers) == VECSXP && LENGTH(smoothers) > 0) {
        SEXP pair = VECTOR_ELT(smoothers, 0);
        int c;
        if (TYPEOF(pair) == VECSXP && LENGTH(pair) == 2) (void)vrelko::double_matrix(VECTOR_ELT(pair, 0), &n, &c);
    }
    if (x == R_NilValue && !(TYPEOF(smoothers) == VECSXP && LENGTH(smoothers) > 0) && TYPEOF(bases) == VECSXP &&
        LENGTH(bases) > 0 && TYPEOF(VECTOR_ELT(bases, 0)) == VECSXP && LENGTH(VECTOR_ELT(bases, 0)) >= 1)
        n = (int)XLENGTH(VECTOR_ELT(VECTOR_ELT(bases, 0), 0));
    int p, nb, Kz, wmax;
    check_learners(x, smoothers, n, &p, &nb, &Kz, &wmax);
    SEXP held;
    const vrelko::BasisLearners bs = vrelko::read_bases(bases, solves, n, &wmax, &held);
    check_weights(weights, n);
    const char *labels[] = {"idg", "gram"};
    SEXP res = named_list(2, labels);
    SEXP keep = Rf_protect(Rf_allocVector(VECSXP, 4));
    SEXP ny = Rf_protect(Rf_allocVector(REALSXP, n));
    const vrelko::BoostProblem b = problem_columns(keep, x, smoothers, ny, weights, false, n, p, nb);
    SetupJob job = {learners_of(b, bs), nullptr, nullptr};
    SET_VECTOR_ELT(res, 0, Rf_allocVector(REALSXP, p));
    SET_VECTOR_ELT(res, 1, Rf_allocVector(REALSXP, (R_xlen_t)vrelko::learners_gram_size(job.L)));
    job.idg = REAL(VECTOR_ELT(res, 0));
    job.gram = REAL(VECTOR_ELT(res, 1));
    vrelko::run_job({run_setup, &job, vrelko::learners_scratch_size(job.L)});
    Rf_unprotect(4);
    return res;
}

// list(best, coef, fit): the learner (1-based) that best fits u by weighted
// least squares, nu times its coefficients, and f plus nu times its fitted
// values (f NULL: the fitted values alone), as R's f + fit (select_fit);
// best NA, no coefficients and fit NULL where u is not finite or no
// learner can be selected.  setup from R_family_setup on the same learners
// and weights.
SEXP R_family_select(SEXP x, SEXP smoothers, SEXP bases, SEXP solves, SEXP weights, SEXP setup, SEXP u,
                     SEXP nu, SEXP f) {
    const int n = residual_rows(u);
    int p, nb, Kz, wmax;
    check_learners(x, smoothers, n, &p, &nb, &Kz, &wmax);
    SEXP held;
    const vrelko::BasisLearners bs = vrelko::read_bases(bases, solves, n, &wmax, &held);
    check_weights(weights, n);
    const double step = check_nu(nu);
    if (TYPEOF(setup) != VECSXP || LENGTH(setup) != 2 || TYPEOF(VECTOR_ELT(setup, 0)) != REALSXP ||
        TYPEOF(VECTOR_ELT(setup, 1)) != REALSXP || XLENGTH(VECTOR_ELT(setup, 0)) != p)
        Rf_error("'setup' must be what R_family_setup gives for these learners");
    SEXP keep = Rf_protect(Rf_allocVector(VECSXP, 4));
    const vrelko::BoostProblem b = problem_columns(keep, x, smoothers, u, weights, false, n, p, nb);
    const vrelko::Learners L = learners_of(b, bs);
    if (XLENGTH(VECTOR_ELT(setup, 1)) != (R_xlen_t)vrelko::learners_gram_size(L))
        Rf_error("'setup' must be what R_family_setup gives for these learners");
    if (f != R_NilValue && (TYPEOF(f) != REALSXP || XLENGTH(f) != n))
        Rf_error("'f' must be NULL or a double vector with one value per row");
    const char *labels[] = {"best", "coef", "fit"};
    SEXP res = named_list(3, labels);
    SET_VECTOR_ELT(res, 0, Rf_allocVector(INTSXP, 1));
    SET_VECTOR_ELT(res, 2, Rf_allocVector(REALSXP, n));
    SEXP work = Rf_protect(Rf_allocVector(REALSXP, (R_xlen_t)vrelko::select_scratch_size(L)));
    SEXP coef = Rf_protect(Rf_allocVector(REALSXP, wmax));
    double *fit = REAL(VECTOR_ELT(res, 2));
    const int best = vrelko::all_finite(REAL(u), n)
                         ? vrelko::select_fit(vrelko::best_isa(), L, REAL(VECTOR_ELT(setup, 0)),
                                              REAL(VECTOR_ELT(setup, 1)), REAL(u), step, REAL(work),
                                              REAL(coef), fit)
                         : -1;
    if (best < 0) {
        INTEGER(VECTOR_ELT(res, 0))[0] = NA_INTEGER;
        SET_VECTOR_ELT(res, 2, R_NilValue);
    } else {
        INTEGER(VECTOR_ELT(res, 0))[0] = best + 1;
        if (f != R_NilValue)
            for (int i = 0; i < n; ++i) fit[i] = REAL(f)[i] + fit[i];
    }
    const int ws = best < 0 ? 0 : best < p ? 1 : best < p + nb ? INTEGER(VECTOR_ELT(keep, 2))[best - p]
                                                              : bs.B[best - p - nb].k;
    SET_VECTOR_ELT(res, 1, Rf_allocVector(REALSXP, ws));
    for (int a = 0; a < ws; ++a) REAL(VECTOR_ELT(res, 1))[a] = REAL(coef)[a];
    Rf_unprotect(5);
    return res;
}

// list(path, inc, risk, df, excluded, lazy) as R_boost_l2's (df NaN):
// boost_l2_levels in core/family.h, L2 boosting on the columns of x and the
// basis learners, a factor's (a diagonal solve) held by its levels.  x: an
// n x p double matrix or NULL; bases, solves as R_boost_family's; y: n
// doubles; offset: one double or n (the residual y - offset is formed in
// the library, not as an R vector); weights: n doubles or NULL.
SEXP R_boost_l2_levels(SEXP x, SEXP bases, SEXP solves, SEXP y, SEXP offset, SEXP weights, SEXP nu,
                       SEXP mstop) {
    if (TYPEOF(y) != REALSXP) Rf_error("'y' must be a double vector");
    if (XLENGTH(y) > INT_MAX) Rf_error("'y' is too long");
    const int n = (int)XLENGTH(y);
    if (TYPEOF(offset) != REALSXP || (XLENGTH(offset) != 1 && XLENGTH(offset) != n))
        Rf_error("'offset' must be a double vector of one value or one per element of 'y'");
    int p = 0, wmax = 1;
    if (x != R_NilValue) {
        int rows;
        if (!vrelko::double_matrix(x, &rows, &p)) Rf_error("'x' must be a double matrix or NULL");
        if (rows != n) Rf_error("'x' must have one row per element of 'y'");
    }
    SEXP held;
    const vrelko::BasisLearners bs = vrelko::read_bases(bases, solves, n, &wmax, &held);
    check_weights(weights, n);
    double dense = (double)p + 1.0;
    for (int b = 0; b < bs.nl; ++b) dense += bs.diagonal[b] ? 0.0 : bs.B[b].k;
    if (dense > kDenseColumns)
        Rf_error("'x' and the bases without a diagonal solve have more than 2047 columns together");
    const double step = check_nu(nu);
    const int M = check_mstop(mstop, wmax);
    LevelsJob job;
    // Each step writes its learner's coefficients: the room past them is
    // zeroed after the path, not all of it before (8 MB for 100 steps over a
    // factor of 10^4 levels).
    SEXP res = boost_result(job.out, M, wmax, p + bs.nl, false, false);
    for (int m = 0; m < M; ++m) job.out.df[m] = R_NaN;
    SEXP keep = Rf_protect(Rf_allocVector(VECSXP, 4));
    const vrelko::BoostProblem b = problem_columns(keep, x, R_NilValue, y, weights, false, n, p, 0);
    job.L = learners_of(b, bs);
    job.y = REAL_RO(y);
    job.offset = REAL_RO(offset);
    job.one_offset = XLENGTH(offset) == 1;
    job.nu = step;
    job.mstop = M;
    vrelko::run_job({run_levels, &job, vrelko::boost_l2_levels_scratch_size(job.L)});
    R_xlen_t written = 0;
    for (int m = 0; job.out.status == 0 && m < M; ++m) {
        const int j = job.out.path[m];
        written += j < p ? 1 : bs.B[j - p].k;
    }
    zero_coefficients(VECTOR_ELT(res, 1), written);
    finish_path(job.out, M);
    Rf_unprotect(3);
    return res;
}

// list(first, values, gram): the B-spline basis of degree `degree` on the
// strictly increasing `knots` at x, row by row (spline_rows in
// core/spline.h): first[i] the first of the degree + 1 functions that can
// be nonzero at x[i] (1-based; NA outside the basis's range, or at NaN),
// values the (degree + 1) x n matrix of their values (0 outside), gram the
// k x k B^T W B (weights NULL: ones) when `gram` is TRUE, else NULL.
SEXP R_spline_basis(SEXP knots, SEXP degree, SEXP x, SEXP weights, SEXP gram) {
    if (TYPEOF(knots) != REALSXP || XLENGTH(knots) < 2 || XLENGTH(knots) > 100000)
        Rf_error("'knots' must be a double vector of 2 to 100000 knots");
    const int nt = (int)XLENGTH(knots);
    const double *t = REAL(knots);
    for (int j = 0; j < nt; ++j)
        if (!std::isfinite(t[j]) || (j > 0 && !(t[j] > t[j - 1])))
            Rf_error("'knots' must be finite and strictly increasing");
    if (!((TYPEOF(degree) == INTSXP && LENGTH(degree) == 1 && INTEGER(degree)[0] != NA_INTEGER) ||
          (TYPEOF(degree) == REALSXP && LENGTH(degree) == 1 && REAL(degree)[0] == std::trunc(REAL(degree)[0]))))
        Rf_error("'degree' must be one whole number");
    const double dd = TYPEOF(degree) == INTSXP ? (double)INTEGER(degree)[0] : REAL(degree)[0];
    if (!(dd >= 0.0 && dd <= 31.0)) Rf_error("'degree' must lie between 0 and 31");
    const int d = (int)dd;
    if (nt < 2 * d + 2) Rf_error("'knots' must hold at least 2 (degree + 1) knots");
    if (TYPEOF(x) != REALSXP) Rf_error("'x' must be a double vector");
    if (XLENGTH(x) > INT_MAX / 32) Rf_error("'x' is too long");
    const int n = (int)XLENGTH(x), k = nt - d - 1;
    check_weights(weights, n);
    const double *w = weights == R_NilValue ? nullptr : REAL(weights);
    for (int i = 0; w && i < n; ++i)
        if (!(std::isfinite(w[i]) && w[i] >= 0.0)) Rf_error("'weights' must be finite and at least 0");
    if (TYPEOF(gram) != LGLSXP || LENGTH(gram) != 1 || LOGICAL(gram)[0] == NA_LOGICAL)
        Rf_error("'gram' must be TRUE or FALSE");
    const bool with_gram = LOGICAL(gram)[0] != 0;
    const char *labels[] = {"first", "values", "gram"};
    SEXP res = named_list(3, labels);
    SET_VECTOR_ELT(res, 0, Rf_allocVector(INTSXP, n));
    SET_VECTOR_ELT(res, 1, Rf_allocMatrix(REALSXP, d + 1, n));
    if (with_gram) SET_VECTOR_ELT(res, 2, Rf_allocMatrix(REALSXP, k, k));
    int *first = INTEGER(VECTOR_ELT(res, 0));
    const double *v = REAL(VECTOR_ELT(res, 1));
    vrelko::prefer_huge_pages(first, sizeof(int) * (size_t)n);
    vrelko::prefer_huge_pages(REAL(VECTOR_ELT(res, 1)), sizeof(double) * (size_t)n * (d + 1));
    vrelko::spline_rows(vrelko::best_isa(), t, nt, d, REAL(x), n, first, REAL(VECTOR_ELT(res, 1)));
    // B^T W B: the cross products of the one basis, no other column.
    if (with_gram) {
        const vrelko::BasisRows basis = {k, d + 1, 0, first, v, d + 1, 0, d + 1};
        SEXP scratch = Rf_protect(Rf_allocVector(REALSXP, (R_xlen_t)vrelko::basis_cross_scratch_size(0, &basis, 1)));
        (void)vrelko::basis_cross(vrelko::best_isa(), nullptr, 0, &basis, 1, nullptr, 0, w, n,
                                  REAL(VECTOR_ELT(res, 2)), REAL(scratch), nullptr);
        Rf_unprotect(1);
    }
    for (int i = 0; i < n; ++i) first[i] = first[i] < 0 ? NA_INTEGER : first[i] + 1;
    Rf_unprotect(1);
    return res;
}

namespace {

struct BasisCrossJob {
    const double *const *x, *const *tail;
    const vrelko::BasisRows *B;
    int p, nb, nt, n;
    const double *w;
    double *G;
};

void run_basis_cross(void *args, double *scratch, const vrelko::Interrupt *irq) {
    BasisCrossJob *j = (BasisCrossJob *)args;
    (void)vrelko::basis_cross(vrelko::best_isa(), j->x, j->p, j->B, j->nb, j->tail, j->nt, j->w, j->n, j->G,
                              scratch, irq);
}

}  // namespace

// G = Z^T W Z over the stacked columns [x, the bases' columns, ones when
// intercept, residual] (basis_cross in core/spline.h): bases a list of
// list(first, values, k) as R_spline_basis gives the rows (first 1-based or
// NA, values (width x n), k the basis's function count).
SEXP R_basis_cross(SEXP x, SEXP bases, SEXP residual, SEXP weights, SEXP intercept) {
    const int n = residual_rows(residual);
    int p = 0;
    if (x != R_NilValue) {
        int rows;
        if (!vrelko::double_matrix(x, &rows, &p)) Rf_error("'x' must be a double matrix or NULL");
        if (rows != n) Rf_error("'x' must have one row per element of 'residual'");
    }
    if (TYPEOF(bases) != VECSXP) Rf_error("'bases' must be a list");
    const int nb = LENGTH(bases);
    check_weights(weights, n);
    const bool with_ones = check_intercept(intercept);
    double count = (double)p + 1.0 + (with_ones ? 1.0 : 0.0);
    for (int s = 0; s < nb; ++s) count += vrelko::check_basis(VECTOR_ELT(bases, s), n).k;
    if (count > kDenseColumns) Rf_error("'x' and 'bases' have more than 2048 columns together");
    const int Kz = (int)count, nt = with_ones ? 2 : 1;
    SEXP G = Rf_protect(Rf_allocMatrix(REALSXP, Kz, Kz));
    SEXP keep = Rf_protect(Rf_allocVector(REALSXP, n > 0 ? n : 1));
    // Pointers and the ones column in R memory: nothing to free on an error.
    double *ones = REAL(keep);
    for (int i = 0; i < n; ++i) ones[i] = 1.0;
    SEXP ptrs = Rf_protect(Rf_allocVector(RAWSXP, (R_xlen_t)(p + 2) * sizeof(double *) +
                                                     (R_xlen_t)(nb > 0 ? nb : 1) * sizeof(vrelko::BasisRows)));
    const double **cols = (const double **)(void *)RAW(ptrs);
    vrelko::BasisRows *B = (vrelko::BasisRows *)(void *)(RAW(ptrs) + (p + 2) * sizeof(double *));
    for (int j = 0; j < p; ++j) cols[j] = REAL(x) + (ptrdiff_t)j * n;
    const double **tail = cols + p;
    tail[0] = ones;
    tail[with_ones ? 1 : 0] = REAL(residual);
    for (int s = 0; s < nb; ++s) B[s] = vrelko::check_basis(VECTOR_ELT(bases, s), n);
    BasisCrossJob job = {cols, tail, B, p, nb, nt, n, weights == R_NilValue ? nullptr : REAL(weights), REAL(G)};
    vrelko::run_job({run_basis_cross, &job, vrelko::basis_cross_scratch_size(p + nt, B, nb)});
    Rf_unprotect(3);
    return G;
}

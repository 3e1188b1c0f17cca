// Cox risk sets built once, R side: the constructor's arrays, and the
// gradient, log partial likelihood, risk-set sums and Cox boosting on them.
//
// A structure is the R list list(order, gfirst, sfirst, status, weights,
// entry, genter, before, efron, gslot, gdest, sslot, sdest, gcode, gbefore,
// ...) (0-based
// integer vectors; see RiskSets in core.h).  It is an ordinary R object, so it can be saved and sent to
// workers; every call checks that its indices stay inside their arrays
// before it reads through them, so a damaged structure gives an error or
// wrong numbers (a result element that a damaged move leaves unwritten
// holds whatever R's allocator left there), never an access outside an
// array.
#include "core/fp_contract_off.h"

#include "vrelkoDevel.h"
#include "core/risk_sets.h"
#include "core/family.h"
#include <climits>
#include <cmath>
#include <cstring>

namespace {

constexpr int kSetsFields = 15;

bool int_vector(SEXP x, R_xlen_t len) { return TYPEOF(x) == INTSXP && XLENGTH(x) == len; }

bool in_range(const int *v, R_xlen_t len, int lo, int hi) { return vrelko::ints_in_range(v, len, lo, hi, false); }

void bad_sets() { Rf_error("'sets' must be a risk-set structure from cox_risk_sets()"); }

// The moves of a structure read by read_sets, checked, into rs.
void with_moves(SEXP sets, vrelko::RiskSets &rs) {
    const int **mv[4] = {&rs.gslot, &rs.gdest, &rs.sslot, &rs.sdest};
    for (int i = 0; i < 4; ++i) {
        SEXP m = VECTOR_ELT(sets, 9 + i);
        if (!int_vector(m, rs.n) || !in_range(INTEGER(m), rs.n, 0, rs.n - 1)) bad_sets();
        *mv[i] = INTEGER(m);
    }
}

// The structure's arrays, checked: lengths, types and the ranges of every
// index the core reads through; with moves false the moves are left out
// (null: not read), for the coded path alone.
vrelko::RiskSets read_sets(SEXP sets, bool moves_too = true) {
    if (TYPEOF(sets) != VECSXP || XLENGTH(sets) < kSetsFields) bad_sets();
    SEXP order = VECTOR_ELT(sets, 0), gfirst = VECTOR_ELT(sets, 1), sfirst = VECTOR_ELT(sets, 2),
         status = VECTOR_ELT(sets, 3), weights = VECTOR_ELT(sets, 4), entry = VECTOR_ELT(sets, 5),
         genter = VECTOR_ELT(sets, 6), before = VECTOR_ELT(sets, 7), efron = VECTOR_ELT(sets, 8);
    if (TYPEOF(order) != INTSXP || XLENGTH(order) >= INT_MAX || TYPEOF(gfirst) != INTSXP ||
        XLENGTH(gfirst) < 1 || TYPEOF(sfirst) != INTSXP || XLENGTH(sfirst) < 2)
        bad_sets();
    vrelko::RiskSets rs;
    rs.n = (int)XLENGTH(order);
    rs.G = (int)XLENGTH(gfirst) - 1;
    rs.ns = (int)XLENGTH(sfirst) - 1;
    const bool counting = entry != R_NilValue;
    if (!int_vector(status, rs.n) || (weights != R_NilValue && (TYPEOF(weights) != REALSXP ||
                                                                XLENGTH(weights) != rs.n)) ||
        TYPEOF(efron) != LGLSXP || XLENGTH(efron) != 1 ||
        (counting && (!int_vector(entry, rs.n) || !int_vector(genter, rs.G) ||
                      !int_vector(before, rs.n))))
        bad_sets();
    rs.order = INTEGER(order);
    rs.gfirst = INTEGER(gfirst);
    rs.sfirst = INTEGER(sfirst);
    rs.status = INTEGER(status);
    rs.w = weights == R_NilValue ? nullptr : REAL(weights);
    rs.efron = LOGICAL(efron)[0] == TRUE;
    rs.entry = counting ? INTEGER(entry) : nullptr;
    rs.genter = counting ? INTEGER(genter) : nullptr;
    rs.before = counting ? INTEGER(before) : nullptr;
    if (rs.gfirst[0] != 0 || rs.gfirst[rs.G] != rs.n || rs.sfirst[0] != 0 || rs.sfirst[rs.ns] != rs.G)
        bad_sets();
    for (int g = 0; g < rs.G; ++g)
        if (rs.gfirst[g + 1] <= rs.gfirst[g]) bad_sets();
    for (int s = 0; s < rs.ns; ++s)
        if (rs.sfirst[s + 1] < rs.sfirst[s]) bad_sets();
    // order and status are not read through (status is a number): their
    // types and lengths suffice.
    rs.gslot = rs.gdest = rs.sslot = rs.sdest = nullptr;
    if (moves_too) with_moves(sets, rs);
    // Each observation's 2 g + status and, with entry times, its before,
    // where the build formed them (unweighted structures).
    SEXP gcode = VECTOR_ELT(sets, 13), gbefore = VECTOR_ELT(sets, 14);
    rs.gcode = rs.gbefore = nullptr;
    if (gcode != R_NilValue) {
        if (!int_vector(gcode, rs.n) || weights != R_NilValue || rs.n > vrelko::kMaxCoded ||
            rs.G > vrelko::kCodedGroups || (rs.n > 0 && !in_range(INTEGER(gcode), rs.n, 0, 2 * rs.G - 1)) ||
            (counting && (!int_vector(gbefore, rs.n) || !in_range(INTEGER(gbefore), rs.n, -1, rs.G - 1))))
            bad_sets();
        rs.gcode = INTEGER(gcode);
        if (counting) rs.gbefore = INTEGER(gbefore);
    }
    if (gbefore != R_NilValue && !rs.gbefore) bad_sets();
    if (counting) {
        if (!in_range(rs.entry, rs.n, 0, rs.n - 1) || !in_range(rs.before, rs.n, -1, rs.G - 1))
            bad_sets();
        for (int s = 0; s < rs.ns; ++s)
            for (int g = rs.sfirst[s]; g < rs.sfirst[s + 1]; ++g)
                if (rs.genter[g] < rs.gfirst[rs.sfirst[s]] || rs.genter[g] > rs.gfirst[rs.sfirst[s + 1]])
                    bad_sets();
    }
    return rs;
}

// One block of R's checked allocator for all arrays, freed by done_with
// before any error it raises (nothing in between can jump): no R vector, so
// a call gives the collector nothing to run for, and its pages may be huge
// ones.  Memory past an array is still the block's, so the sanitizers' build
// (VRELKO_GUARD_SCRATCH) puts guard values after each array and checks them
// once the core is done.
#ifdef VRELKO_GUARD_SCRATCH
constexpr size_t kGuard = 16;
#else
constexpr size_t kGuard = 0;
#endif
constexpr double kCanary = -1.2345678901234567e-300;
constexpr int kArrays = 5;

// count doubles from R's checked allocator, not zeroed (R_Realloc of a null
// pointer allocates): the core writes every array before it reads it (the
// moves' targets aside: moves_targets_zeroed), so calloc's zeroing of tens
// of MB would be a pass over memory for nothing.
double *uninitialised(size_t count) { return R_Realloc(nullptr, count, double); }

size_t array_size(const vrelko::RiskSets &rs, int a) {
    if (a == 0) return rs.n > 0 ? vrelko::sets_first_size(rs) : 1;
    return a < 3 ? (rs.n > 0 ? (size_t)rs.n : 1) : a == 3 ? vrelko::sets_hazard_size(rs) : vrelko::sets_scaled_size(rs);
}

vrelko::SetsScratch scratch_for(const vrelko::RiskSets &rs) {
    size_t total = 0;
    for (int a = 0; a < kArrays; ++a) total += array_size(rs, a) + kGuard;
    double *at = uninitialised(total);
    vrelko::prefer_huge_pages(at, total * sizeof(double));
    double *arrays[kArrays];
    for (int a = 0; a < kArrays; ++a) {
        const size_t count = array_size(rs, a);
        arrays[a] = at;
        for (size_t i = 0; i < kGuard; ++i) at[count + i] = kCanary;
        at += count + kGuard;
    }
    return {arrays[0], arrays[1], arrays[2], arrays[3], arrays[4]};
}

// count doubles of scratch (and the guard) in one block with huge pages
// where the kernel gives them (fresh pages of R vectors of this size cost a
// fault each 4 KiB); the caller makes no R call that can jump out before
// released() frees it.
double *guarded(size_t count) {
    double *a = uninitialised(count + kGuard);
    vrelko::prefer_huge_pages(a, (count + kGuard) * sizeof(double));
    for (size_t i = 0; i < kGuard; ++i) a[count + i] = kCanary;
    return a;
}

// Frees a guarded block; then an error if the guard was written.
void released(double *a, size_t count) {
    bool overrun = false;
    for (size_t i = 0; i < kGuard; ++i) overrun = overrun || a[count + i] != kCanary;
    R_Free(a);
    if (overrun) Rf_error("scratch memory overrun");
}

// The two arrays that the moves write through (n doubles each) set to
// zeros: the rest of the scratch is written before it is read, and these
// are too unless a damaged structure's moves, in range, are no permutation;
// its places left unwritten then read as zeros, not as what the block held.
void moves_targets_zeroed(const vrelko::RiskSets &rs, double *first, double *second) {
    std::memset(first, 0, sizeof(double) * (size_t)rs.n);
    std::memset(second, 0, sizeof(double) * (size_t)rs.n);
}

void done_with(const vrelko::RiskSets &rs, const vrelko::SetsScratch &s) {
    const double *arrays[kArrays] = {s.a, s.b, s.c, s.g, s.r};
    int overrun = -1;
    for (int a = 0; a < kArrays; ++a)
        for (size_t i = 0; i < kGuard; ++i)
            if (arrays[a][array_size(rs, a) + i] != kCanary) overrun = a;
    double *block = s.a;  // the block's start
    R_Free(block);
    if (overrun >= 0) Rf_error("scratch memory overrun (array %d)", overrun);
}

void check_values(SEXP x, int n, const char *message) {
    if (TYPEOF(x) != REALSXP || XLENGTH(x) != n) Rf_error("%s", message);
}

SEXP int_result(SEXP res, int i, const char *label, SEXP names, R_xlen_t len) {
    SET_VECTOR_ELT(res, i, Rf_allocVector(INTSXP, len));
    SET_STRING_ELT(names, i, Rf_mkChar(label));
    return VECTOR_ELT(res, i);
}

struct CoxBoostJob {
    vrelko::RiskSets rs;
    const double *const *x;
    int p, mstop, status;
    double nu, *eta, *inc, *risk, *xtx;
    int *path;
};

void run_boost_cox(void *args, double *scratch, const vrelko::Interrupt *irq) {
    CoxBoostJob *j = (CoxBoostJob *)args;
    j->status = vrelko::boost_cox(vrelko::best_isa(), j->rs, j->x, j->p, j->nu, j->mstop, j->eta,
                                  j->path, j->inc, j->risk, j->xtx, scratch, irq);
}

struct CoxLearnersJob {
    vrelko::RiskSets rs;
    vrelko::Learners L;
    CoxBoostJob job;
    int at;
};

void run_boost_cox_learners(void *args, double *scratch, const vrelko::Interrupt *irq) {
    CoxLearnersJob *j = (CoxLearnersJob *)args;
    j->job.status = vrelko::boost_cox_learners(vrelko::best_isa(), j->rs, j->L, j->job.nu, j->job.mstop, j->job.eta,
                                               j->job.path, j->job.inc, j->job.risk, j->job.xtx, &j->at, scratch, irq);
}

}  // namespace

// list(order, gfirst, sfirst, status, weights, entry, genter, before,
// gslot, gdest, sslot, sdest), 0-based (see RiskSets).  stop: n times;
// start: n entry times or NULL; status: n values 0/1 (integer or double);
// strata: n codes 1 .. ns or NULL; ns: the number of strata; weights: n
// doubles or NULL; timefix: TRUE to tie times equal up to rounding first.
SEXP R_risk_sets(SEXP stop, SEXP start, SEXP status, SEXP strata, SEXP ns, SEXP weights,
                 SEXP timefix) {
    if (TYPEOF(stop) != REALSXP || XLENGTH(stop) >= INT_MAX - 4096)
        Rf_error("'stop' must be a double vector");
    const int n = (int)XLENGTH(stop);
    if (start != R_NilValue) check_values(start, n, "'start' must be NULL or a double vector as long as 'stop'");
    bool status_ok = XLENGTH(status) == n && (TYPEOF(status) == INTSXP || TYPEOF(status) == REALSXP);
    if (status_ok && TYPEOF(status) == INTSXP) status_ok = in_range(INTEGER(status), n, 0, 1);
    if (status_ok && TYPEOF(status) == REALSXP) {
        const double *v = REAL(status);
        for (int k = 0; k < n && status_ok; ++k) status_ok = v[k] == 0.0 || v[k] == 1.0;
    }
    if (!status_ok) Rf_error("'status' must be a vector of 0 and 1 as long as 'stop'");
    if (TYPEOF(ns) != INTSXP || XLENGTH(ns) != 1 || INTEGER(ns)[0] < 1 || INTEGER(ns)[0] > (n > 1 ? n : 1))
        Rf_error("'ns' must be a count of strata from 1 to n");
    const int S = INTEGER(ns)[0];
    if (strata != R_NilValue && (!int_vector(strata, n) || !in_range(INTEGER(strata), n, 1, S)))
        Rf_error("'strata' must be NULL or an integer vector of codes 1 .. ns as long as 'stop'");
    if (strata == R_NilValue && S != 1) Rf_error("'ns' must be 1 without 'strata'");
    if (weights != R_NilValue) check_values(weights, n, "'weights' must be NULL or a double vector as long as 'stop'");
    if (TYPEOF(timefix) != LGLSXP || XLENGTH(timefix) != 1 || LOGICAL(timefix)[0] == NA_LOGICAL)
        Rf_error("'timefix' must be TRUE or FALSE");
    const double *t = REAL(stop), *t0 = start == R_NilValue ? nullptr : REAL(start);
    for (int k = 0; k < n; ++k)
        if (t[k] != t[k] || (t0 && !(t0[k] < t[k])))
            Rf_error("every 'stop' must be a number and every 'start' below its 'stop'");

    // Everything the core writes but its scratch is on R's heap, protected by
    // one list.
    SEXP keep = Rf_protect(Rf_allocVector(VECSXP, 8));
    int *st = nullptr;
    if (TYPEOF(status) == INTSXP) {
        st = INTEGER(status);
    } else {
        SET_VECTOR_ELT(keep, 5, Rf_allocVector(INTSXP, n));
        st = INTEGER(VECTOR_ELT(keep, 5));
        const double *v = REAL(status);
        for (int k = 0; k < n; ++k) st[k] = v[k] != 0.0;
    }
    // The tolerance of all.equal: sqrt(DBL_EPSILON).  Right-censored times
    // are fixed on their sorted keys inside the build; with entry times both
    // kinds are fixed together first.
    const double tol = 1.4901161193847656e-08;
    if (LOGICAL(timefix)[0] && t0) {
        SET_VECTOR_ELT(keep, 6, Rf_allocVector(REALSXP, (R_xlen_t)n * 2));
        double *fixed = REAL(VECTOR_ELT(keep, 6));
        const size_t fix_size = vrelko::timefix_scratch_size(n, true);
        double *fix_scratch = guarded(fix_size);
        const bool fixed_ok = vrelko::timefix(t, t0, n, tol, fixed, fixed + n, fix_scratch);
        released(fix_scratch, fix_size);
        if (!fixed_ok) {
            int bad = 0;
            while (fixed[n + bad] < fixed[bad]) ++bad;
            Rf_error("timefix = TRUE makes the interval (start, stop] of row %d empty; give timefix = FALSE",
                     bad + 1);
        }
        t = fixed;
        t0 = fixed + n;
    }
    SET_VECTOR_ELT(keep, 1, Rf_allocVector(INTSXP, (R_xlen_t)n + 1));  // gfirst, room for n groups
    SET_VECTOR_ELT(keep, 2, Rf_allocVector(INTSXP, t0 ? n : 0));       // genter, room for n groups
    SEXP res = Rf_allocVector(VECSXP, 14);
    SET_VECTOR_ELT(keep, 3, res);
    SEXP names = Rf_allocVector(STRSXP, 14);
    Rf_setAttrib(res, R_NamesSymbol, names);
    const char *labels[] = {"order", "gfirst", "sfirst", "status", "weights", "entry", "genter",
                            "before", "gslot", "gdest", "sslot", "sdest", "gcode", "gbefore"};
    for (int i = 0; i < 14; ++i) SET_STRING_ELT(names, i, Rf_mkChar(labels[i]));
    vrelko::RiskArrays a;
    a.order = INTEGER(int_result(res, 0, "order", names, n));
    a.sfirst = INTEGER(int_result(res, 2, "sfirst", names, (R_xlen_t)S + 1));
    a.status = INTEGER(int_result(res, 3, "status", names, n));
    a.w = nullptr;
    if (weights != R_NilValue) {
        SET_VECTOR_ELT(res, 4, Rf_allocVector(REALSXP, n));
        a.w = REAL(VECTOR_ELT(res, 4));
    }
    a.entry = a.before = nullptr;
    if (t0) {
        a.entry = INTEGER(int_result(res, 5, "entry", names, n));
        a.before = INTEGER(int_result(res, 7, "before", names, n));
    }
    a.gslot = INTEGER(int_result(res, 8, "gslot", names, n));
    a.gdest = INTEGER(int_result(res, 9, "gdest", names, n));
    a.sslot = INTEGER(int_result(res, 10, "sslot", names, n));
    a.sdest = INTEGER(int_result(res, 11, "sdest", names, n));
    int *codes = nullptr;
    if (strata != R_NilValue) {
        SET_VECTOR_ELT(keep, 4, Rf_allocVector(INTSXP, n));
        codes = INTEGER(VECTOR_ELT(keep, 4));
        const int *v = INTEGER(strata);
        for (int k = 0; k < n; ++k) codes[k] = v[k] - 1;
    }
    a.gfirst = INTEGER(VECTOR_ELT(keep, 1));
    a.genter = t0 ? INTEGER(VECTOR_ELT(keep, 2)) : nullptr;
    const vrelko::CoxData d = {n, t, t0, st, codes, S,
                               weights == R_NilValue ? nullptr : REAL(weights),
                               LOGICAL(timefix)[0] && !t0 ? tol : 0.0};
    // The scratch last: no R call until it is freed.
    const size_t build_size = vrelko::build_scratch_size(n, S);
    double *build_scratch = guarded(build_size);
    const int G = vrelko::risk_sets_build(d, a, build_scratch);
    released(build_scratch, build_size);
    int *gfirst = INTEGER(int_result(res, 1, "gfirst", names, (R_xlen_t)G + 1));
    for (int g = 0; g <= G; ++g) gfirst[g] = a.gfirst[g];
    if (t0) {
        int *genter = INTEGER(int_result(res, 6, "genter", names, G));
        for (int g = 0; g < G; ++g) genter[g] = a.genter[g];
    }
    if (weights == R_NilValue && n <= vrelko::kMaxCoded && G <= vrelko::kCodedGroups)
        vrelko::risk_sets_codes(a.order, gfirst, a.status, a.before, G, n,
                                INTEGER(int_result(res, 12, "gcode", names, n)),
                                t0 ? INTEGER(int_result(res, 13, "gbefore", names, n)) : nullptr);
    Rf_unprotect(1);
    return res;
}

namespace {

// The gradient (out, or null) and log likelihood (ll, or null) on the coded
// path alone where the structure has it, with that path's checks and
// scratch (the moves are neither checked nor read); false where the full
// path must run.
bool coded_first(const vrelko::RiskSets &rs, const double *eta, double *out, double *ll, bool *finite) {
    if (!vrelko::sets_coded(rs)) return false;
    const size_t size = vrelko::sets_coded_size(rs);
    double *scratch = guarded(size);
    const bool ok = vrelko::sets_gradient_coded(vrelko::best_isa(), rs, eta, out, ll, scratch, finite);
    released(scratch, size);
    return ok;
}


}  // namespace

// The negative gradient (out, or null) and the log likelihood (ll, or
// null) at eta: the coded path first where the structure has it, then the
// full checks and scratch where that path must hand over; with finite
// (non-null) whether every eta and residual is finite.
void gradient_of(SEXP sets, const vrelko::RiskSets &rs, const double *eta, double *out, double *ll,
                 bool *finite) {
    if (coded_first(rs, eta, out, ll, finite)) return;
    vrelko::RiskSets full = rs;
    with_moves(sets, full);
    const vrelko::SetsScratch s = scratch_for(full);
    moves_targets_zeroed(full, ll ? s.a : s.b, s.c);
    vrelko::sets_gradient(vrelko::best_isa(), full, eta, out, ll, s, finite);
    done_with(full, s);
}

// The negative gradient at eta (n doubles), with the attribute nonfinite
// (TRUE) where an eta or a residual is not finite: the R function, which
// then names them, checks neither itself.
SEXP R_sets_gradient(SEXP sets, SEXP eta) {
    const vrelko::RiskSets rs = read_sets(sets, false);
    check_values(eta, rs.n, "'eta' must be a double vector with one value per observation");
    SEXP res = Rf_protect(Rf_allocVector(REALSXP, rs.n));
    bool finite = true;
    gradient_of(sets, rs, REAL(eta), REAL(res), nullptr, &finite);
    if (!finite) {
        SEXP name = Rf_install("nonfinite"), flag = Rf_protect(Rf_ScalarLogical(TRUE));
        Rf_setAttrib(res, name, flag);
        Rf_unprotect(1);
    }
    Rf_unprotect(1);
    return res;
}

// The log partial likelihood at eta.
SEXP R_sets_loglik(SEXP sets, SEXP eta) {
    const vrelko::RiskSets rs = read_sets(sets, false);
    check_values(eta, rs.n, "'eta' must be a double vector with one value per observation");
    double ll = 0.0;
    gradient_of(sets, rs, REAL(eta), nullptr, &ll, nullptr);
    return Rf_ScalarReal(ll);
}

// The risk-set sum of values at every observation's stop time.
SEXP R_sets_risk(SEXP sets, SEXP values) {
    const vrelko::RiskSets rs = read_sets(sets);
    check_values(values, rs.n, "'values' must be a double vector with one value per observation");
    SEXP res = Rf_protect(Rf_allocVector(REALSXP, rs.n));
    const vrelko::SetsScratch s = scratch_for(rs);
    moves_targets_zeroed(rs, s.a, s.c);
    vrelko::sets_risk(rs, REAL(values), REAL(res), s);
    done_with(rs, s);
    Rf_unprotect(1);
    return res;
}

// c(concordant, discordant, tied): Harrell's concordance counts of
// right-censored risk sets at the ranks 1 .. K of a linear predictor.
SEXP R_sets_concordance(SEXP sets, SEXP rank, SEXP K) {
    const vrelko::RiskSets rs = read_sets(sets);
    if (rs.entry) Rf_error("'sets' must hold right-censored data");
    // The order is read through here.
    if (!in_range(rs.order, rs.n, 0, rs.n - 1)) bad_sets();
    if (TYPEOF(K) != INTSXP || XLENGTH(K) != 1 || INTEGER(K)[0] < 0 || INTEGER(K)[0] > rs.n)
        Rf_error("'K' must be a count from 0 to n");
    const int k = INTEGER(K)[0];
    if (!int_vector(rank, rs.n) || !in_range(INTEGER(rank), rs.n, 1, k))
        Rf_error("'rank' must be an integer vector of ranks 1 .. K with one value per observation");
    double *tree = (double *)R_alloc(2 * (size_t)k + 2, sizeof(double));
    for (size_t i = 0; i < 2 * (size_t)k + 2; ++i) tree[i] = 0.0;
    SEXP res = Rf_protect(Rf_allocVector(REALSXP, 3));
    vrelko::sets_concordance(rs, INTEGER(rank), k, tree, REAL(res));
    Rf_unprotect(1);
    return res;
}

// list(path (1-based), inc, risk (mstop + 1), eta, xtx): Cox boosting on
// the columns of x (n x p) from eta0.
SEXP R_boost_cox(SEXP sets, SEXP x, SEXP bases, SEXP solves, SEXP eta0, SEXP nu, SEXP mstop) {
    vrelko::RiskSets rs = read_sets(sets);
    int rows, p;
    if (!vrelko::double_matrix(x, &rows, &p) || rows != rs.n)
        Rf_error("'x' must be a double matrix with one row per observation");
    int wmax = 1;
    SEXP held;
    const vrelko::BasisLearners bs = vrelko::read_bases(bases, solves, rs.n, &wmax, &held);
    check_values(eta0, rs.n, "'eta0' must be a double vector with one value per observation");
    if (TYPEOF(nu) != REALSXP || XLENGTH(nu) != 1 || !(REAL(nu)[0] > 0.0) || !(REAL(nu)[0] < HUGE_VAL))
        Rf_error("'nu' must be a finite number above 0");
    if (TYPEOF(mstop) != INTSXP || XLENGTH(mstop) != 1 || INTEGER(mstop)[0] < 0)
        Rf_error("'mstop' must be a count from 0 upward");
    const int M = INTEGER(mstop)[0];
    if ((double)M * wmax > (double)R_XLEN_T_MAX) Rf_error("'mstop' is too large");
    SEXP res = Rf_protect(Rf_allocVector(VECSXP, 5));
    SEXP names = Rf_allocVector(STRSXP, 5);
    Rf_setAttrib(res, R_NamesSymbol, names);
    int *path = INTEGER(int_result(res, 0, "path", names, M));
    SET_VECTOR_ELT(res, 1, Rf_allocVector(REALSXP, (R_xlen_t)M * wmax));
    SET_VECTOR_ELT(res, 2, Rf_allocVector(REALSXP, (R_xlen_t)M + 1));
    SET_VECTOR_ELT(res, 3, Rf_allocVector(REALSXP, rs.n));
    SET_VECTOR_ELT(res, 4, Rf_allocVector(REALSXP, p));
    const char *labels[] = {"inc", "risk", "eta", "xtx"};
    for (int i = 0; i < 4; ++i) SET_STRING_ELT(names, i + 1, Rf_mkChar(labels[i]));
    SEXP cols = Rf_protect(Rf_allocVector(RAWSXP, (R_xlen_t)(p > 0 ? p : 1) * (R_xlen_t)sizeof(double *)));
    const double **xc = (const double **)(void *)RAW(cols);
    for (int j = 0; j < p; ++j) xc[j] = REAL(x) + (ptrdiff_t)j * rs.n;
    double *eta = REAL(VECTOR_ELT(res, 3));
    std::memcpy(eta, REAL(eta0), sizeof(double) * (size_t)rs.n);
    CoxBoostJob job = {rs, xc, p, M, 0, REAL(nu)[0], eta, REAL(VECTOR_ELT(res, 1)),
                       REAL(VECTOR_ELT(res, 2)), REAL(VECTOR_ELT(res, 4)), path};
    if (bs.nl == 0) {
        // Linear columns alone: boost_cox's own loop.
        vrelko::run_job({run_boost_cox, &job, vrelko::boost_cox_scratch_size(rs, p)});
        if (job.status == 2) Rf_error("no column of 'x' can be selected: every one is zero at the positive weights");
    } else {
        double *inc = job.inc;
        for (R_xlen_t i = 0; i < (R_xlen_t)M * wmax; ++i) inc[i] = 0.0;
        CoxLearnersJob lj = {rs, {rs.n, p, 0, xc, nullptr, nullptr, nullptr, nullptr, bs.nl, bs.B, bs.M, bs.diagonal}, job, 0};
        vrelko::run_job({run_boost_cox_learners, &lj, vrelko::boost_cox_learners_scratch_size(rs, lj.L)});
        if (lj.job.status == 2) Rf_error("no base-learner can be selected at step %d", lj.at + 1);
    }
    for (int m = 0; m < M; ++m) path[m] += 1;
    Rf_unprotect(3);
    return res;
}

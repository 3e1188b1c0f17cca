// Cox proportional-hazards support: the negative gradient of the partial
// likelihood (Breslow ties) and risk-set sums.  Observation k is in the risk
// set of j unless time[j] > time[k] (so ties and NaN times belong).
#pragma GCC optimize("fp-contract=off")
#ifdef __clang__
#pragma STDC FP_CONTRACT OFF
#endif

#include "kernels.h"
#include <algorithm>
#include <cmath>

// Computes risk-set sums and the partial likelihood's negative gradient by direct summation over
// pairs, a block of outputs at a time, and exposes both to R. cox_gradient first sums w * e over
// each risk set, since an event's terms are divided by its sum, then adds up the events' terms for
// the outputs taken in time order. The kernels return how many outputs they did, which moves the
// loops on. Between blocks the loops poll, and a false return travels up to the R entry points,
// which raise the interrupt.
#define VRELKO_KERNEL_FILE "cox_simd.h"
#include "simd_paths.h"
#undef VRELKO_KERNEL_FILE

namespace vrelko {

// An isa without a case here takes the portable kernel. The result is the number of outputs
// written from j0 on: it depends on the path's vector width and is smaller for the last, partial
// block.
int risk_block(Isa isa, const double *t, const double *val, int n, int j0, double *out) {
    switch (isa) {
#if VRELKO_X86
        case kAvx512: return avx512::risk_block(t, val, n, j0, out);
        case kAvx2: return avx2::risk_block(t, val, n, j0, out);
#endif
        default: return portable::risk_block(t, val, n, j0, out);
    }
}

int grad_block(Isa isa, const int *order, int n, int from, const double *t, const double *e,
               const double *ev, int ne, double *list, double *A) {
    switch (isa) {
#if VRELKO_X86
        case kAvx512: return avx512::grad_block(order, n, from, t, e, ev, ne, list, A);
        case kAvx2: return avx2::grad_block(order, n, from, t, e, ev, ne, list, A);
#endif
        default: return portable::grad_block(order, n, from, t, e, ev, ne, list, A);
    }
}

bool risk_sums(Isa isa, const double *t, const double *val, int n, double *out) {
    Poll poll = {0.0};
    for (int j0 = 0; j0 < n;) {
        const int nb = risk_block(isa, t, val, n, j0, out);
        j0 += nb;
        // On false, out is filled only up to j0.
        if (vrelko::poll(poll, (double)nb * n)) return false;
    }
    return true;
}

// Scratch layout: w*e, risk-set sums (then divisors), gradient sums, the
// events as (time, weight, divisor) triples, one block's event list, and the
// outputs' order by time (ints).
size_t cox_scratch_size(int n, int ne) {
    // With n = 5 and ne = 2 this is 15 + 12 + 3 + 2 + 1 = 33 doubles: order starts at 30, and its
    // n / 2 + 1 = 3 doubles have room for 5 ints, so an odd n fits too.
    return 3 * (size_t)n + 6 * (size_t)ne + 3 + (size_t)n / 2 + 1;
}

bool cox_gradient(Isa isa, int n, int ne, const double *t, const int *event,
                  const double *e, const double *w, double *scratch, double *out) {
    double *we = scratch, *S = we + n, *A = S + n, *evs = A + n;
    double *list = evs + 3 * (size_t)ne;
    int *order = (int *)(list + 3 * (size_t)ne + 3);

    for (int k = 0; k < n; ++k) we[k] = w[k] * e[k];
    if (!risk_sums(isa, t, we, n, S)) return false;
    for (int l = 0, i = 0; l < n; ++l) {
        // ne must be counted by this same low-bit test: evs has room for ne triples and i is not
        // checked against it.
        if (!(event[l] & 1)) continue;
        evs[3 * i] = t[l];
        evs[3 * i + 1] = w[l];
        // An event is in its own risk set, so where every weight there is 0 its own is too: the
        // divisor 1 makes its terms 0, where 0 / 0 would be NaN.
        evs[3 * i + 2] = S[l] == 0.0 ? 1.0 : S[l];
        ++i;
    }
    for (int k = 0; k < n; ++k) order[k] = k;
    // NaN times go last and compare equal to one another, which keeps the strict weak order
    // std::sort needs. grad_block drops events later than a block's last time, so it relies on
    // this order.
    std::sort(order, order + n, [t](int a, int b) {
        if (std::isnan(t[a])) return false;
        return std::isnan(t[b]) || t[a] < t[b];
    });
    Poll poll = {0.0};
    for (int from = 0; from < n;) {
        const int nb = grad_block(isa, order, n, from, t, e, evs, ne, list, A);
        from += nb;
        if (vrelko::poll(poll, 4.0 * nb * ne + ne)) return false;
    }
    // Times 1 and 2, both events, all weights and e 1: S is 2 and 1, A is 1/2 and 1/2 + 1, out is
    // 0.5 and -0.5.
    for (int k = 0; k < n; ++k) out[k] = (double)event[k] - A[k];
    return true;
}

}  // namespace vrelko

static void check_double(SEXP x, const char *message) {
    if (TYPEOF(x) != REALSXP) Rf_error("%s", message);
}

SEXP ngradientCoxPLik(SEXP time, SEXP event, SEXP linpred, SEXP weights) {
    check_double(time, "'time' must be a double vector");
    if (TYPEOF(event) != INTSXP) Rf_error("'event' must be an integer vector");
    check_double(linpred, "'linpred' must be a double vector");
    check_double(weights, "'weights' must be a double vector");
    const int n = LENGTH(time);
    if (XLENGTH(event) < n) Rf_error("'event' is shorter than 'time'");
    if (XLENGTH(linpred) < n) Rf_error("'linpred' is shorter than 'time'");
    if (XLENGTH(weights) < n) Rf_error("'weights' is shorter than 'time'");
    const int *ev = INTEGER(event);
    // NA_INTEGER is INT_MIN, whose low bit is 0: it would pass for a censored observation and
    // enter the result as a number.
    for (int i = 0; i < n; ++i)
        if (ev[i] == NA_INTEGER) Rf_error("'event' holds NA");
    const double *t = REAL(time);
    const double *w = REAL(weights);
    double *e = REAL(linpred);

    SEXP res = Rf_protect(Rf_allocVector(REALSXP, n));
    double *out = REAL(res);
    if (n == 0) {
        Rf_unprotect(1);
        return res;
    }
    int ne = 0;
    for (int i = 0; i < n; ++i) ne += ev[i] & 1;
    double *scratch = (double *)R_chk_calloc(vrelko::cox_scratch_size(n, ne), sizeof(double));
    // From here on linpred holds the exponentials.
    for (int i = 0; i < n; ++i) e[i] = std::exp(e[i]);
    if (!vrelko::cox_gradient(vrelko::best_isa(), n, ne, t, ev, e, w, scratch, out)) {
        // R does not reclaim this memory on a jump, so it is freed before the interrupt is raised.
        R_chk_free(scratch);
        vrelko::raise_interrupt();
    }
    R_chk_free(scratch);
    Rf_unprotect(1);
    return res;
}

// Times 1, 2, 2 with values 1, 2, 3 give 6, 5, 5: tied observations are in each other's risk sets.
SEXP R_risk(SEXP time, SEXP values) {
    check_double(time, "'time' must be a double vector");
    check_double(values, "'values' must be a double vector");
    const int n = LENGTH(time);
    if (XLENGTH(values) < n) Rf_error("'values' is shorter than 'time'");
    const double *t = REAL(time);
    const double *v = REAL(values);
    SEXP res = Rf_protect(Rf_allocVector(REALSXP, n));
    if (!vrelko::risk_sums(vrelko::best_isa(), t, v, n, REAL(res))) vrelko::raise_interrupt();
    Rf_unprotect(1);
    return res;
}

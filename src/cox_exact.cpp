// Cox proportional-hazards support, R side: the negative gradient of the
// partial likelihood and risk-set sums over the core's kernels.
#include "core/fp_contract_off.h"

#include "vrelkoDevel.h"
#include "core/cox_exact.h"
#include <cmath>

namespace {

// Connects R's entry points, and C++ callers with plain arrays, to the core's Cox routines. Each
// entry packs its arguments into a small struct on its own stack and hands run_job a function that
// unpacks it, with the scratch size in doubles; the struct only borrows its pointers. The number
// of events must be counted before the job is described, because the gradient's scratch size
// depends on it. The R route exponentiates linpred in place before the job, while the array route
// exponentiates eta into scratch within it.
struct Gradient {
    int n, ne;
    const double *t, *e, *w;
    const int *event;
    double *out;
};

// args must point to a Gradient whose e already holds exponentials; run_gradient_of_eta is the
// counterpart that takes the linear predictor itself.
void run_gradient(void *args, double *scratch, const vrelko::Interrupt *irq) {
    const Gradient *a = (const Gradient *)args;
    vrelko::cox_gradient(vrelko::best_isa(), a->n, a->ne, a->t, a->event, a->e, a->w, scratch,
                         a->out, irq);
}

struct Risk {
    int n;
    const double *t, *val;
    double *out;
};

void run_risk(void *args, double *scratch, const vrelko::Interrupt *irq) {
    const Risk *a = (const Risk *)args;
    vrelko::risk_sums(vrelko::best_isa(), a->t, a->val, a->n, a->out, scratch, irq);
}

// Rf_error does not return. The message goes through "%s", so a percent sign in it is not read as
// a format.
void check_double(SEXP x, const char *message) {
    if (TYPEOF(x) != REALSXP) Rf_error("%s", message);
}

}  // namespace

// The checks come before the allocation and the change to linpred, so a rejected call leaves its
// arguments as they were. Vectors longer than time are accepted and their excess is ignored.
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
    for (int i = 0; i < n; ++i)
        if (ev[i] == NA_INTEGER) Rf_error("'event' holds NA");
    double *e = REAL(linpred);
    // ne and out are placeholders here, set below once the events are counted and the result is
    // allocated.
    Gradient g = {n, 0, REAL(time), e, REAL(weights), ev, nullptr};

    SEXP res = Rf_protect(Rf_allocVector(REALSXP, n));
    g.out = REAL(res);
    if (n == 0) {
        Rf_unprotect(1);
        return res;
    }
    for (int i = 0; i < n; ++i) g.ne += ev[i] & 1;
    // linpred holds the exponentials from here on, also when the gradient is
    // interrupted: the poll runs only after this loop.
    for (int i = 0; i < n; ++i) e[i] = std::exp(e[i]);
    vrelko::run_job({run_gradient, &g, vrelko::cox_scratch_size(n, g.ne)});
    Rf_unprotect(1);
    return res;
}

namespace {

// The exponentials of eta into the first n doubles of the scratch, then the
// gradient: eta itself is left as it is.
void run_gradient_of_eta(void *args, double *scratch, const vrelko::Interrupt *irq) {
    Gradient *a = (Gradient *)args;
    for (int i = 0; i < a->n; ++i) scratch[i] = std::exp(a->e[i]);
    // The first n doubles hold the exponentials, so the core's own scratch starts after them; the
    // job's size must therefore be n plus cox_scratch_size.
    vrelko::cox_gradient(vrelko::best_isa(), a->n, a->ne, a->t, a->event, scratch, a->w,
                         scratch + a->n, a->out, irq);
}

}  // namespace

int vrelko::cox_gradient_arrays(const double *time, const int *event, const double *eta,
                                const double *weights, int n, double *out) {
    return cox_gradient_with(time, event, eta, weights, n, out, nullptr);
}

// Lets a caller size a buffer from n alone, before the events are known. An n of 0 or less needs
// none, as cox_gradient_with then returns before it starts a job.
size_t vrelko::cox_gradient_scratch(int n) {
    // The scratch grows with the number of events: n bounds it.
    return n > 0 ? (size_t)n + vrelko::cox_scratch_size(n, n) : 0;
}

// Returns 1 for a negative n and 0 otherwise; out is not touched unless n is positive. The arrays
// must hold n elements each, and event must be free of NA, which only the R entry checks.
int vrelko::cox_gradient_with(const double *time, const int *event, const double *eta,
                              const double *weights, int n, double *out, double *scratch) {
    if (n < 0) return 1;
    if (n == 0) return 0;
    Gradient g = {n, 0, time, eta, weights, event, out};
    for (int i = 0; i < n; ++i) g.ne += event[i] & 1;
    // Asks for what the counted events need, which is at most the bound cox_gradient_scratch
    // gives.
    vrelko::run_job({run_gradient_of_eta, &g, (size_t)n + vrelko::cox_scratch_size(n, g.ne), scratch});
    return 0;
}

int vrelko::risk_sums_arrays(const double *time, const double *values, int n, double *out) {
    return risk_sums_with(time, values, n, out, nullptr);
}

size_t vrelko::risk_sums_scratch(int n) { return n > 0 ? vrelko::risk_scratch_size(n) : 0; }

// Follows cox_gradient_with in its return codes and in leaving out alone when n is not positive.
int vrelko::risk_sums_with(const double *time, const double *values, int n, double *out,
                           double *scratch) {
    if (n < 0) return 1;
    if (n == 0) return 0;
    Risk r = {n, time, values, out};
    vrelko::run_job({run_risk, &r, vrelko::risk_scratch_size(n), scratch});
    return 0;
}

SEXP R_risk(SEXP time, SEXP values) {
    check_double(time, "'time' must be a double vector");
    check_double(values, "'values' must be a double vector");
    const int n = LENGTH(time);
    if (XLENGTH(values) < n) Rf_error("'values' is shorter than 'time'");
    // The pointers stay valid across the allocation below, since R's collector does not move
    // vectors.
    Risk r = {n, REAL(time), REAL(values), nullptr};
    SEXP res = Rf_protect(Rf_allocVector(REALSXP, n));
    r.out = REAL(res);
    vrelko::run_job({run_risk, &r, vrelko::risk_scratch_size(n)});
    Rf_unprotect(1);
    return res;
}

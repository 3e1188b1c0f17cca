// Loading the library: registration only, no state.  The .Call entry points
// are registered with their argument counts, so R refuses a call with the
// wrong count, and the lookup of unregistered symbols is turned off, so the
// array and dimension functions, which take raw pointers, cannot be reached
// through .Call.  The array functions and the risk-set sums on plain arrays
// are offered to other packages' compiled code through R_GetCCallable (see
// inst/include/vrelkoDevel.h).
#include "core/fp_contract_off.h"

#include "vrelkoDevel.h"
#include <R_ext/Rdynload.h>

namespace {

bool r_interrupt_poll(void *) {
    R_CheckUserInterrupt();
    return false;
}

// The risk-set sums of values over time[0 .. n-1] into out; 0 on success, 1
// when n is negative.  Scratch comes from R_alloc, which R releases when the
// calling .Call returns or an interrupt or error leaves it, so a jump out of
// the interrupt poll leaks nothing.  The pointers must not overlap out.
int risk_sums_arrays(const double *time, const double *values, int n, double *out) {
    if (n < 0) return 1;
    if (n == 0) return 0;
    double *scratch = (double *)R_alloc(vrelko::risk_scratch_size(n), sizeof(double));
    const vrelko::Interrupt irq = {r_interrupt_poll, nullptr};
    vrelko::risk_sums(vrelko::best_isa(), time, values, n, out, scratch, &irq);
    return 0;
}

const R_CallMethodDef call_methods[] = {
    {"sumdiag", (DL_FUNC)&sumdiag, 1},
    {"copymem", (DL_FUNC)&copymem, 1},
    {"R_trace_glvrelko", (DL_FUNC)&R_trace_glvrelko, 3},
    {"R_trace_gavrelko", (DL_FUNC)&R_trace_gavrelko, 3},
    {"ngradientCoxPLik", (DL_FUNC)&ngradientCoxPLik, 4},
    {"R_risk", (DL_FUNC)&R_risk, 2},
    {"R_ysum", (DL_FUNC)&R_ysum, 2},
    {"R_mcumsum", (DL_FUNC)&R_mcumsum, 1},
    {"R_hat_factored", (DL_FUNC)&R_hat_factored, 5},
    {"R_finite_columns", (DL_FUNC)&R_finite_columns, 2},
    {nullptr, nullptr, 0}};

}  // namespace

void R_init_vrelkoDevel(DllInfo *dll) {
    R_registerRoutines(dll, nullptr, call_methods, nullptr, nullptr);
    R_useDynamicSymbols(dll, FALSE);
    R_RegisterCCallable("vrelkoDevel", "C_dvecImat", (DL_FUNC)&C_dvecImat);
    R_RegisterCCallable("vrelkoDevel", "C_updateB", (DL_FUNC)&C_updateB);
    R_RegisterCCallable("vrelkoDevel", "C_matprod", (DL_FUNC)&C_matprod);
    R_RegisterCCallable("vrelkoDevel", "C_intmax", (DL_FUNC)&C_intmax);
    R_RegisterCCallable("vrelkoDevel", "risk_sums", (DL_FUNC)&risk_sums_arrays);
}

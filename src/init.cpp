// Loading the library: registration only, no state.  The .Call entry points
// are registered with their argument counts, so R refuses a call with the
// wrong count, and the lookup of unregistered symbols is turned off, so the
// array and dimension functions, which take raw pointers, cannot be reached
// through .Call.  The array functions and the risk-set sums on plain arrays
// are offered to other packages' compiled code through R_GetCCallable (see
// inst/include/vrelkoDevel.h).
#include "core/fp_contract_off.h"

#include "vrelkoDevel.h"
#include "core/aggregate.h"
#include "core/hat.h"
#include <R_ext/Rdynload.h>

namespace {

// R's routine tables hold every function as DL_FUNC; the cast goes through
// void (*)(void), which matches every function type, so -Wextra's
// cast-function-type stays quiet about this standard idiom.
template <class F>
DL_FUNC routine(F *f) {
    return reinterpret_cast<DL_FUNC>(reinterpret_cast<void (*)(void)>(f));
}

}  // namespace

void R_init_vrelkoDevel(DllInfo *dll) {
    // A local table: R copies it, and a namespace-scope one would need code
    // of its own to run at load (its initialiser is not constant).
    const R_CallMethodDef call_methods[] = {
        {"sumdiag", routine(&sumdiag), 1},
        {"copymem", routine(&copymem), 1},
        {"R_trace_glvrelko", routine(&R_trace_glvrelko), 3},
        {"R_trace_gavrelko", routine(&R_trace_gavrelko), 3},
        {"ngradientCoxPLik", routine(&ngradientCoxPLik), 4},
        {"R_risk", routine(&R_risk), 2},
        {"R_ysum", routine(&R_ysum), 2},
        {"R_mcumsum", routine(&R_mcumsum), 1},
        {"R_level_counts", routine(&R_level_counts), 2},
        {"R_weighted_totals", routine(&R_weighted_totals), 2},
        {"R_hat_factored", routine(&R_hat_factored), 5},
        {"R_finite_columns", routine(&R_finite_columns), 2},
        {"R_all_zero", routine(&R_all_zero), 1},
        {"R_matrix_columns", routine(&R_matrix_columns), 2},
        {"R_hat_traces", routine(&R_hat_traces), 5},
        {"R_boost_l2", routine(&R_boost_l2), 8},
        {"R_boost_cross", routine(&R_boost_cross), 5},
        {"R_boost_l2_cross", routine(&R_boost_l2_cross), 8},
        {"R_risk_sets", routine(&R_risk_sets), 7},
        {"R_sets_gradient", routine(&R_sets_gradient), 2},
        {"R_sets_loglik", routine(&R_sets_loglik), 2},
        {"R_sets_risk", routine(&R_sets_risk), 2},
        {"R_sets_concordance", routine(&R_sets_concordance), 3},
        {"R_boost_cox", routine(&R_boost_cox), 7},
        {"R_boost_family", routine(&R_boost_family), 11},
        {"R_family_setup", routine(&R_family_setup), 5},
        {"R_family_select", routine(&R_family_select), 9},
        {"R_spline_basis", routine(&R_spline_basis), 5},
        {"R_basis_cross", routine(&R_basis_cross), 5},
        {"R_boost_l2_levels", routine(&R_boost_l2_levels), 8},
        {nullptr, nullptr, 0}};
    R_registerRoutines(dll, nullptr, call_methods, nullptr, nullptr);
    R_useDynamicSymbols(dll, FALSE);
    R_RegisterCCallable("vrelkoDevel", "C_dvecImat", routine(&C_dvecImat));
    R_RegisterCCallable("vrelkoDevel", "C_updateB", routine(&C_updateB));
    R_RegisterCCallable("vrelkoDevel", "C_matprod", routine(&C_matprod));
    R_RegisterCCallable("vrelkoDevel", "C_intmax", routine(&C_intmax));
    R_RegisterCCallable("vrelkoDevel", "risk_sums", routine(&vrelko::risk_sums_arrays));
    R_RegisterCCallable("vrelkoDevel", "cox_gradient", routine(&vrelko::cox_gradient_arrays));
    R_RegisterCCallable("vrelkoDevel", "group_sums", routine(&vrelko::group_sums_arrays));
    R_RegisterCCallable("vrelkoDevel", "hat_factored", routine(&vrelko::hat_factored_arrays));
    R_RegisterCCallable("vrelkoDevel", "risk_sums_scratch", routine(&vrelko::risk_sums_scratch));
    R_RegisterCCallable("vrelkoDevel", "risk_sums_with", routine(&vrelko::risk_sums_with));
    R_RegisterCCallable("vrelkoDevel", "cox_gradient_scratch", routine(&vrelko::cox_gradient_scratch));
    R_RegisterCCallable("vrelkoDevel", "cox_gradient_with", routine(&vrelko::cox_gradient_with));
    R_RegisterCCallable("vrelkoDevel", "hat_factored_scratch", routine(&vrelko::hat_factored_scratch));
    R_RegisterCCallable("vrelkoDevel", "hat_factored_with", routine(&vrelko::hat_factored_with));
}

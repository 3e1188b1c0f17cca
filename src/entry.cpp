// Host interface and matrix utilities: the dimension functions, sumdiag,
// copymem, and the helpers every entry point uses (argument shape checks,
// interrupt polling, choice of kernel path).
#pragma GCC optimize("fp-contract=off")
#ifdef __clang__
#pragma STDC FP_CONTRACT OFF
#endif

#include "vrelkoDevel.h"

// R's own interrupt routine: signals the interrupt condition and jumps.
extern "C" void Rf_onintr(void);

namespace vrelko {

bool double_matrix(SEXP x, int *rows, int *cols) {
    if (TYPEOF(x) != REALSXP) return false;
    SEXP dim = Rf_getAttrib(x, R_DimSymbol);
    if (TYPEOF(dim) != INTSXP || LENGTH(dim) < 2) return false;
    const int r = INTEGER(dim)[0], c = INTEGER(dim)[1];
    if (r < 0 || c < 0 || (double)r * (double)c > (double)XLENGTH(x)) return false;
    *rows = r;
    *cols = c;
    return true;
}

static void check_interrupt(void *) { R_CheckUserInterrupt(); }

bool interrupt_pending() { return R_ToplevelExec(check_interrupt, nullptr) == FALSE; }

void raise_interrupt() {
    Rf_onintr();
    Rf_error("computation interrupted");
}

Isa best_isa() {
#if VRELKO_X86
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return kAvx512;
    if (__builtin_cpu_supports("avx2")) return kAvx2;
#endif
    return kPortable;
}

bool isa_supported(Isa isa) { return isa <= best_isa(); }

}  // namespace vrelko

static SEXP dim_of(SEXP x, int entries) {
    SEXP dim = Rf_getAttrib(x, R_DimSymbol);
    if (TYPEOF(dim) != INTSXP) Rf_error("'x' has no 'dim' attribute");
    if (LENGTH(dim) < entries) Rf_error("'dim' of 'x' has fewer than two entries");
    return dim;
}

int nrow(SEXP x) { return INTEGER(dim_of(x, 1))[0]; }

int ncol(SEXP x) { return INTEGER(dim_of(x, 2))[1]; }

SEXP sumdiag(SEXP x) {
    int n, p;
    if (!vrelko::double_matrix(x, &n, &p)) Rf_error("'x' must be a double matrix");
    if (p < n) Rf_error("'x' has fewer columns than rows");
    SEXP res = Rf_protect(Rf_allocVector(REALSXP, 1));
    const double *d = REAL(x);
    const ptrdiff_t stride = (ptrdiff_t)n + 1;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum = sum + d[i * stride];
    REAL(res)[0] = sum;
    Rf_unprotect(1);
    return res;
}

SEXP copymem(SEXP x) { return Rf_duplicate(x); }

// The R glue's own pieces: the dimension functions and the BLAS product, in
// an embedded R.
#include "test_util.h"
#include "vrelkoDevel.h"
#include <R_ext/Parse.h>

#include <string>

// Handler for R_tryCatchError: it calls R's conditionMessage on the condition and copies the text
// into the std::string behind out. The copy is made before anything else allocates in R, so msg
// needs no protection of its own.
static SEXP condition_message(SEXP cond, void *out) {
    SEXP call = Rf_protect(Rf_lang2(Rf_install("conditionMessage"), cond));
    SEXP msg = Rf_eval(call, R_BaseEnv);
    *(std::string *)out = CHAR(STRING_ELT(msg, 0));
    Rf_unprotect(1);
    return R_NilValue;
}

// Runs f(data) under R's error handling; returns the error message, or ""
// when no error was raised.
static std::string r_error_message(SEXP (*f)(void *), void *data) {
    std::string msg;
    // The handler runs only when f raises an error, so msg otherwise keeps its initial empty
    // value. f's own result is dropped.
    R_tryCatchError(f, data, condition_message, &msg);
    return msg;
}

// An empty double vector carrying the given 'dim' entries (none: no 'dim').
// The attribute is set directly, since setAttrib checks it against the length.
static SEXP with_dim(const std::vector<int> &dim) {
    SEXP x = Rf_protect(Rf_allocVector(REALSXP, 0));
    if (!dim.empty()) {
        SEXP d = Rf_protect(Rf_allocVector(INTSXP, (R_xlen_t)dim.size()));
        for (size_t i = 0; i < dim.size(); ++i) INTEGER(d)[i] = dim[i];
        // The attribute list is a single pairlist node tagged 'dim'. A dim of {3, 4} on this
        // vector of length 0 would fail the usual check, as 12 is not 0. d stays protected until x
        // holds it.
        SET_ATTRIB(x, Rf_cons(d, R_NilValue));
        SET_TAG(ATTRIB(x), R_DimSymbol);
        Rf_unprotect(1);
    }
    // The result leaves unprotected, so a caller must protect it before the next allocation.
    Rf_unprotect(1);
    return x;
}

TEST(Dimensions, FirstAndSecondExtent) {
    // Besides an ordinary matrix, the cases cover zero rows, where 0 is a valid extent and not an
    // error, and a three-way array, whose third extent is ignored.
    struct Case { std::vector<int> dim; int rows, cols; } cases[] = {
        {{3, 4}, 3, 4}, {{0, 5}, 0, 5}, {{2, 7, 3}, 2, 7}};
    for (const Case &c : cases) {
        SEXP x = Rf_protect(with_dim(c.dim));
        EXPECT_EQ(nrow(x), c.rows);
        EXPECT_EQ(ncol(x), c.cols);
        Rf_unprotect(1);
    }
}

TEST(Dimensions, MissingOrShortDimIsAnRError) {
    // The lambdas capture nothing, so they convert to the plain function pointer that
    // r_error_message takes; the object travels through the void pointer.
    auto row = [](void *x) -> SEXP { nrow((SEXP)x); return R_NilValue; };
    auto col = [](void *x) -> SEXP { ncol((SEXP)x); return R_NilValue; };
    // Protected because the error handling evaluates R code, which can trigger a collection while
    // the object is still needed.
    SEXP plain = Rf_protect(with_dim({}));
    EXPECT_EQ(r_error_message(row, plain), "'x' has no 'dim' attribute");
    EXPECT_EQ(r_error_message(col, plain), "'x' has no 'dim' attribute");
    // One entry is enough for nrow but not for ncol, so the same object must succeed in the first
    // and fail in the second with its own message.
    SEXP oned = Rf_protect(with_dim({3}));
    EXPECT_EQ(nrow(oned), 3);
    EXPECT_EQ(r_error_message(col, oned), "'dim' of 'x' has fewer than two entries");
    Rf_unprotect(2);
}

TEST(Matprod, ProductAndEmptyDimensions) {
    // [1 2; 3 4] %*% [5 6; 7 8] = [19 22; 43 50], exact in any BLAS.
    double a[] = {1, 3, 2, 4}, b[] = {5, 7, 6, 8}, out[4] = {-1, -1, -1, -1};
    // Matrices are stored by columns, hence a = {1, 3, 2, 4} for rows [1 2] and [3 4]. The first
    // result is 1 * 5 + 2 * 7 = 19 and the second, one row down, 3 * 5 + 4 * 7 = 43. The -1 fill
    // shows an entry left unwritten.
    C_matprod(a, 2, 2, b, 2, 2, out);
    EXPECT_EQ(std::vector<double>(out, out + 4), (std::vector<double>{19, 43, 22, 50}));
    // An inner dimension of 0 gives the all-zero product, with no BLAS call.
    double z[6] = {7, 7, 7, 7, 7, 7};
    // The inputs are null, so they must not be read, yet the 2 by 3 output still has to be filled:
    // the 7s must turn into zeros.
    C_matprod(nullptr, 2, 0, nullptr, 0, 3, z);
    EXPECT_EQ(std::vector<double>(z, z + 6), std::vector<double>(6, 0.0));
    double untouched[2] = {7, 7};
    // With no rows or no columns the product has no entries, so the output buffer must keep its
    // 7s.
    C_matprod(nullptr, 0, 3, nullptr, 3, 2, untouched);
    C_matprod(nullptr, 2, 3, nullptr, 3, 0, untouched);
    EXPECT_EQ(untouched[0], 7);
    EXPECT_EQ(untouched[1], 7);
}


// The value of R code, evaluated in the global environment.
static SEXP r_eval(const char *code) {
    ParseStatus status;
    SEXP text = Rf_protect(Rf_mkString(code));
    SEXP expr = Rf_protect(R_ParseVector(text, -1, &status, R_NilValue));
    // Only the first parsed expression is evaluated, so code of several statements has to be
    // wrapped in braces. The value is returned unprotected.
    SEXP value = Rf_eval(VECTOR_ELT(expr, 0), R_GlobalEnv);
    Rf_unprotect(2);
    return value;
}

static SEXP args_of(const char *code) {
    SEXP a = r_eval(code);
    // The binding keeps the list alive until the next call replaces it, so pointers into its
    // elements are good for one entry at a time.
    Rf_defineVar(Rf_install(".args"), a, R_GlobalEnv);  // kept from collection
    return a;
}

// Every entry point that runs kernels runs those of the widest path this
// CPU has (asked of the CPU, not of the dispatcher), and no other path's.
TEST(Glue, EveryEntryPointRunsTheWidestPath) {
    // Taking the last path as the widest relies on supported_paths listing them in ascending
    // width.
    const vrelko::Isa widest = supported_paths().back();
    // Shared data for the entries' argument strings. In R the colon binds tighter than %%, so tm
    // is (40:1) %% 9: forty times with only nine distinct values, which gives many ties.
    r_eval("{ set.seed(1); n <- 40; X <- matrix(rnorm(3 * n), n); V <- X / 100; tm <- as.double(n:1 %% 9);"
           " S <- diag(0.1, n); pair <- list(X[, 1:2], V[, 1:2]) }");
    SEXP sets;
    {
        SEXP a = args_of("list(tm, NULL, rep(c(0L, 1L), 20), NULL, 1L, NULL, TRUE)");
        SEXP r = R_risk_sets(VECTOR_ELT(a, 0), VECTOR_ELT(a, 1), VECTOR_ELT(a, 2), VECTOR_ELT(a, 3),
                             VECTOR_ELT(a, 4), VECTOR_ELT(a, 5), VECTOR_ELT(a, 6));
        Rf_defineVar(Rf_install("r"), r, R_GlobalEnv);
        // The sets functions take an unnamed list, so the order of these elements is part of the
        // interface, including the TRUE in ninth place. r is bound in the global environment first
        // so that this code can name its parts.
        sets = Rf_protect(r_eval("list(r$order, r$gfirst, r$sfirst, r$status, r$weights, r$entry, r$genter,"
                                 " r$before, TRUE, r$gslot, r$gdest, r$sslot, r$sdest, r$gcode, r$gbefore)"));
    }
    // The entries' argument strings refer to the sets by name, so they must be visible to R code.
    Rf_defineVar(Rf_install("sets"), sets, R_GlobalEnv);
    struct Entry {
        const char *name, *args;
        SEXP (*call)(SEXP a);
    } entries[] = {
        {"R_trace_glvrelko", "list(X, V, c(1L, 2L, 1L))",
         [](SEXP a) { return R_trace_glvrelko(VECTOR_ELT(a, 0), VECTOR_ELT(a, 1), VECTOR_ELT(a, 2)); }},
        {"R_trace_gavrelko", "list(40L, list(S), c(1L, 1L))",
         [](SEXP a) { return R_trace_gavrelko(VECTOR_ELT(a, 0), VECTOR_ELT(a, 1), VECTOR_ELT(a, 2)); }},
        {"ngradientCoxPLik", "list(tm, rep(1L, 40), numeric(40), rep(1, 40))",
         [](SEXP a) { return ngradientCoxPLik(VECTOR_ELT(a, 0), VECTOR_ELT(a, 1), VECTOR_ELT(a, 2), VECTOR_ELT(a, 3)); }},
        {"R_risk", "list(tm, X[, 1])", [](SEXP a) { return R_risk(VECTOR_ELT(a, 0), VECTOR_ELT(a, 1)); }},
        {"R_ysum", "list(X[, 1], rep(1:4, 10))", [](SEXP a) { return R_ysum(VECTOR_ELT(a, 0), VECTOR_ELT(a, 1)); }},
        {"R_hat_factored", "list(X, V, 1:3, c(1L, 2L), c(1L, 2L, 1L))",
         [](SEXP a) {
             // The plain argument lists are spread by position, so the R code in each string must
             // give its elements in the order of the function's parameters.
             return R_hat_factored(VECTOR_ELT(a, 0), VECTOR_ELT(a, 1), VECTOR_ELT(a, 2), VECTOR_ELT(a, 3),
                                   VECTOR_ELT(a, 4));
         }},
        {"R_hat_traces", "list(X, V, 1:3, c(1L, 2L), c(1L, 2L, 1L))",
         [](SEXP a) {
             return R_hat_traces(VECTOR_ELT(a, 0), VECTOR_ELT(a, 1), VECTOR_ELT(a, 2), VECTOR_ELT(a, 3),
                                 VECTOR_ELT(a, 4));
         }},
        {"R_boost_l2", "list(X, list(pair), X[, 1], NULL, TRUE, 0.1, 5L, 0L)",
         [](SEXP a) {
             return R_boost_l2(VECTOR_ELT(a, 0), VECTOR_ELT(a, 1), VECTOR_ELT(a, 2), VECTOR_ELT(a, 3),
                               VECTOR_ELT(a, 4), VECTOR_ELT(a, 5), VECTOR_ELT(a, 6), VECTOR_ELT(a, 7));
         }},
        {"R_boost_cross", "list(X, list(pair), X[, 1], NULL, TRUE)",
         [](SEXP a) {
             return R_boost_cross(VECTOR_ELT(a, 0), VECTOR_ELT(a, 1), VECTOR_ELT(a, 2), VECTOR_ELT(a, 3),
                                  VECTOR_ELT(a, 4));
         }},
        {"R_boost_l2_cross", "list(crossprod(cbind(X, 1, X[, 1])), matrix(0, 0, ncol(X) + 2), integer(0), integer(0), TRUE, 0.1, 5L, TRUE)",
         [](SEXP a) {
             // The matrix is the cross product of X, a constant column and the response, 5 by 5
             // for the three columns of X. The second argument has no rows but the same five
             // columns, and the two integer vectors are empty, so no factor learners take part.
             return R_boost_l2_cross(VECTOR_ELT(a, 0), VECTOR_ELT(a, 1), VECTOR_ELT(a, 2), VECTOR_ELT(a, 3),
                                     VECTOR_ELT(a, 4), VECTOR_ELT(a, 5), VECTOR_ELT(a, 6), VECTOR_ELT(a, 7));
         }},
        {"R_sets_gradient", "list(sets, X[, 1])",
         [](SEXP a) { return R_sets_gradient(VECTOR_ELT(a, 0), VECTOR_ELT(a, 1)); }},
        {"R_sets_loglik", "list(sets, X[, 1])",
         [](SEXP a) { return R_sets_loglik(VECTOR_ELT(a, 0), VECTOR_ELT(a, 1)); }},
        {"R_boost_cox", "list(sets, X, list(), list(), numeric(40), 0.1, 3L)",
         [](SEXP a) {
             // Both lists are empty, so only the plain columns of X are offered as learners.
             return R_boost_cox(VECTOR_ELT(a, 0), VECTOR_ELT(a, 1), VECTOR_ELT(a, 2), VECTOR_ELT(a, 3),
                                VECTOR_ELT(a, 4), VECTOR_ELT(a, 5), VECTOR_ELT(a, 6));
         }},
        {"C-callable risk_sums", "list(tm, X[, 1])",
         [](SEXP a) {
             // The result is discarded: this entry is here only for the kernels it runs, while the
             // later form with scratch compares values.
             std::vector<double> out(40);
             vrelko::risk_sums_arrays(REAL(VECTOR_ELT(a, 0)), REAL(VECTOR_ELT(a, 1)), 40, out.data());
             return R_NilValue;
         }},
        {"C-callable cox_gradient", "list(tm, rep(0:1, 20), X[, 1], rep(1, 40))",
         [](SEXP a) {
             std::vector<double> out(40);
             vrelko::cox_gradient_arrays(REAL(VECTOR_ELT(a, 0)), INTEGER(VECTOR_ELT(a, 1)),
                                         REAL(VECTOR_ELT(a, 2)), REAL(VECTOR_ELT(a, 3)), 40, out.data());
             return R_NilValue;
         }},
        {"C-callable group_sums", "list(X[, 1], rep(1:4, 10))",
         [](SEXP a) {
             // One slot for each group: the codes run from 1 to 4 and the group count is passed
             // alongside.
             std::vector<double> out(4);
             vrelko::group_sums_arrays(REAL(VECTOR_ELT(a, 0)), INTEGER(VECTOR_ELT(a, 1)), 40, 4, out.data());
             return R_NilValue;
         }},
        {"C-callable hat_factored", "list(X, V, c(1L, 2L), c(2L, 1L, 2L))",
         [](SEXP a) {
             // The widths 1 and 2 split the three columns into two learners, and the selection 2,
             // 1, 2 makes three steps, hence three traces. The right factor has 40 rows by 3
             // columns, 120 values.
             std::vector<double> traces(3), right(120);
             vrelko::hat_factored_arrays(REAL(VECTOR_ELT(a, 0)), REAL(VECTOR_ELT(a, 1)), 40, 3,
                                         INTEGER(VECTOR_ELT(a, 2)), 2, INTEGER(VECTOR_ELT(a, 3)), 3,
                                         traces.data(), right.data());
             return R_NilValue;
         }},
        // The forms with the caller's scratch, which must give the bits of
        // the allocating forms (compared here) as well as their path.
        {"C-callable risk_sums_with", "list(tm, X[, 1])",
         [](SEXP a) {
             // The scratch is filled with 7 and not zero, so a result that depended on its initial
             // contents would differ from the allocating form.
             std::vector<double> out(40), want(40), scratch(vrelko::risk_sums_scratch(40), 7.0);
             vrelko::risk_sums_with(REAL(VECTOR_ELT(a, 0)), REAL(VECTOR_ELT(a, 1)), 40, out.data(),
                                    scratch.data());
             vrelko::risk_sums_arrays(REAL(VECTOR_ELT(a, 0)), REAL(VECTOR_ELT(a, 1)), 40, want.data());
             EXPECT_TRUE(same_array(out, want));
             return R_NilValue;
         }},
        {"C-callable cox_gradient_with", "list(tm, rep(0:1, 20), X[, 1], rep(1, 40))",
         [](SEXP a) {
             // The size comes from the matching scratch function with the same row count as the
             // call; the two must agree.
             std::vector<double> out(40), want(40), scratch(vrelko::cox_gradient_scratch(40), 7.0);
             vrelko::cox_gradient_with(REAL(VECTOR_ELT(a, 0)), INTEGER(VECTOR_ELT(a, 1)),
                                       REAL(VECTOR_ELT(a, 2)), REAL(VECTOR_ELT(a, 3)), 40, out.data(),
                                       scratch.data());
             vrelko::cox_gradient_arrays(REAL(VECTOR_ELT(a, 0)), INTEGER(VECTOR_ELT(a, 1)),
                                         REAL(VECTOR_ELT(a, 2)), REAL(VECTOR_ELT(a, 3)), 40, want.data());
             EXPECT_TRUE(same_array(out, want));
             return R_NilValue;
         }},
        {"C-callable hat_factored_with", "list(X, V, c(1L, 2L), c(2L, 1L, 2L))",
         [](SEXP a) {
             const int *width = INTEGER(VECTOR_ELT(a, 2));
             std::vector<double> traces(3), right(120), want_t(3), want_r(120),
                 scratch(vrelko::hat_factored_scratch(40, 3, width, 2, 3), 7.0);
             // Both forms run within one traced entry, so the check after the call covers the
             // kernels of both.
             vrelko::hat_factored_with(REAL(VECTOR_ELT(a, 0)), REAL(VECTOR_ELT(a, 1)), 40, 3, width, 2,
                                       INTEGER(VECTOR_ELT(a, 3)), 3, traces.data(), right.data(),
                                       scratch.data());
             vrelko::hat_factored_arrays(REAL(VECTOR_ELT(a, 0)), REAL(VECTOR_ELT(a, 1)), 40, 3, width, 2,
                                         INTEGER(VECTOR_ELT(a, 3)), 3, want_t.data(), want_r.data());
             EXPECT_TRUE(same_array(traces, want_t) && same_array(right, want_r));
             // The widths add up to 3, not the 4 columns stated, and such a mismatch is answered
             // with a size of 0.
             EXPECT_EQ(vrelko::hat_factored_scratch(40, 4, width, 2, 3), 0u);
             return R_NilValue;
         }},
    };
    for (const Entry &e : entries) {
        SEXP a = args_of(e.args);
        // The trace is cleared after the arguments are built and right before the call, so kernels
        // run by an earlier entry or by the risk-set setup do not count towards this one.
        vrelko::trace_clear();
        e.call(a);
        EXPECT_TRUE(ran_only(widest)) << e.name;
    }
    Rf_unprotect(1);
}

// R's own flag for an interrupt that has arrived but not yet been handled. Setting it has the
// effect of a user's break without sending a signal.
extern "C" int R_interrupts_pending;

// Handler for the interrupt condition: it notes through hit that the condition arrived. The
// condition object itself is not needed.
static SEXP record_interrupt(SEXP, void *hit) {
    *(bool *)hit = true;
    return R_NilValue;
}

// A pending interrupt reaches the C-callable risk-set sums through their
// poll: the call leaves by R's interrupt condition instead of finishing.
TEST(Glue, CallableRiskSumsPollForInterrupts) {
    const int n = 20000;  // distinct times: about n^2 / 2 terms, past a poll
    std::vector<double> t(n), v(n, 1.0), out(n, -1.0);
    for (int i = 0; i < n; ++i) t[i] = i;
    // The body must be a plain function pointer and cannot capture, so its arguments go through
    // this struct. It holds bare pointers; the vectors belong to the test's frame, which the jump
    // out of the body does not unwind.
    struct Run {
        const double *t, *v;
        double *out;
        int n;
    } run = {t.data(), v.data(), out.data(), n};
    auto body = [](void *d) -> SEXP {
        Run *r = (Run *)d;
        // The flag is raised inside the protected body, so that the interrupt is met where the
        // handler is already in place. The reset after the call is reached only if the sums
        // finish; a jump skips it.
        R_interrupts_pending = 1;
        vrelko::risk_sums_arrays(r->t, r->v, r->n, r->out);
        R_interrupts_pending = 0;
        return R_NilValue;
    };
    bool hit = false;
    SEXP classes = Rf_protect(Rf_mkString("interrupt"));
    // Only conditions of class "interrupt" are caught. The two null pointers mean that there is no
    // cleanup function and no data for one.
    R_tryCatch(body, &run, classes, record_interrupt, &hit, nullptr, nullptr);
    Rf_unprotect(1);
    // Cleared again here because the jump may have left the body early; a flag still set would
    // interrupt the second call below.
    R_interrupts_pending = 0;
    EXPECT_TRUE(hit) << "the sums ran to the end with an interrupt pending";
    // And with none pending they finish: the last time's set is the last value.
    EXPECT_EQ(vrelko::risk_sums_arrays(t.data(), v.data(), n, out.data()), 0);
    EXPECT_EQ(out[n - 1], 1.0);
    // Each sum runs over the times at or after its own, and the values are all 1, so the first row
    // counts all 20000 rows. Sums of ones are exact at this size, which permits a test for
    // equality.
    EXPECT_EQ(out[0], (double)n);
}

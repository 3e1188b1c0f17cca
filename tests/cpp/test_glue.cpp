// The R glue's own pieces: the dimension functions and the BLAS product, in
// an embedded R.
#include "test_util.h"
#include "vrelkoDevel.h"

#include <string>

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
        SET_ATTRIB(x, Rf_cons(d, R_NilValue));
        SET_TAG(ATTRIB(x), R_DimSymbol);
        Rf_unprotect(1);
    }
    Rf_unprotect(1);
    return x;
}

TEST(Dimensions, FirstAndSecondExtent) {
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
    auto row = [](void *x) -> SEXP { nrow((SEXP)x); return R_NilValue; };
    auto col = [](void *x) -> SEXP { ncol((SEXP)x); return R_NilValue; };
    SEXP plain = Rf_protect(with_dim({}));
    EXPECT_EQ(r_error_message(row, plain), "'x' has no 'dim' attribute");
    EXPECT_EQ(r_error_message(col, plain), "'x' has no 'dim' attribute");
    SEXP oned = Rf_protect(with_dim({3}));
    EXPECT_EQ(nrow(oned), 3);
    EXPECT_EQ(r_error_message(col, oned), "'dim' of 'x' has fewer than two entries");
    Rf_unprotect(2);
}

TEST(Matprod, ProductAndEmptyDimensions) {
    // [1 2; 3 4] %*% [5 6; 7 8] = [19 22; 43 50], exact in any BLAS.
    double a[] = {1, 3, 2, 4}, b[] = {5, 7, 6, 8}, out[4] = {-1, -1, -1, -1};
    C_matprod(a, 2, 2, b, 2, 2, out);
    EXPECT_EQ(std::vector<double>(out, out + 4), (std::vector<double>{19, 43, 22, 50}));
    // An inner dimension of 0 gives the all-zero product, with no BLAS call.
    double z[6] = {7, 7, 7, 7, 7, 7};
    C_matprod(nullptr, 2, 0, nullptr, 0, 3, z);
    EXPECT_EQ(std::vector<double>(z, z + 6), std::vector<double>(6, 0.0));
    double untouched[2] = {7, 7};
    C_matprod(nullptr, 0, 3, nullptr, 3, 2, untouched);
    C_matprod(nullptr, 2, 3, nullptr, 3, 0, untouched);
    EXPECT_EQ(untouched[0], 7);
    EXPECT_EQ(untouched[1], 7);
}


// Included first by every source file: no floating-point contraction, so
// a * b + c is a product rounded, then a sum rounded, under GCC and clang.
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

library(vrelkoUser)
s <- boosting_summaries()
stopifnot(
  length(s$df_linear) == 3, s$df_linear[1] > 0,
  length(s$df_smoother) == 2,
  isTRUE(all.equal(s$gradient, c(19, -20, 81, -40) / 99)),
  isTRUE(all.equal(s$gradient_sorted, s$gradient)),
  identical(s$risk, c(4.5, 0.5, 5.5, 4.5)),
  identical(s$groups, c(a = 2, b = 5.5, c = 8)),
  identical(dimnames(s$cumulative), list(NULL, c("a", "b"))),
  identical(s$trace, 34)
)
stopifnot(
  identical(risk_sums_compiled(c(2, 3, 1, 2), c(2, 0.5, 1, 2)), s$risk),
  identical(1 / risk_sums_compiled(c(1, 2), c(5, -0)), c(0.2, Inf)),
  identical(largest_code_compiled(c(3L, NA, 7L, -2L)), 7L),
  identical(largest_code_compiled(integer(0)), 0L)
)

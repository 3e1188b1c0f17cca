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
# The Cox gradient, grouped sums and the factored hat path through the C
# interface give the R functions' bits; eta is left as it is.
tm <- c(5, 2, 7, 2, 9); ev <- c(1L, 0L, 1L, 1L, 0L); eta <- c(0.3, -1, 2, 0.5, 0)
eta0 <- eta + 0
stopifnot(
  identical(cox_gradient_compiled(tm, ev, eta), vrelkoDevel::cox_ngradient(tm, ev, eta)),
  identical(eta, eta0),
  identical(group_sums_compiled(c(1, 2, 3, 4), c(2L, NA, 2L, 1L)), c(4, 4)),
  inherits(try(group_sums_compiled(1, 3L, 2L), silent = TRUE), "try-error")
)
set.seed(1)
L <- matrix(rnorm(40), 10); R <- L / 40
h <- hat_factored_compiled(L, R, c(1L, 3L), c(2L, 1L, 2L))
s <- vrelkoDevel::hat_smoother(list(list(L[, 1, drop = FALSE], R[, 1, drop = FALSE]),
                                    list(L[, 2:4], R[, 2:4])), c(2L, 1L, 2L), exact = FALSE)
stopifnot(identical(h[[1]], unname(s$df)), identical(tcrossprod(L, h[[2]]), s$hat))
# The forms with the caller's scratch, called three times on one buffer,
# give the allocating forms' bits.
big_t <- round(runif(3000) * 50); big_v <- rnorm(3000)
big_e <- rbinom(3000, 1, 0.6)
stopifnot(
  identical(risk_sums_compiled(big_t, big_v, reps = 3L), risk_sums_compiled(big_t, big_v)),
  identical(risk_sums_compiled(big_t, big_v, reps = 3L), vrelkoDevel::risk_sums(big_t, big_v)),
  identical(cox_gradient_compiled(big_t, big_e, big_v / 3, reps = 3L),
            vrelkoDevel::cox_ngradient(big_t, big_e, big_v / 3)),
  identical(hat_factored_compiled(L, R, c(1L, 3L), c(2L, 1L, 2L), reps = 3L), h),
  inherits(try(hat_factored_compiled(L, R, c(1L, 2L), c(2L, 1L), reps = 1L), silent = TRUE), "try-error")
)

# Every entry point with results inside R's small-vector pools (at most 16
# doubles) and beyond them, for the sanitizer run: a write past the end of a
# result is seen only where the result is a block of its own.
suppressMessages(library(vrelkoDevel))
vc <- function(name, ...) .Call(name, ..., PACKAGE = "vrelkoDevel")
set.seed(4)
for (n in c(1, 3, 4, 5, 16, 17, 40)) {
  X <- matrix(rnorm(2 * n), n)
  tm <- round(runif(n) * 5)
  vc("sumdiag", matrix(rnorm(n * n), n))
  vc("copymem", rnorm(n))
  for (path in list(c(1L, 2L, 1L), rep(1:2, 10))) {  # traces of 3 and of 20
    vc("R_trace_glvrelko", X, X / 10, path)
    vc("R_trace_gavrelko", as.integer(n), list(diag(0.5, n)), rep(1L, length(path)))
  }
  vc("ngradientCoxPLik", tm, rep(1L, n), rnorm(n), rep(1, n))
  vc("R_risk", tm, runif(n))
  vc("R_ysum", rnorm(n), as.integer(seq_len(n)))
  vc("R_mcumsum", X)
  vc("R_mcumsum", matrix(rnorm(n), 1))
  pair <- list(matrix(rnorm(n * 2), n), matrix(rnorm(n * 2) / n, n))
  vc("R_hat_traces", X, X / 10, 1:2, c(1L, 1L), c(1L, 2L, 1L))
  for (steps in c(3L, 20L))  # results of 3 and of 20 steps, dense and lazy (2 rows)
    vc("R_boost_l2", X, list(pair), rnorm(n), runif(n), TRUE, 0.1, steps, 0L)
  cr <- vc("R_boost_cross", X, list(pair), rnorm(n), runif(n), TRUE)
  for (steps in c(3L, 20L)) vc("R_boost_l2_cross", cr$G, cr$H, 2L, 0L, TRUE, 0.1, steps, TRUE)
  sets <- cox_risk_sets(survival::Surv(tm, tm + 1 + runif(n), rep(1L, n)), weights = runif(n),
                        strata = rep(1:2, length.out = n), ties = "efron")
  vc("R_sets_gradient", sets, rnorm(n))
  vc("R_sets_risk", sets, rnorm(n))
  right <- cox_risk_sets(survival::Surv(tm, rep(c(1L, 0L), length.out = n)), weights = runif(n))
  vc("R_sets_concordance", right, sample.int(n), as.integer(n))
  for (steps in c(3L, 20L)) vc("R_boost_cox", sets, X, list(), list(), numeric(n), 0.1, steps)
  # Rows of 4 values (n of them), a Gram matrix of 4 x 4 and of 21 x 21.
  vc("R_spline_basis", seq(-1.5, 2, by = 0.5), 3L, runif(n, 0, 0.5), runif(n), TRUE)
  b <- vc("R_spline_basis", seq(0, 1, length.out = 22), 0L, runif(n), NULL, FALSE)
  vc("R_basis_cross", X, list(list(b$first, b$values, 21L)), rnorm(n), runif(n), TRUE)
  vc("R_basis_cross", NULL, list(list(1L, b$values[, 1, drop = FALSE], 1L)), rnorm(1), NULL, FALSE)
  # A family's steps on a basis of 21 functions: the coefficients 21 a step.
  for (steps in c(3L, 20L))
    vc("R_boost_family", X, list(), list(list(b$first, b$values, 21L)), list(diag(21) / 10), rep(c(0, 1), length.out = n),
       runif(n), numeric(n), 1L, c(0.5, NA), 0.1, steps)  # a given offset: one row has one class
  # The levels' L2 path: a factor of 21 levels (a diagonal solve) beside x.
  for (steps in c(3L, 20L))
    vc("R_boost_l2_levels", X, list(list(b$first, matrix(1, 1, n), 21L)), list(rep(0.5, 21)), rnorm(n), 0.5,
       runif(n), 0.1, steps)
}
cat("sizes: every entry point with results inside and beyond R's small-vector pools\n")

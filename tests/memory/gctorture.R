# Every entry point under gctorture, with a collection at every allocation;
# results must equal those of the same calls without it.  The inputs are
# multi-step paths and sizes beyond R's small-vector pools, and each result is
# read only after further allocations, so that an object the library left
# unprotected is collected and its memory reused before it is compared.
suppressMessages(library(vrelkoDevel))
vc <- function(name, ...) .Call(name, ..., PACKAGE = "vrelkoDevel")
set.seed(9)
X <- matrix(rnorm(60), 20)
S <- lapply(1:3, function(i) matrix(runif(25) / 5, 5))
M <- matrix(rnorm(60), 20, dimnames = list(NULL, letters[1:3]))
tm <- c(2, 3, 1, 2, NaN, 5, 4, 4, 1, 7, 6, 2, 3, 8, 9, 1, 2, 5, 6, 4)
tr <- replace(tm, is.nan(tm), 5) + 10
entry <- c(0, 1, 0, 0, 2, 1, 0, 3, 0, 2, 1, 0, 2, 4, 5, 0, 1, 2, 3, 0)
sets <- cox_risk_sets(survival::Surv(entry, entry + rep(1:4, 5), rep(c(1L, 0L), 10)),
                      weights = runif(20), strata = rep(1:2, each = 10), ties = "efron")
calls <- list(
  list("sumdiag", matrix(as.double(1:400), 20)),
  list("copymem", list(a = 1:30, b = list(c = "x", d = matrix(1, 5, 5)))),
  list("R_trace_glvrelko", X, X / 10, c(1L, 3L, 3L, 2L, 1L, 2L)),
  list("R_trace_glvrelko", X[1:3, ], X[1:3, ] / 10, c(2L, 1L)),
  list("R_trace_gavrelko", 5L, S, c(2L, 1L, 2L, 3L)),
  list("ngradientCoxPLik", tm, rep(c(1L, 0L, 1L, 3L), 5), rnorm(20), runif(20)),
  list("R_risk", tm, runif(20)),
  list("R_risk", c(2, 3, 1, 2), c(2, 0.5, 1, 2)),
  list("R_ysum", rnorm(40), rep(c(1L, NA, 25L, 3L), 10)),
  list("R_mcumsum", M),
  # Two errors, whose paths must protect what they allocated too.
  structure(list("R_ysum", c(1, 2), 1L), error = TRUE),
  structure(list("R_trace_gavrelko", 2L, list(1), 1L), error = TRUE),
  list("R_hat_factored", X, X / 10, 1:3, c(1L, 2L), c(2L, 1L, 2L)),
  list("R_hat_traces", X, X / 10, 1:3, c(1L, 2L), c(2L, 1L, 2L)),
  list("R_boost_l2", M, list(list(X[, 1:2], X[, 2:3] / 20)), rnorm(20), runif(20), TRUE, 0.1, 25L, 0L),
  list("R_boost_l2", M[1:2, ], list(), rnorm(2), NULL, FALSE, 0.5, 5L, integer(0)),
  list("R_boost_cross", M, list(list(X[, 1:2], X[, 2:3] / 20)), rnorm(20), runif(20), TRUE),
  list("R_boost_l2_cross", crossprod(cbind(M, X[, 1:2], 1, rnorm(20))), matrix(0.1, 2, 7), 2L, 0L, TRUE, 0.1, 25L, TRUE),
  list("R_risk_sets", entry + rep(1:4, 5), entry, rep(c(1, 0), 10), rep(1:2, each = 10), 2L, runif(20), TRUE),
  list("R_sets_gradient", sets, rnorm(20)),
  list("R_sets_loglik", sets, rnorm(20)),
  list("R_sets_risk", sets, runif(20)),
  list("R_boost_cox", sets, M, list(), list(), numeric(20), 0.1, 10L),
  list("R_boost_cox", sets, M, list(list(rep(c(1L, 2L, 5L, NA), 5), matrix(runif(80), 4), 9L, c(2L, 3L))),
       list(diag(9) / 4), numeric(20), 0.1, 10L),
  list("R_spline_basis", seq(-1.5, 2, by = 0.5), 3L, c(runif(30, 0, 0.5), 0.9, NaN), runif(32), TRUE),
  list("R_basis_cross", M, list(list(c(1:4, NA, 1:4, 1:4, 1:4, 1:3), matrix(runif(40), 2), 5L),
                                list(rep(1L, 20), matrix(1, 1, 20), 1L)), rnorm(20), runif(20), TRUE),
  # A tensor product's rows (2 runs of 2, 3 apart) and a family's steps on it.
  list("R_basis_cross", NULL, list(list(rep(c(1L, 2L, 5L, NA), 5), matrix(runif(80), 4), 9L, c(2L, 3L))),
       rnorm(20), NULL, FALSE),
  list("R_boost_family", M, list(), list(list(rep(c(1L, 2L, 5L, NA), 5), matrix(runif(80), 4), 9L, c(2L, 3L))),
       list(diag(9) / 4), rep(c(0, 1), 10), runif(20), NULL, 1L, c(0.5, NA), 0.1, 10L),
  # A factor's indicators with their diagonal solve, in a family's steps and
  # on the levels' L2 path beside a spline-like basis and a second factor.
  list("R_boost_l2_levels", M, list(list(rep(c(1L, 3L, NA, 2L), 5), matrix(1, 1, 1), 3L),
                                    list(rep(c(1L, 2L, 5L, NA), 5), matrix(runif(40), 2), 6L),
                                    list(rep(1:2, 10), matrix(runif(20), 1), 2L)),
       list(c(0.2, 0.25, 0.5), diag(6) / 3, c(1, 2)), rnorm(20), runif(20), runif(20), 0.1, 15L),
  list("R_level_counts", c(rep(c(1L, 3L, NA, 2L), 5), 0L), 3L),
  list("R_weighted_totals", runif(21), c(rep(0, 4), runif(17))),
  list("R_boost_family", M, list(), list(list(rep(c(1L, 3L, NA, 2L), 5), matrix(1, 1, 20), 3L)),
       list(c(0.2, 0.25, 0.5)), rep(c(0, 1), 10), runif(20), NULL, 1L, c(0.5, NA), 0.1, 10L),
  # Right-censored data: status as doubles (converted) and as integers, no
  # strata, timefix in the build; and eta spanning 1600, whose strata run in
  # scaled sums (with entry times on a tree in the scratch).
  list("R_risk_sets", tr, NULL, rep(c(1, 0, 1, 1), 5), NULL, 1L, NULL, TRUE),
  list("R_risk_sets", tr, NULL, rep(c(1L, 0L), 10), rep(1:4, 5), 4L, runif(20), FALSE),
  list("R_sets_gradient", sets, rep(c(800, -800, 0, 1), 5)),
  list("R_sets_loglik", sets, rep(c(800, -800, 0, 1), 5)),
  list("R_sets_concordance", cox_risk_sets(survival::Surv(tr, rep(c(1, 0, 1, 1), 5)), strata = rep(1:2, 10)),
       rep(c(3L, 1L, 2L, 2L), 5), 3L),
  list("R_boost_cox", cox_risk_sets(survival::Surv(tr, rep(c(1, 0, 1, 1), 5)), weights = runif(20)),
       M, list(), list(), rep(c(-800, 0), 10), 0.1, 10L)
)
# The Cox call writes into its third argument, so every run gets a fresh one.
run <- function(args, torture) {
  args <- lapply(args, function(a) vc("copymem", a))
  gctorture(torture)
  on.exit(gctorture(FALSE))
  res <- tryCatch(do.call(.Call, c(args, PACKAGE = "vrelkoDevel")), error = conditionMessage)
  # Allocate before reading the result back.
  junk <- lapply(1:20, function(i) numeric(i * 10))
  gctorture(FALSE)
  vc("copymem", res)
}
plain <- lapply(calls, run, torture = FALSE)
# Every call but those marked has a result: an error (its message) in both
# runs would compare identical and hide a call that no longer reaches the
# library.
erred <- vapply(plain, is.character, NA) != vapply(calls, function(a) isTRUE(attr(a, "error")), NA)
if (any(erred)) {
  for (i in which(erred)) cat(if (is.character(plain[[i]])) "error:" else "no error:", calls[[i]][[1]], "\n")
  quit(status = 1)
}
tortured <- lapply(calls, run, torture = TRUE)
same <- mapply(identical, plain, tortured)
cat(sprintf("gctorture: %d calls, %d identical to the untortured results\n", length(same), sum(same)))
if (!all(same)) {
  for (i in which(!same)) { cat("differs:", calls[[i]][[1]], "\n"); str(tortured[[i]]) }
  quit(status = 1)
}

# Bad inputs that reached compiled code or base R unexplained: every one is
# a classed error that names the function, the argument and the true cause;
# no fit comes back with a risk that is not finite.

test_that("bad inputs give classed errors that name the function, the argument and the cause", {
  skip_if_not_installed("survival")
  x <- scale(as.matrix(swiss[, -1])); y <- swiss$Fertility
  ys <- survival::Surv(survival::lung$time, survival::lung$status == 2); xl <- scale(survival::lung$age)
  cases <- list(
    # expression, class, start of the message, text in it
    list(quote(boost_l2(y * 1e300, x)), "vrelko_range_error", "boost_l2(): the risk at the start is Inf", "'y' is too large"),
    list(quote(boost_l2(y * 1e160, x)), "vrelko_range_error", "boost_l2(): the risk at the start", "'y' is too large"),
    list(quote(boost_l2(y, x, offset = 1e300)), "vrelko_range_error", "boost_l2(): the risk at the start", "'offset' is too large"),
    list(quote(boost_l2(y, x * 1e300)), "vrelko_error", "boost_l2(): no base-learner can be selected", "of 'x' overflows"),
    list(quote(boost_l2(y, x * 1e-300)), "vrelko_error", "boost_l2(): no base-learner can be selected", "of 'x' underflows to 0"),
    list(quote(boost_l2(y, x * 0)), "vrelko_error", "boost_l2(): no base-learner can be selected", "every column of 'x' is 0"),
    list(quote(boost_l2(y, x, weights = rep(0, 47))), "vrelko_error", "boost_l2(): 'weights' must have", "above 0"),
    list(quote(boost_l2(y, x, nu = 1e300)), "vrelko_error", "boost_l2(): no base-learner can be selected", "'nu' = 1e+300 is too large"),
    list(quote(boost_l2(y[0], x[0, ])), "vrelko_error", "boost_l2(): 'y' has no element", "at least one row"),
    list(quote(boost_cox(ys, xl * 1e-300)), "vrelko_error", "boost_cox(): no column of 'x' can be selected", "underflows to 0"),
    list(quote(boost_cox(ys, xl * 1e300)), "vrelko_error", "boost_cox(): no column of 'x' can be selected", "overflows"),
    list(quote(boost_cox(ys, xl * 0)), "vrelko_error", "boost_cox(): no column of 'x' can be selected", "is 0 at the rows of positive weight"),
    list(quote(boost_cox(ys, xl, weights = rep(0, 228))), "vrelko_error", "boost_cox(): 'weights' must have", "above 0"),
    list(quote(boost_cox(ys[0], xl[0, , drop = FALSE])), "vrelko_error", "boost_cox(): 'y' has no row", "at least one"),
    list(quote(spline_pair(1:20, weights = rep(0, 20))), "vrelko_error", "spline_pair(): 'weights' must have", "above 0"),
    list(quote(spline_pair(1:20, weights = rep(0:1, c(19, 1)))), "vrelko_error", "spline_pair(): 'x' must take at least two", "positive weight"),
    list(quote(spline_pair(c(-1.5e308, 1.5e308, 1:10))), "vrelko_error", "spline_pair(): 'x' spans more than the double range", "rescale"),
    list(quote(spline_pair(1:50, knots = 1e9)), "vrelko_error", "spline_pair(): 'knots' must be at most", "(50) or 20"),
    list(quote(cv_folds(3, 3, type = "subsample", strata = 1:3)), "vrelko_error", "cv_folds(): resample 1 trains on no row", "larger strata"),
    list(quote(cv_folds(10, 3, type = "x")), "vrelko_error", "cv_folds(): 'type' must be", "\"subsample\""),
    list(quote(cox_ngradient(c(1, 2), c(1, 0), c(-800, 0), c(1, 0))), "vrelko_range_error", "cox_ngradient(): the gradient at row 2", "beyond the double range"),
    # On a structure the library tells which of eta and the residuals is not finite.
    list(quote(cox_ngradient(cox_risk_sets(survival::Surv(c(1, 2), c(1, 0)), weights = c(1, 0)), c(-800, 0))),
         "vrelko_range_error", "cox_ngradient(): the gradient at row 2", "beyond the double range"),
    list(quote(cox_ngradient(cox_risk_sets(survival::Surv(c(1, 2), c(1, 0))), c(NaN, 0))),
         "vrelko_error", "cox_ngradient(): 'eta' holds 1 value", "at 1"))
  for (case in cases) {
    e <- tryCatch(eval(case[[1]]), error = function(e) e)
    label <- deparse(case[[1]])
    expect_s3_class(e, case[[2]])
    expect_s3_class(e, "vrelko_error")
    expect_true(startsWith(conditionMessage(e), case[[3]]), label = label)
    expect_match(conditionMessage(e), case[[4]], fixed = TRUE, label = label)
  }
  e <- tryCatch(boost_l2(y, x, nu = 1e150, mstop = 50), error = function(e) e)
  expect_s3_class(e, "vrelko_error")
})

test_that("a fit never returns a risk that is not finite", {
  x <- scale(as.matrix(swiss[, -1])); y <- swiss$Fertility
  # Steps that overflow after a finite start: the step is named.
  e <- tryCatch(boost_l2(y * 1e150, x, nu = 1e7, mstop = 20), error = function(e) e)
  if (inherits(e, "vrelko_range_error")) {
    expect_gt(e$step, 0L)
    expect_match(conditionMessage(e), sprintf("after step %d", e$step), fixed = TRUE)
  } else expect_s3_class(e, "vrelko_error")
  # The chunked fit checks the same risk.
  e <- tryCatch(boost_l2(chunks = list(list(y = y[1:20] * 1e300, x = x[1:20, ]), list(y = y[21:47] * 1e300, x = x[21:47, ]))),
                error = function(e) e)
  expect_s3_class(e, "vrelko_range_error")
})

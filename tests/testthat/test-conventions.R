# The R functions as R users expect them: missing values, weights, what they
# accept, names, printing.

test_that("a missing value is an error that says where, or its row is left out", {
  time <- c(5, NA, 3, 8, 1, 7)
  event <- c(1, 1, 0, 1, 0, 1)
  eta <- c(0.1, -0.2, 0.3, 0, 1, -1)
  expect_error(cox_ngradient(time, event, eta),
               "cox_ngradient(): 'time' holds 1 missing value (NA or NaN), at 2; leave those rows out with na.action = na.exclude",
               fixed = TRUE, class = "vrelko_error")
  expect_error(risk_sums(c(1, NaN, NA), c(1, 2, 3)), "'time' holds 2 missing values (NA or NaN), at 2, 3",
               fixed = TRUE, class = "vrelko_error")
  expect_error(cox_ngradient(1:3, c(1, 0, 1), c(0, NA, 0)), "'eta' holds 1 missing value", fixed = TRUE)
  expect_error(cox_ngradient(1:3, c(1, 0, 1), c(0, 0, 0), c(1, NaN, 1)), "'weights' holds 1 missing value",
               fixed = TRUE)
  # na.exclude: NA at the rows left out, the others computed without them.
  g <- cox_ngradient(time, event, eta, na.action = na.exclude)
  expect_true(is.na(g[2]))
  expect_identical(g[-2], cox_ngradient(time[-2], event[-2], eta[-2]))
  eta[4] <- NA
  g <- cox_ngradient(time, event, eta, na.action = na.exclude, exact = FALSE)
  expect_identical(which(is.na(g)), c(2L, 4L))
  expect_equal(g[-c(2, 4)], cox_ngradient(time[-c(2, 4)], event[-c(2, 4)], eta[-c(2, 4)]),
               tolerance = 1e-14)
  r <- risk_sums(c(1, NA, 2), c(1, 10, 100), na.action = "na.exclude")
  expect_identical(r, c(101, NA, 100))
  expect_error(risk_sums(1, 1, na.action = na.omit), "'na.action' must be na.fail or na.exclude",
               fixed = TRUE)
})

test_that("with na.exclude the gradient equals survival's martingale residuals on lung", {
  skip_if_not_installed("survival")
  lung <- survival::lung
  lung$time[c(3, 50)] <- NA
  eta <- 0.01 * (lung$age - 60)
  fit <- survival::coxph(survival::Surv(time, status == 2) ~ offset(eta), data = lung,
                         ties = "breslow", na.action = na.exclude,
                         control = survival::coxph.control(timefix = FALSE))
  mart <- unname(residuals(fit, type = "martingale"))
  g <- cox_ngradient(lung$time, lung$status == 2, eta, na.action = na.exclude)
  expect_identical(is.na(g), is.na(mart))
  expect_lt(max(abs(g - mart), na.rm = TRUE), 1e-12)
})

test_that("weights must be finite and at least 0; zero weights stay allowed", {
  for (w in list(-1, c(1, -0.5, 1), c(1, Inf, 1)))
    expect_error(cox_ngradient(1:3, c(1, 0, 1), rep(0, 3), w), "'weights' must be finite and >= 0",
                 fixed = TRUE, class = "vrelko_error")
  expect_identical(cox_ngradient(1:3, c(1, 0, 1), rep(0, 3), c(1, 0, 1)),
                   vc("ngradientCoxPLik", c(1, 2, 3), c(1L, 0L, 1L), rep(0, 3), c(1, 0, 1)))
})

test_that("Surv times, n x 1 matrices, one-column data frames and factor paths are taken", {
  skip_if_not_installed("survival")
  time <- c(5, 3, 3, 8, 1)
  status <- c(1, 0, 1, 1, 0)
  eta <- c(0.1, -0.2, 0.3, 0, 1)
  g <- cox_ngradient(time, status, eta)
  expect_identical(cox_ngradient(survival::Surv(time, status), eta = eta), g)
  expect_identical(cox_ngradient(survival::Surv(time, status), eta), g)
  expect_error(cox_ngradient(survival::Surv(time, status), status, eta),
               "'event' must be left out when 'time' is a Surv object", fixed = TRUE)
  expect_error(cox_ngradient(survival::Surv(time, time + 1, status), eta = eta),
               "'time' is a Surv object of type 'counting'", fixed = TRUE)
  X <- cbind(a = c(1, 0, 2, 1, 0), b = c(0, 1, 1, 0, 2))
  expect_identical(cox_ngradient(time, status, X %*% c(0.5, -0.5)),
                   cox_ngradient(time, status, drop(X %*% c(0.5, -0.5))))
  expect_identical(cox_ngradient(data.frame(time), data.frame(status), data.frame(eta)), g)
  expect_identical(risk_sums(survival::Surv(time, status), exp(eta)), risk_sums(time, exp(eta)))
  v <- 0.1 * X / rep(colSums(X^2), each = 5)
  expect_identical(hat_linear(X, v, factor(c("b", "a", "b")))$df, hat_linear(X, v, c(2, 1, 2))$df)
  expect_identical(group_sums(c(1, 2, 4), c("y", "x", "y")), c(x = 2, y = 5))
})

test_that("results carry the names users gave", {
  eta <- c(p1 = 0.1, p2 = -0.2, p3 = 0.3)
  expect_identical(names(cox_ngradient(c(1, 2, 3), c(1, 0, 1), eta)), c("p1", "p2", "p3"))
  expect_identical(names(risk_sums(c(a = 1, b = 2), c(1, 2))), c("a", "b"))
  x <- cbind(a = c(1, 2, 3), b = c(1, -1, 1))
  rownames(x) <- c("r1", "r2", "r3")
  v <- 0.1 * x / rep(colSums(x^2), each = 3)
  for (exact in c(TRUE, FALSE)) {
    r <- hat_linear(x, v, c("a", "b", "a"), exact = exact)
    expect_identical(names(r$df), c("a", "b", "a"))
    expect_identical(dimnames(r$hat), list(c("r1", "r2", "r3"), c("r1", "r2", "r3")))
  }
})

test_that("a hat result prints in a few lines and has a summary", {
  set.seed(8)
  x <- matrix(rnorm(227 * 3), 227, dimnames = list(NULL, c("u", "v", "w")))
  r <- hat_linear(x, 0.1 * x / rep(colSums(x^2), each = 227), rep(c(1, 2, 3), 20))
  out <- capture.output(print(r))
  expect_lte(length(out), 5)
  expect_match(out[1], "n = 227, 60 steps", fixed = TRUE)
  expect_match(paste(out, collapse = " "), format(r$df[60], digits = 6), fixed = TRUE)
  s <- summary(r)
  expect_identical(s$steps, 60L)
  expect_identical(as.vector(s$steps_by_learner), c(20L, 20L, 20L))
  expect_lte(length(capture.output(print(s))), 10)
  expect_identical(dim(r$hat), c(227L, 227L))
})

test_that("sums follow na.rm", {
  y <- c(1, NA, 4, 8)
  g <- c(1L, 1L, 2L, 2L)
  expect_identical(group_sums(y, g), c(NA, 12))
  expect_identical(group_sums(y, g, na.rm = TRUE), c(1, 12))
  m <- matrix(c(1, 2, NA, 3, 4, 5), 2)
  expect_identical(row_cumsums(m), matrix(c(1, 2, NA, 5, NA, 10), 2))
  expect_identical(row_cumsums(m, na.rm = TRUE), matrix(c(1, 2, 1, 5, 5, 10), 2))
  expect_identical(m[1, 2], NA_real_)  # not modified
})

# exact = FALSE: risk sets built once and sums in their order.  Equal to the
# exact method up to rounding, with the same risk sets, ties and zero sums.

# Largest difference relative to the largest magnitude.
rel_diff <- function(a, b) {
  d <- max(abs(a - b), 0)
  if (d == 0) 0 else d / max(abs(b))
}

# The two methods below the R functions, which refuse NaN times by default:
# the entry point and the sorted form, on the same converted arguments.
exact_cox <- function(time, event, eta, w)
  vc("ngradientCoxPLik", as.double(time), as.integer(event), as.double(eta) + 0,
     rep_len(as.double(w), length(time)))
sorted_cox <- function(time, event, eta, w) {
  sets <- vrelkoDevel:::risk_sets_from(list(stop = as.double(time), status = as.integer(event)),
                                       rep_len(as.double(w), length(time)), NULL, "breslow", FALSE)
  cox_ngradient(sets, as.double(eta))
}
exact_risk <- function(time, values) vc("R_risk", as.double(time), as.double(values))
sorted_risk <- function(time, values) {
  sets <- vrelkoDevel:::risk_sets_from(list(stop = as.double(time), status = integer(length(time))),
                                       NULL, NULL, "breslow", FALSE)
  risk_sums(sets, as.double(values))
}

survival_data <- function(n, digits, ties_nan = TRUE) {
  time <- round(rexp(n) * 365, digits)
  if (ties_nan) time[sample.int(n, max(1, n %/% 500))] <- NA
  list(time = time, event = rbinom(n, 1, 0.6), eta = rnorm(n, sd = 0.7),
       w = sample(c(0, 0.5, 1, 2), n, replace = TRUE, prob = c(1, 2, 6, 2)))
}

test_that("sorted risk-set sums and Cox gradient equal the exact ones to 1e-12", {
  set.seed(15)
  for (case in list(c(1, 0), c(7, 0), c(100, 2), c(3000, 0), c(3000, 6), c(1e5, 0))) {
    d <- survival_data(case[1], case[2], ties_nan = FALSE)
    vals <- d$w * exp(d$eta)
    exact <- exact_risk(d$time, vals)
    expect_lt(rel_diff(sorted_risk(d$time, vals), exact), 1e-12)
    g <- exact_cox(d$time, d$event, d$eta, d$w)
    expect_lt(rel_diff(sorted_cox(d$time, d$event, d$eta, d$w), g), 1e-12)
  }
})

test_that("sorted Cox gradient: worked cases and the exact method's rules", {
  cases <- list(
    # all times equal; a zero risk-set sum; all weights 0; n = 1
    list(c(4, 4, 4), c(1, 0, 1), c(0, 0, 0), c(1, 1, 1)),
    list(c(1, 2), c(1, 1), c(3, -1), c(0, 0)),
    list(c(2, 3, 1, 2), c(1, 1, 1, 0), c(log(2), -log(2), 0, 0), c(1, 1, 1, 2)),
    list(5, 1, 0.3, 2),
    list(numeric(0), numeric(0), numeric(0), numeric(0)))
  for (case in cases) {
    exact <- do.call(exact_cox, case)
    expect_equal(do.call(sorted_cox, case), exact, tolerance = 1e-14, label = deparse(case))
    expect_equal(do.call(cox_ngradient, c(case, exact = FALSE)), exact, tolerance = 1e-14)
  }
  # A zero sum from exponentials that underflowed is no zero sum: the event
  # at time 1 sees exp(-800), the row of weight 0 then a gradient of
  # -exp(800), beyond the double range, which both methods refuse (the entry
  # point's rule takes 1 for the sum and gives 1, -1).
  case <- list(c(1, 2), c(1, 0), c(-800, 0), c(1, 0))
  expect_identical(do.call(exact_cox, case), c(1, -1))
  for (exact in c(TRUE, FALSE))
    expect_error(do.call(cox_ngradient, c(case, exact = exact)), "row 2 lies beyond the double range",
                 class = "vrelko_range_error")
  # With a weight of 1e-300 instead, the sum is about 1e-300: in range.
  expect_equal(cox_ngradient(c(1, 2), c(1, 0), c(-800, 0), c(1, 1e-300)), c(1, -1e300))
})

test_that("sorted Cox gradient equals survival's martingale residuals as the exact one does", {
  skip_if_not_installed("survival")
  set.seed(16)
  d <- survival_data(2000, 0, ties_nan = FALSE)
  w <- runif(2000, 0.5, 2)
  fit <- survival::coxph(survival::Surv(d$time, d$event) ~ offset(d$eta), weights = w,
                         ties = "breslow", control = survival::coxph.control(timefix = FALSE))
  mart <- unname(residuals(fit, type = "martingale"))
  expect_lt(rel_diff(cox_ngradient(d$time, d$event, d$eta, w, exact = FALSE), mart), 1e-10)
  expect_lt(rel_diff(cox_ngradient(d$time, d$event, d$eta, w), mart), 1e-10)
})

test_that("a finite eta gives finite results; extreme weights keep the exact method's value classes", {
  set.seed(17)
  value_class <- function(x) ifelse(is.nan(x), "NaN", ifelse(is.infinite(x), "Inf", "finite"))
  for (trial in 1:200) {
    n <- sample(c(2, 5, 20, 60), 1)
    time <- sample(1:8, n, TRUE)
    event <- rbinom(n, 1, 0.6)
    eta <- rnorm(n)
    w <- sample(c(0, 0.5, 1, 2), n, TRUE)
    k <- sample.int(n, max(1, n %/% 5))
    big_eta <- trial %% 2 == 1
    # Large eta at positive weights: a row of weight 0 far above every
    # positive weight in its risk sets has a gradient beyond the range.
    if (big_eta) {
      eta[k] <- runif(length(k), 705, 2000)
      w[k] <- pmax(w[k], 0.5)
    } else w[k] <- 10^runif(length(k), 300, 308)
    exact <- cox_ngradient(time, event, eta, w)
    fast <- cox_ngradient(time, event, eta, w, exact = FALSE)
    if (big_eta) {
      # Shifted by the largest eta: the same gradient in exact arithmetic.
      expect_true(all(is.finite(exact)) && all(is.finite(fast)), label = paste("trial", trial))
      expect_equal(fast, cox_ngradient(time, event, eta - max(eta), w), tolerance = 1e-12)
    }
    expect_identical(value_class(fast), value_class(exact), label = paste("trial", trial))
    ok <- is.finite(exact)
    expect_lt(max(abs(fast[ok] - exact[ok]) / pmax(1, abs(exact[ok])), 0), 1e-10)
    v <- w * exp(pmin(eta, 700))
    v[1] <- -v[1]
    expect_identical(value_class(risk_sums(time, v, exact = FALSE)), value_class(risk_sums(time, v)))
  }
  # No shift where none is needed: the bits of the entry point.
  eta <- c(0.3, -1.2, 2, 699)
  expect_identical(cox_ngradient(c(1, 2, 3, 4), c(1, 0, 1, 1), eta),
                   exact_cox(c(1, 2, 3, 4), c(1, 0, 1, 1), eta, 1))
})

test_that("subnormal weights keep the exact method's values", {
  tm <- c(3, 1, 2, 5, 4, 6); ev <- c(1L, 1L, 0L, 1L, 1L, 1L); eta <- c(0.2, -0.4, 0.1, 0.3, 0, 1.5)
  for (w in list(rep(3e-321, 6), c(5e-324, 1e-322, 2e-323, 7e-323, 1e-321, 4e-320), c(0, 1e-310, 1, 1, 0, 2)))
    expect_identical(cox_ngradient(tm, ev, eta, w, exact = FALSE), cox_ngradient(tm, ev, eta, w))
})

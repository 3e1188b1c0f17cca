# Cox sums where eta spans more than the exponent range: every path against
# a reference that works in the log domain throughout (each risk-set sum as
# its largest exponent plus the log of the rest), Breslow's and Efron's ties,
# strata, weights and (start, stop] data.

# Martingale residuals and the log partial likelihood; deaths of weight 0
# count in their tie group's size, as the library's Efron ties do.
ref_cox_log <- function(stop, status, eta, w = rep(1, length(stop)), strata = rep(1L, length(stop)),
                        start = NULL, efron = FALSE) {
  res <- as.double(status); ll <- 0
  lse <- function(a, w) { k <- w > 0; m <- max(a[k]); m + log(sum(w[k] * exp(a[k] - m))) }
  for (s in unique(strata)) {
    i <- which(strata == s)
    for (t in sort(unique(stop[i][status[i] == 1]))) {
      R <- i[stop[i] >= t & (if (is.null(start)) TRUE else start[i] < t)]
      D <- i[stop[i] == t & status[i] == 1]
      d <- length(D); wd <- sum(w[D]); lS <- lse(eta[R], w[R])
      f <- if (efron && d > 1) (seq_len(d) - 1) / d else 0
      r <- if (efron && d > 1) exp(lse(eta[D], w[D]) - lS) else 0
      q <- (wd / length(f)) / (1 - f * r)        # each quotient times exp(-lS)
      ll <- ll + sum(w[D] * eta[D]) - (wd / length(f)) * sum(lS + log(1 - f * r))
      dead <- R %in% D
      res[R] <- res[R] - exp(eta[R] - lS) * ifelse(dead, sum((1 - f) * q), sum(q))
    }
  }
  list(res = res, ll = ll)
}

loglik <- function(sets, eta) .Call(vrelkoDevel:::.sets_loglik, sets, eta)

test_that("lung with eta = 800 on its three earliest rows: every path as the log-domain reference", {
  skip_if_not_installed("survival")
  lung <- survival::lung
  for (rows in list(seq_len(nrow(lung)),
                    which(complete.cases(lung[, c("time", "status", "age", "sex", "ph.ecog", "wt.loss", "inst")])))) {
    tm <- lung$time[rows]; st <- as.integer(lung$status[rows] == 2)
    eta <- numeric(length(tm)); eta[order(tm)[1:3]] <- 800
    ref <- ref_cox_log(tm, st, eta)
    y <- survival::Surv(tm, st)
    sets <- cox_risk_sets(y, timefix = FALSE)
    paths <- list(exact = cox_ngradient(y, eta), sorted = cox_ngradient(y, eta, exact = FALSE),
                  sets = cox_ngradient(sets, eta), plain = cox_ngradient(tm, st, eta))
    for (p in names(paths)) expect_lt(max(abs(paths[[p]] - ref$res)), 1e-10, label = p)
    expect_lt(abs(loglik(sets, eta) - ref$ll), 1e-10 * abs(ref$ll))
    # The fit from that offset starts from the same likelihood.
    fit <- boost_cox(y, cbind(a = scale(lung$age[rows])), mstop = 1, offset = eta)
    expect_lt(abs(fit$risk[1] + ref$ll), 1e-10 * abs(ref$ll))
  }
  expect_equal(ref_cox_log(lung$time, as.integer(lung$status == 2),
                           replace(numeric(228), order(lung$time)[1:3], 800))$ll, -1531.6, tolerance = 1e-4)
})

test_that("spans of 745, 1500 and 1e4 per stratum, with ties, weights, Efron and entry times", {
  skip_if_not_installed("survival")
  set.seed(37)
  n <- 120
  stop <- round(rexp(n) * 10) + 1                         # many ties
  start <- pmax(0, stop - round(runif(n, 1, 8)))
  status <- rbinom(n, 1, 0.7); w <- runif(n, 0.5, 2); strata <- rep(1:3, each = 40)
  for (span in c(745, 1500, 1e4)) for (efron in c(FALSE, TRUE)) for (counting in c(FALSE, TRUE)) {
    eta <- rnorm(n)
    # In each stratum a few rows far above the rest; one stratum far below.
    for (s in 1:3) {
      i <- which(strata == s)
      eta[i[order(-stop[i])[1:2]]] <- eta[i[order(-stop[i])[1:2]]] - span * (s == 2)
      eta[i[order(stop[i])[1:3]]] <- eta[i[order(stop[i])[1:3]]] + span * (s != 2)
    }
    y <- if (counting) survival::Surv(start, stop, status) else survival::Surv(stop, status)
    ref <- ref_cox_log(stop, status, eta, w, strata, if (counting) start, efron)
    sets <- cox_risk_sets(y, weights = w, strata = strata, ties = if (efron) "efron" else "breslow",
                          timefix = FALSE)
    label <- sprintf("span %g, %s%s", span, if (efron) "efron" else "breslow", if (counting) ", counting" else "")
    expect_lt(max(abs(cox_ngradient(sets, eta) - ref$res) / pmax(1, abs(ref$res))), 1e-10, label = label)
    expect_lt(abs(loglik(sets, eta) - ref$ll) / abs(ref$ll), 1e-10, label = label)
    if (!efron && !counting && span > 745) {
      one <- strata == 1
      r1 <- ref_cox_log(stop[one], status[one], eta[one], w[one])
      for (exact in c(TRUE, FALSE))
        expect_lt(max(abs(cox_ngradient(stop[one], status[one], eta[one], w[one], exact = exact) - r1$res)),
                  1e-10, label = label)
    }
  }
})

test_that("where no shift is needed, the bits are those of the plain sums", {
  skip_if_not_installed("survival")
  set.seed(3)
  n <- 60; tm <- rexp(n); st <- rbinom(n, 1, 0.6); eta <- rnorm(n)
  sets <- cox_risk_sets(survival::Surv(tm, st))
  # Eta spanning 600 keeps every exponential normal: the exact method's bits.
  wide <- eta * 100
  expect_identical(cox_ngradient(tm, st, wide), .Call(vrelkoDevel:::.ngradient_cox, tm, as.integer(st), wide + 0, rep(1, n)))
  # A row far below the rest but never alone in a risk set: residual as the
  # reference, the other rows' as at a moderate eta.
  low <- replace(eta, which.min(tm), -2000)
  expect_lt(max(abs(cox_ngradient(sets, low) - ref_cox_log(tm, st, low)$res)), 1e-12)
})

test_that("entry times: a late entry that dominates the sums, or the hazards before an entry, cancel nothing", {
  skip_if_not_installed("survival")
  set.seed(41)
  n <- 30
  # Rows at risk from 0 with eta 0 and one entering at 50 with a large eta,
  # so that before it enters every risk-set sum would be (e^40 + small) -
  # e^40; then 1100 rows at risk from 0 (100 of them to time 40) and one
  # entering at 45 with eta 12: its sums cancel little, but its hazard since
  # entry would be the difference of two cumulative hazards near 1.6 that
  # differ by e^-12 (an error of about 3e-11 in its gradient, so that case is
  # held to 1e-12).
  cases <- c(lapply(c(40, 200, 800), function(big)
               list(start = c(rep(0, n), 50), stop = c(sample(1:40, n, TRUE), 60),
                    eta = c(rnorm(n, sd = 0.3), big), tol = 1e-10)),
             list(list(start = c(rep(0, 1100), 45), stop = c(sample(1:39, 1000, TRUE), rep(40, 100), 60),
                       eta = c(rnorm(1100, sd = 0.1), 12), tol = 1e-12)))
  for (case in cases) {
    start <- case$start; stop <- case$stop; eta <- case$eta; big <- max(eta)
    status <- rep_len(c(1, 1, 0), length(stop))
    for (ties in c("breslow", "efron")) {
      sets <- cox_risk_sets(survival::Surv(start, stop, status), ties = ties, timefix = FALSE)
      r <- ref_cox_log(stop, status, eta, start = start, efron = ties == "efron")
      expect_lt(max(abs(cox_ngradient(sets, eta) - r$res)), case$tol, label = paste(big, ties))
      expect_lt(abs(loglik(sets, eta) - r$ll), 1e-10 * abs(r$ll), label = paste(big, ties))
    }
  }
})

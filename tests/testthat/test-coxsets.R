# Risk sets built once: the gradient, log partial likelihood and risk-set sums
# on them against survival, the exact method and the definitions; Cox
# boosting against the R loop over the same gradient.

rel_diff <- function(a, b) max(abs(a - b), 0) / max(abs(b), 1)

# survival's data sets as list(y, strata, eta, w) with a fixed linear predictor.
survival_sets <- function() {
  skip_if_not_installed("survival")
  lung <- na.omit(survival::lung[, c("time", "status", "sex", "age")])
  pbc <- na.omit(survival::pbc[, c("time", "status", "sex", "bili")])
  colon <- survival::colon[survival::colon$etype == 2, ]
  vet <- survival::veteran
  heart <- survival::heart
  set.seed(21)
  with_eta <- function(d) c(d, list(eta = rnorm(length(d$strata), sd = 0.4),
                                    w = runif(length(d$strata), 0.5, 2)))
  list(lung = with_eta(list(y = survival::Surv(lung$time, lung$status == 2), strata = lung$sex)),
       pbc = with_eta(list(y = survival::Surv(pbc$time, pbc$status == 2), strata = pbc$sex)),
       colon = with_eta(list(y = survival::Surv(colon$time, colon$status), strata = colon$rx)),
       veteran = with_eta(list(y = survival::Surv(vet$time, vet$status), strata = vet$celltype)),
       heart = with_eta(list(y = survival::Surv(heart$start, heart$stop, heart$event),
                             strata = heart$surgery)))
}

test_that("gradient and log partial likelihood equal survival's on its data sets", {
  strata <- survival::strata  # coxph finds strata() terms by name
  for (name in names(sets <- survival_sets())) {
    d <- sets[[name]]
    eta <- d$eta
    for (ties in c("breslow", "efron")) for (timefix in c(TRUE, FALSE))
      for (strat in c(FALSE, TRUE)) for (weighted in c(FALSE, TRUE)) {
        w <- if (weighted) d$w
        st <- if (strat) d$strata
        fit <- if (strat)
          survival::coxph(d$y ~ offset(eta) + strata(st), weights = w, ties = ties,
                          control = survival::coxph.control(timefix = timefix))
        else survival::coxph(d$y ~ offset(eta), weights = w, ties = ties,
                             control = survival::coxph.control(timefix = timefix))
        rs <- cox_risk_sets(d$y, weights = w, strata = st, ties = ties, timefix = timefix)
        label <- paste(name, ties, timefix, strat, weighted)
        expect_lt(rel_diff(cox_ngradient(rs, eta), unname(residuals(fit, type = "martingale"))), 1e-10,
                  label = label)
        expect_lt(rel_diff(.Call(vrelkoDevel:::.sets_loglik, rs, eta), fit$loglik[1]), 1e-10,
                  label = label)
      }
  }
})

test_that("timefix ties times equal up to rounding, as survival does", {
  skip_if_not_installed("survival")
  time <- c(1, 1 + 1e-9, 2, 3, 3 * (1 + 1e-12), 0.1 + 0.2, 0.3, 5)
  event <- c(1, 1, 1, 0, 1, 1, 1, 1)
  eta <- c(0.5, -0.2, 0.1, 0, 0.3, 0.2, -0.1, 0.4)
  y <- survival::Surv(time, event)
  for (timefix in c(TRUE, FALSE)) for (ties in c("breslow", "efron")) {
    fit <- survival::coxph(y ~ offset(eta), ties = ties, control = survival::coxph.control(timefix = timefix))
    g <- cox_ngradient(cox_risk_sets(y, ties = ties, timefix = timefix), eta)
    expect_lt(rel_diff(g, unname(residuals(fit, type = "martingale"))), 1e-12)
  }
  expect_false(isTRUE(all.equal(cox_ngradient(cox_risk_sets(y), eta),
                                cox_ngradient(cox_risk_sets(y, timefix = FALSE), eta))))
  expect_error(cox_risk_sets(survival::Surv(c(1, 2), c(1 + 1e-12, 3), c(1, 1))),
               "of row 1 empty", class = "vrelko_error")
})

test_that("the structure's Breslow gradient and sums equal the exact method's to 1e-12", {
  set.seed(22)
  for (n in c(1, 7, 300, 5000)) for (digits in c(0, 6)) {
    time <- round(rexp(n) * 100, digits)
    event <- rbinom(n, 1, 0.6)
    eta <- rnorm(n)
    w <- sample(c(0, 0.5, 1, 2), n, TRUE)
    rs <- vrelkoDevel:::risk_sets_from(list(stop = time, status = event), w, NULL, "breslow", FALSE)
    expect_lt(rel_diff(cox_ngradient(rs, eta), cox_ngradient(time, event, eta, w)), 1e-12)
    v <- w * exp(eta)
    expect_lt(rel_diff(risk_sums(rs, v), risk_sums(time, v)), 1e-12)
  }
})

test_that("without weights the gradient runs in observation order with the bits of position order", {
  set.seed(21)
  n <- 3000
  start <- round(runif(n) * 5)
  status <- rbinom(n, 1, 0.6)
  right <- survival::Surv(round(rexp(n) * 20), status)
  counting <- survival::Surv(start, start + round(rexp(n) * 20) + 1, status)
  # Mostly distinct times: runs of one-row groups between tied ones.
  distinct <- survival::Surv(round(rexp(n) * 20, 2), status)
  eta <- rnorm(n)
  for (y in list(right, counting, distinct)) for (ties in c("breslow", "efron")) for (strata in list(NULL, sample(1:3, n, TRUE))) {
    rs <- cox_risk_sets(y, strata = strata, ties = ties, timefix = FALSE)
    expect_false(is.null(rs$gcode))
    moved <- rs
    moved[c("gcode", "gbefore")] <- list(NULL)  # the moves to time order and back
    expect_identical(cox_ngradient(rs, eta), cox_ngradient(moved, eta))
    expect_identical(.Call(vrelkoDevel:::.sets_loglik, rs, eta), .Call(vrelkoDevel:::.sets_loglik, moved, eta))
  }
  expect_null(cox_risk_sets(y, weights = rep(2, n))$gcode)
})

test_that("risk-set sums on strata and (start, stop] data follow the definition", {
  set.seed(23)
  n <- 3000  # more than one bucket of the moves between the two orders
  start <- round(runif(n) * 10)
  stop <- start + round(rexp(n) * 10) + 1
  st <- sample(letters[1:3], n, TRUE)
  v <- rnorm(n)
  rs <- cox_risk_sets(survival::Surv(start, stop, rbinom(n, 1, 0.5)), strata = st, timefix = FALSE)
  want <- vapply(seq_len(n), function(k)
    sum(v[st == st[k] & stop >= stop[k] & start < stop[k]]), 0)
  expect_lt(rel_diff(risk_sums(rs, v), want), 1e-12)
})

test_that("a large finite eta gives the gradient of the shifted eta; none other is shifted", {
  set.seed(24)
  time <- rexp(50); event <- rbinom(50, 1, 0.7); eta <- rnorm(50)
  y <- survival::Surv(time, event)
  for (ties in c("breslow", "efron")) {
    rs <- cox_risk_sets(y, strata = rep(1:2, 25), ties = ties)
    g <- cox_ngradient(rs, eta)
    for (shift in c(800, 1e4, -800)) {
      big <- cox_ngradient(rs, eta + shift)
      expect_true(all(is.finite(big)))
      expect_equal(big, g, tolerance = 1e-12)
    }
    expect_identical(cox_ngradient(rs, eta + 10), cox_ngradient(rs, eta + 10))
  }
  expect_true(all(is.finite(cox_ngradient(time, event, eta + 1e4))))
})

test_that("structures refuse bad input and damaged structures give errors", {
  skip_if_not_installed("survival")
  y <- survival::Surv(c(1, 2, 3), c(1, 0, 1))
  cases <- list(
    list(quote(cox_risk_sets(survival::Surv(c(1, 2), c(1, 1), type = "left"))), "only right-censored"),
    list(quote(cox_risk_sets(survival::Surv(c(1, 2), c(2, 3), type = "interval2"))), "type 'interval'"),
    list(quote(cox_risk_sets(c(1, 2, 3))), "must be a Surv object"),
    list(quote(cox_risk_sets(y, ties = "exact")), "'ties' must be"),
    list(quote(cox_risk_sets(y, strata = 1:2)), "'strata' must have one value"),
    list(quote(cox_risk_sets(y, strata = c(1, NA, 2))), "'strata' holds 1 missing"),
    list(quote(cox_risk_sets(y, weights = c(1, -1, 1))), "'weights' must be at least 0"),
    list(quote(cox_risk_sets(survival::Surv(c(1, NA, 3), c(1, 0, 1)))), "'y' holds 1 missing"),
    list(quote(cox_ngradient(cox_risk_sets(y), c(0, 0))), "'eta' must have one value"),
    list(quote(cox_ngradient(cox_risk_sets(y), c(0, NA, 0))), "'eta' holds 1 value"),
    # Weighted: the moves' path, which finds an infinite eta on its
    # exponentials' pass (its residual, the status, is finite).
    list(quote(cox_ngradient(cox_risk_sets(y, weights = c(1, 2, 1)), c(0, -Inf, 0))), "'eta' holds 1 value"),
    list(quote(cox_ngradient(cox_risk_sets(y), c(0, 0, 0), weights = 2)), "'weights' must be left out"),
    list(quote(cox_ngradient(survival::Surv(c(1, 2), c(2, 3), c(1, 1)), c(0, 0))), "cox_risk_sets()"))
  for (case in cases) expect_error(eval(case[[1]]), case[[2]], fixed = TRUE, class = "vrelko_error")
  rs <- cox_risk_sets(y)
  # The gradient of an unweighted structure reads each observation's group
  # code and no move; risk-set sums read the moves.
  for (field in c("gfirst", "gslot", "sdest", "gcode")) {
    bad <- rs
    bad[[field]][1] <- 7L
    expect_error(risk_sums(bad, c(0, 0, 0)), "risk-set structure from cox_risk_sets", fixed = TRUE)
    if (field %in% c("gfirst", "gcode"))
      expect_error(cox_ngradient(bad, c(0, 0, 0)), "risk-set structure from cox_risk_sets", fixed = TRUE)
  }
  # Without the codes the gradient moves eta and checks each place as it
  # reads it.
  moved <- rs
  moved[c("gcode", "gbefore")] <- list(NULL)
  for (damage in list(list("gslot", 7L), list("gdest", -1L), list("sslot", -1L), list("sdest", 3L))) {
    bad <- moved
    bad[[damage[[1]]]][2] <- damage[[2]]
    expect_error(cox_ngradient(bad, c(0, 0, 0)), "risk-set structure from cox_risk_sets", fixed = TRUE,
                 label = damage[[1]])
  }
  bad <- unclass(rs)[1:5]
  expect_error(.Call(vrelkoDevel:::.sets_gradient, bad, c(0, 0, 0)), "risk-set structure", fixed = TRUE)
  expect_output(print(cox_risk_sets(y, ties = "efron")), "n = 3 (2 events), 3 distinct times, 1 stratum, Efron's ties", fixed = TRUE)
  named <- c(a = 0.1, b = -0.2, c = 0.3)
  expect_named(cox_ngradient(rs, named), c("a", "b", "c"))
  expect_named(risk_sums(rs, named), c("a", "b", "c"))
})

# The README's loop, on the structure's gradient.
cox_loop <- function(rs, x, mstop, nu = 0.1) {
  w <- if (is.null(rs$weights)) rep(1, rs$n) else rs$weights[order(rs$order)]
  xtx <- colSums(w * x^2)
  eta <- numeric(nrow(x)); beta <- numeric(ncol(x)); path <- integer(mstop)
  for (m in seq_len(mstop)) {
    u <- cox_ngradient(rs, eta)
    b <- drop(crossprod(x, w * u)) / xtx
    k <- which.max(b^2 * xtx)
    path[m] <- k
    beta[k] <- beta[k] + nu * b[k]
    eta <- eta + nu * b[k] * x[, k]
  }
  list(beta = beta, path = path, eta = eta)
}

test_that("boost_cox follows the R loop on lung, pbc and colon, with strata, Efron, weights and intervals", {
  sets <- survival_sets()
  for (name in names(sets)) {
    d <- sets[[name]]
    set.seed(25)
    x <- scale(matrix(rnorm(length(d$eta) * 4), ncol = 4) + d$eta)
    for (variant in 1:3) {
      args <- switch(variant, list(), list(strata = d$strata, ties = "efron"), list(weights = d$w))
      fit <- do.call(boost_cox, c(list(d$y, x, mstop = 150), args))
      rs <- do.call(cox_risk_sets, c(list(d$y), args))
      ref <- cox_loop(rs, x, 150)
      label <- paste(name, variant)
      expect_identical(unname(fit$path), ref$path, label = label)
      expect_lt(max(abs(coef(fit) - ref$beta)), 1e-10, label = label)
      expect_lt(max(abs(fitted(fit) - ref$eta)), 1e-10, label = label)
      expect_equal(fit$risk[151], -.Call(vrelkoDevel:::.sets_loglik, rs, ref$eta), tolerance = 1e-12)
    }
  }
  # The README's loop itself, on the exact gradient.
  lung2 <- na.omit(survival::lung[, c("time", "status", "age", "ph.ecog", "wt.loss")])
  x <- scale(as.matrix(lung2[, -(1:2)])); y <- survival::Surv(lung2$time, lung2$status == 2)
  eta <- numeric(nrow(x)); beta <- numeric(ncol(x))
  for (m in 1:200) {
    u <- cox_ngradient(y, eta)
    b <- drop(crossprod(x, u)) / colSums(x^2)
    k <- which.max(b^2 * colSums(x^2))
    beta[k] <- beta[k] + 0.1 * b[k]; eta <- eta + 0.1 * b[k] * x[, k]
  }
  fit <- boost_cox(y, x, mstop = 200)
  expect_lt(max(abs(coef(fit) - beta)), 1e-10)
  expect_equal(predict(fit, newx = x[1:5, ]), eta[1:5], tolerance = 1e-10, ignore_attr = TRUE)
  expect_true(all(diff(fit$risk) <= 1e-12))
  expect_output(print(fit), "Component-wise Cox boosting: n = 213", fixed = TRUE)
  expect_output(print(summary(fit)), "coefficients:", fixed = TRUE)
})

test_that("boost_cox takes learners built from the data: the R loop's path, steps after, folds and the formula", {
  skip_if_not_installed("survival")
  lung <- na.omit(survival::lung[, c("time", "status", "age", "sex", "ph.ecog", "wt.loss", "inst")])
  n <- nrow(lung)
  y <- survival::Surv(lung$time, lung$status == 2)
  x <- cbind(sex = lung$sex - mean(lung$sex))
  learners <- list(age = learn_spline(lung$age, df = 3, knots = 8), inst = learn_random(lung$inst, df = 3),
                   wt = learn_varying(lung$ph.ecog, lung$wt.loss, df = 3, knots = 5))
  w <- seq(0.5, 1.5, length.out = n)
  for (weights in list(NULL, w)) {
    fit <- boost_cox(y, x, mstop = 120, weights = weights, learners = learners, ties = "efron")
    # The loop: every learner's weighted least-squares fit of the gradient,
    # the largest decrease of the weighted RSS, nu times that fit.
    rs <- cox_risk_sets(y, weights = weights, ties = "efron")
    w1 <- if (is.null(weights)) rep(1, n) else weights
    built <- asNamespace("vrelkoDevel")$build_learners(learners, n, weights)
    Bs <- lapply(built, function(l) asNamespace("vrelkoDevel")$basis_matrix(l$rows, l$rows$k))
    eta <- numeric(n); path <- integer(120)
    for (m in 1:120) {
      u <- cox_ngradient(rs, eta)
      b <- sum(w1 * u * x) / sum(w1 * x^2)
      fits <- c(list(list(gain = b^2 * sum(w1 * x^2), fit = b * x[, 1])), lapply(seq_along(Bs), function(j) {
        e <- crossprod(Bs[[j]], w1 * u); d <- as_solve_matrix(built[[j]]$M) %*% e
        list(gain = 2 * sum(e * d) - sum(d * (crossprod(Bs[[j]], w1 * Bs[[j]]) %*% d)), fit = drop(Bs[[j]] %*% d))
      }))
      path[m] <- which.max(vapply(fits, `[[`, 0, "gain"))
      eta <- eta + 0.1 * fits[[path[m]]]$fit
    }
    expect_identical(unname(fit$path), path)
    expect_equal(fitted(fit), eta, tolerance = 1e-10)
    expect_equal(fit$risk[121], -.Call(vrelkoDevel:::.sets_loglik, rs, eta), tolerance = 1e-12)
  }
  at <- c(2, 50, 100)
  expect_equal(predict(fit, x[at, , drop = FALSE], list(lung$age[at], lung$inst[at], cbind(lung$ph.ecog, lung$wt.loss)[at, ])),
               fitted(fit)[at], tolerance = 1e-12)
  sc <- survival_curves(fit, x[at, , drop = FALSE], newsmoothers = list(lung$age[at], lung$inst[at],
                                                                         cbind(lung$ph.ecog, lung$wt.loss)[at, ]))
  expect_output(print(fit), "1 linear base-learner and 3 learners built from the data")
  expect_output(print(summary(fit)), "coefficients:\n *sex")
  H0 <- baseline_hazard(fit)
  expect_equal(sc$surv[nrow(sc$surv), ], exp(-H0$hazard[nrow(H0)] * exp(fitted(fit)[at])), tolerance = 1e-12,
               ignore_attr = TRUE)
  more <- continue_path(boost_cox(y, x, mstop = 50, weights = w, learners = learners, ties = "efron"), 70)
  expect_identical(more$path, fit$path)
  expect_equal(more$risk, fit$risk, tolerance = 1e-13)
  # A fold: the learners built on its training rows, the cross-validated
  # partial likelihood from their bases on all rows.
  test <- seq(3, n, by = 3); train <- setdiff(seq_len(n), test)
  risk <- suppressWarnings(boost_cox_fold(y, x, mstop = 40, learners = learners)(train, test))
  own <- boost_cox(y[train], x[train, , drop = FALSE], mstop = 40, learners = lapply(learners, function(v) v[train]))
  eta40 <- suppressWarnings(predict(own, x, list(lung$age, lung$inst, cbind(lung$ph.ecog, lung$wt.loss))))
  full <- cox_risk_sets(y)
  expect_equal(risk[40], -(.Call(vrelkoDevel:::.sets_loglik, full, eta40) - (-own$risk[41])) / length(test), tolerance = 1e-10)
  # The formula's smooth and factor terms are these learners.
  lung$inst <- factor(lung$inst)
  ff <- boost(survival::Surv(time, status == 2) ~ sex + learn_spline(age, df = 3, knots = 8) + inst, data = lung,
              family = "cox", mstop = 60)
  fm <- boost_cox(y, x, mstop = 60, learners = list(learn_spline(lung$age, df = 3, knots = 8), learn_factor(lung$inst)))
  expect_identical(unname(ff$path), unname(fm$path))
  expect_equal(unname(predict(ff, lung[c(5, 1), ])), unname(fitted(fm)[c(5, 1)]), tolerance = 1e-12)
})

test_that("boost_cox: zero columns, errors and the fold fit's held-out risk", {
  skip_if_not_installed("survival")
  set.seed(26)
  n <- 120
  x <- cbind(a = rnorm(n), zero = 0, b = rnorm(n))
  y <- survival::Surv(rexp(n) * exp(-x[, "a"]), rbinom(n, 1, 0.8))
  fit <- boost_cox(y, x, mstop = 30)
  expect_false("zero" %in% names(fit$path))
  expect_identical(unname(fit$excluded), c(FALSE, TRUE, FALSE))
  expect_error(boost_cox(y, x[, 2, drop = FALSE]), "every column of 'x' is 0", class = "vrelko_error")
  expect_error(boost_cox(y, x[-1, ]), "'x' must have one row per observation", class = "vrelko_error")
  expect_error(boost_cox(y, x, nu = 0), "'nu' must be", class = "vrelko_error")
  expect_error(boost_cox(y, x, ties = "none"), "'ties' must be", class = "vrelko_error")
  folds <- rep(1:3, length.out = n)
  f <- boost_cox_fold(y, x, mstop = 20, strata = rep(1:2, n / 2), risk = "heldout")
  test <- which(folds == 2)
  risk <- f(setdiff(seq_len(n), test), test)
  train_fit <- boost_cox(y[-test], x[-test, ], mstop = 20, strata = rep(1:2, n / 2)[-test])
  held <- cox_risk_sets(y[test], strata = rep(1:2, n / 2)[test])
  want <- vapply(1:20, function(m)
    -.Call(vrelkoDevel:::.sets_loglik, held, drop(x[test, ] %*% coef(train_fit, mstop = m))) / length(test), 0)
  expect_equal(risk, want, tolerance = 1e-12)
  cv <- cross_validate(folds, boost_cox_fold(y, x, mstop = 20))
  expect_identical(dim(cv$risk), c(20L, 3L))
})

test_that("a weight of 0 is survival's limit of a vanishing weight: with Efron's ties a death of weight 0 still counts in its tie group", {
  skip_if_not_installed("survival")
  set.seed(5)
  n <- 40
  tm <- sample(1:8, n, TRUE); st <- rbinom(n, 1, 0.7); eta <- rnorm(n); w <- runif(n, 0.5, 2)
  zero <- c(3, 7, 11, 15); w[zero] <- 0; st[zero] <- 1
  for (ties in c("efron", "breslow")) {
    g <- cox_ngradient(cox_risk_sets(survival::Surv(tm, st), weights = w, ties = ties), eta)
    # survival at a weight of 1e-9 in place of 0: 1e-9 away, shrinking with it.
    fit <- survival::coxph(survival::Surv(tm, st) ~ offset(eta), weights = replace(w, zero, 1e-9),
                           ties = ties, control = survival::coxph.control(timefix = FALSE))
    expect_lt(max(abs(residuals(fit, "martingale") - g)[-zero]), 1e-8)
    dropped <- cox_ngradient(cox_risk_sets(survival::Surv(tm[-zero], st[-zero]), weights = w[-zero],
                                           ties = ties), eta[-zero])
    if (ties == "breslow") expect_equal(dropped, g[-zero], tolerance = 1e-13)
    else expect_gt(max(abs(dropped - g[-zero])), 1e-3)
  }
})

test_that("a stratum that ends with a row alone at the time the next one starts with keeps its own risk sets", {
  skip_if_not_installed("survival")
  # Stratum 1 ends with a death at time 5 alone; stratum 2 starts with a
  # death at time 5: separate times, separate groups.
  strata <- survival::strata  # coxph finds strata() terms by name
  stop <- c(1, 2, 5, 5, 6, 7, 3, 5); status <- c(1, 0, 1, 1, 1, 0, 1, 0)
  st <- c(1, 1, 1, 2, 2, 2, 1, 2); eta <- c(0.2, -0.1, 0.5, 0.3, -0.4, 0.1, 0.7, -0.2)
  for (ties in c("breslow", "efron")) {
    sets <- cox_risk_sets(survival::Surv(stop, status), strata = st, ties = ties)
    fit <- survival::coxph(survival::Surv(stop, status) ~ offset(eta) + strata(st), ties = ties)
    expect_lt(max(abs(cox_ngradient(sets, eta) - residuals(fit, "martingale"))), 1e-12, label = ties)
    expect_equal(.Call(vrelkoDevel:::.sets_loglik, sets, eta), fit$loglik[1], tolerance = 1e-12)
  }
})

test_that("the log partial likelihood does not move under a shift of eta, near -800 and 800 too", {
  skip_if_not_installed("survival")
  for (d in survival_sets()[c("lung", "heart")]) for (ties in c("breslow", "efron")) {
    sets <- cox_risk_sets(d$y, weights = d$w, strata = d$strata, ties = ties)
    ll <- .Call(vrelkoDevel:::.sets_loglik, sets, d$eta)
    for (shift in c(-800, -745, 800))
      expect_lt(abs(.Call(vrelkoDevel:::.sets_loglik, sets, d$eta + shift) - ll), 1e-10 * abs(ll),
                label = paste(ties, shift))
  }
})

test_that("the fold fit's held-out risk with Efron's ties is survival's on the held-out rows", {
  skip_if_not_installed("survival")
  set.seed(27)
  n <- 150
  x <- cbind(a = rnorm(n), b = rnorm(n))
  y <- survival::Surv(round(rexp(n) * exp(-x[, "a"]) * 20) + 1, rbinom(n, 1, 0.8))   # ties
  test <- seq(3, n, by = 3)
  risk <- boost_cox_fold(y, x, mstop = 15, ties = "efron", risk = "heldout")(setdiff(seq_len(n), test), test)
  fit <- boost_cox(y[-test], x[-test, ], mstop = 15, ties = "efron")
  want <- vapply(c(1, 8, 15), function(m) {
    eta <- drop(x[test, ] %*% coef(fit, mstop = m))
    -survival::coxph(y[test] ~ offset(eta), ties = "efron")$loglik[1] / length(test)
  }, 0)
  expect_equal(risk[c(1, 8, 15)], want, tolerance = 1e-10)
})

test_that("the fold fit's cross-validated partial likelihood is the full data's minus the training rows' log likelihood, as coxph gives them", {
  skip_if_not_installed("survival")
  sv <- survival::lung
  sets <- list(
    lung = na.omit(sv[, c("time", "status", "age", "sex", "ph.ecog", "wt.loss")]),
    pbc = na.omit(survival::pbc[, c("time", "status", "age", "bili", "albumin", "protime")]),
    colon = na.omit(survival::colon[survival::colon$etype == 2, c("time", "status", "age", "nodes", "obstruct")]))
  for (nm in names(sets)) {
    d <- sets[[nm]]
    event <- if (nm == "colon") d$status == 1 else d$status == 2
    y <- survival::Surv(d$time, event); x <- scale(as.matrix(d[, -(1:2)])); n <- nrow(x)
    test <- seq(2, n, by = 4); train <- setdiff(seq_len(n), test)
    for (ties in c("breslow", "efron")) {
      risk <- boost_cox_fold(y, x, mstop = 40, ties = ties)(train, test)
      fit <- boost_cox(y[train], x[train, ], mstop = 40, ties = ties)
      loglik <- function(rows, beta)
        survival::coxph(y[rows] ~ x[rows, ], init = beta, ties = ties,
                        control = survival::coxph.control(iter.max = 0))$loglik[1]
      want <- vapply(c(1, 17, 40), function(m) {
        beta <- setNames(numeric(ncol(x)), colnames(x))
        b <- coef(fit, mstop = m); beta[names(b)] <- b
        -(loglik(seq_len(n), beta) - loglik(train, beta)) / length(test)
      }, 0)
      expect_lt(max(abs(risk[c(1, 17, 40)] - want)), 1e-10, label = paste(nm, ties))
    }
  }
  # A bootstrap sample: the distinct rows drawn are the training rows' likelihood.
  set.seed(9)
  train <- sample.int(n, n, replace = TRUE)
  test <- setdiff(seq_len(n), train)
  risk <- boost_cox_fold(y, x, mstop = 30)(train, test)
  fit <- boost_cox(y[train], x[train, ], mstop = 30)
  drawn <- sort(unique(train))
  want <- vapply(c(1, 30), function(m) {
    beta <- setNames(numeric(ncol(x)), colnames(x))
    b <- coef(fit, mstop = m); beta[names(b)] <- b
    ll <- function(rows) survival::coxph(y[rows] ~ x[rows, ], init = beta, ties = "breslow",
                                         control = survival::coxph.control(iter.max = 0))$loglik[1]
    -(ll(seq_len(n)) - ll(drawn)) / length(test)
  }, 0)
  expect_lt(max(abs(risk[c(1, 30)] - want)), 1e-10)
  expect_error(boost_cox_fold(y, x, risk = "partial"), "'risk' must be \"cvpl\" or \"heldout\"",
               class = "vrelko_error")
})

test_that("the risk sets' routines protect what they allocate: the same results under gctorture", {
  skip_if(nzchar(Sys.getenv("VRELKO_VALGRIND")), "gctorture under valgrind takes too long")
  # Status as doubles (converted), strata, weights and entry times with
  # timefix: every allocation of the constructor; then the routines on it.
  tr <- c(12, 13, 11, 12, 15, 15, 14, 14, 11, 17, 16, 12, 13, 18, 19, 11, 12, 15, 16, 14)
  entry <- c(0, 1, 0, 0, 2, 1, 0, 3, 0, 2, 1, 0, 2, 4, 5, 0, 1, 2, 3, 0)
  w <- seq(0.5, 2, length.out = 20)
  skip_if_not_installed("survival")
  sets <- cox_risk_sets(survival::Surv(tr, rep(c(1, 0, 1, 1), 5)), weights = w, ties = "efron")
  x <- cbind(w, rev(w))
  calls <- list(
    function() vc("R_risk_sets", entry + tr, entry, rep(c(1, 0, 1, 1), 5), rep(1:2, each = 10), 2L, w, TRUE),
    function() vc("R_risk_sets", tr, NULL, rep(c(1, 0, 1, 1), 5), NULL, 1L, NULL, TRUE),
    function() vc("R_sets_gradient", sets, rep(c(800, -800, 0, 1), 5)),
    function() vc("R_sets_loglik", sets, seq(-1, 1, length.out = 20)),
    function() vc("R_sets_risk", sets, w),
    function() vc("R_boost_cox", sets, x, list(), list(), numeric(20), 0.1, 5L))
  for (f in calls) {
    plain <- f()
    gctorture(TRUE)
    tortured <- tryCatch(f(), finally = gctorture(FALSE))
    junk <- lapply(1:20, function(i) numeric(i * 10))
    expect_identical(tortured, plain)
  }
})

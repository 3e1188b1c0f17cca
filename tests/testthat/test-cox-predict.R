# Cox fits' predictions against survival's on a coxph fit with the same
# coefficients (init, no iteration): the baseline hazard, survival curves
# of new rows, the concordance, and predict()'s types.

# A boost_cox fit on lung's complete cases and its coxph twin.
cox_pair <- function(ties = "breslow", strata = FALSE, weights = FALSE, counting = FALSE, round_x = FALSE) {
  lung <- survival::lung
  d <- na.omit(lung[, c("time", "status", "age", "sex", "ph.ecog", "wt.loss")])
  x <- scale(as.matrix(d[, c("age", "ph.ecog", "wt.loss")]))
  if (round_x) x <- round(x)                       # ties of the linear predictor
  set.seed(7)
  w <- if (weights) runif(nrow(d), 0.2, 3)
  start <- if (counting) pmax(0, d$time - round(runif(nrow(d), 20, 400)))
  y <- if (counting) survival::Surv(start, d$time, d$status == 2) else survival::Surv(d$time, d$status == 2)
  fit <- boost_cox(y, x, mstop = 60, ties = ties, weights = w, strata = if (strata) d$sex)
  beta <- setNames(numeric(ncol(x)), colnames(x))
  b <- coef(fit)
  beta[names(b)] <- b
  df <- data.frame(x, stop = d$time, event = d$status == 2, sexs = d$sex, w = if (weights) w else 1)
  df$start <- if (counting) start else 0
  lhs <- if (counting) "survival::Surv(start, stop, event)" else "survival::Surv(stop, event)"
  form <- stats::as.formula(paste(lhs, "~ age + ph.ecog + wt.loss", if (strata) "+ strata(sexs)" else ""),
                              env = list2env(list(strata = survival::strata)))
  cf <- survival::coxph(form, data = df, weights = w, init = beta, ties = ties,
                        control = survival::coxph.control(iter.max = 0))
  list(fit = fit, cf = cf, x = x, df = df)
}

test_that("the baseline hazard is survival's basehaz() at the fit's coefficients", {
  skip_if_not_installed("survival")
  cases <- expand.grid(ties = c("breslow", "efron"), strata = c(FALSE, TRUE), weights = c(FALSE, TRUE),
                       counting = c(FALSE, TRUE), stringsAsFactors = FALSE)
  for (i in seq_len(nrow(cases))) {
    case <- cases[i, ]
    p <- do.call(cox_pair, as.list(case))
    ref <- survival::basehaz(p$cf, centered = FALSE)
    mine <- baseline_hazard(p$fit)
    label <- paste(names(case), unlist(case), collapse = " ")
    expect_identical(nrow(mine), nrow(ref), label = label)
    expect_equal(mine$time, ref$time, tolerance = 0, label = label)
    expect_lt(max(abs(mine$hazard - ref$hazard) / pmax(1, ref$hazard)), 1e-10, label = label)
    if (case$strata) expect_identical(as.character(mine$strata), sub("^sexs=", "", as.character(ref$strata)))
  }
  # At an earlier step: the hazard at that step's linear predictor.
  p <- cox_pair()
  early <- baseline_hazard(p$fit, mstop = 5)
  eta5 <- fitted(p$fit, mstop = 5)
  expect_lt(max(abs(early$hazard - cumsum(vapply(early$time, function(t) {
    at <- p$fit$times >= t
    sum(p$fit$times == t & p$fit$sets$status[order(p$fit$sets$order)] == 1) / sum(exp(eta5[at]))
  }, 0)))), 1e-10)
})

test_that("survival curves of new rows are survfit()'s, by stratum", {
  skip_if_not_installed("survival")
  p <- cox_pair(weights = TRUE, ties = "efron")
  rows <- c(3, 10, 50, 120)
  ref <- survival::survfit(p$cf, newdata = p$df[rows, ])
  mine <- survival_curves(p$fit, p$x[rows, ])
  expect_equal(mine$time, ref$time, tolerance = 0)
  expect_lt(max(abs(mine$surv - ref$surv)), 1e-10)
  # A stratified fit: each row on its own stratum's times, held between them.
  p <- cox_pair(strata = TRUE)
  mine <- survival_curves(p$fit, p$x[rows, ], strata = p$df$sexs[rows])
  for (k in seq_along(rows)) {
    one <- survival::survfit(p$cf, newdata = p$df[rows[k], ])
    at <- findInterval(mine$time, one$time)
    expect_lt(max(abs(mine$surv[, k] - c(1, one$surv)[at + 1L])), 1e-10)
  }
  expect_error(survival_curves(p$fit, p$x[rows, ]), "'strata' must give the stratum of every new row",
               class = "vrelko_error")
  expect_error(survival_curves(p$fit, p$x[rows, ], strata = c(1, 2, 3, 1)), "'3'", class = "vrelko_error")
})

test_that("the concordance is survival's concordance(), with ties of times and of the predictor", {
  skip_if_not_installed("survival")
  cases <- expand.grid(strata = c(FALSE, TRUE), weights = c(FALSE, TRUE), round_x = c(FALSE, TRUE))
  for (i in seq_len(nrow(cases))) {
    p <- do.call(cox_pair, as.list(cases[i, ]))
    ref <- survival::concordance(p$cf)
    mine <- concordance_index(p$fit)
    label <- paste(names(cases), unlist(cases[i, ]), collapse = " ")
    expect_lt(abs(mine$concordance - ref$concordance), 1e-12, label = label)
    counts <- if (is.matrix(ref$count)) colSums(ref$count) else ref$count
    expect_lt(max(abs(mine$counts - counts[1:3]) / pmax(1, counts[1:3])), 1e-12, label = label)
  }
  expect_error(concordance_index(cox_pair(counting = TRUE)$fit), "right-censored data only",
               class = "vrelko_error")
  # New rows: survival's concordance of the new rows' predictor.
  p <- cox_pair()
  new <- seq(1, nrow(p$x), by = 3)
  y <- survival::Surv(p$df$stop[new], p$df$event[new])
  lp <- predict(p$fit, p$x[new, ])
  ref <- survival::concordance(y ~ lp, reverse = TRUE)
  expect_lt(abs(concordance_index(p$fit, newx = p$x[new, ], newy = y)$concordance - ref$concordance), 1e-12)
  expect_error(concordance_index(p$fit, newx = p$x[new, ]), "must be given together", class = "vrelko_error")
})

test_that("predict() gives the linear predictor or the risk; the functions refuse fits that are not Cox's", {
  skip_if_not_installed("survival")
  p <- cox_pair()
  expect_identical(predict(p$fit, p$x[1:4, ], type = "lp"), predict(p$fit, p$x[1:4, ]))
  expect_identical(predict(p$fit, p$x[1:4, ], type = "risk"), exp(predict(p$fit, p$x[1:4, ])))
  expect_error(predict(p$fit, p$x, type = "response"), "'type' must be \"lp\" or \"risk\"", class = "vrelko_error")
  l2 <- boost_l2(swiss$Fertility, scale(as.matrix(swiss[, -1])), mstop = 5)
  expect_error(predict(l2, type = "risk"), "'type' must be \"link\"", class = "vrelko_error")
  for (f in list(baseline_hazard, concordance_index, function(fit) survival_curves(fit, p$x)))
    expect_error(f(l2), "'fit' must be a Cox boosting fit from boost_cox()", class = "vrelko_error")
})

cox <- function(time, event, linpred, weights) vc("ngradientCoxPLik", time, event, linpred, weights)

test_that("Cox gradient: worked examples", {
  lp <- c(log(2), -log(2), 0, 0)
  g <- cox(c(2, 3, 1, 2), c(1L, 1L, 1L, 0L), lp, c(1, 1, 1, 2))
  expect_equal(g, c(19, -20, 81, -40) / 99, tolerance = 1e-15)
  expect_identical(g, ref_cox(c(2, 3, 1, 2), c(1L, 1L, 1L, 0L), c(log(2), -log(2), 0, 0), c(1, 1, 1, 2)))
  expect_identical(sum(c(1, 1, 1, 2) * g), 0)
  # The exponentials are left in the third argument.
  expect_identical(lp, c(2, 0.5, 1, 1))

  cases <- list(
    # time, event, weights, linpred, expected
    list(c(4, 4, 4), c(1L, 0L, 1L), c(1, 1, 1), c(0, 0, 0), c(1, -2, 1) / 3),
    list(c(1, 2), c(1L, 0L), c(1, 0), c(-800, 0), c(1, -1)),
    list(c(1, 2), c(1L, 1L), c(0, 0), c(3, -1), c(1, 1)),
    list(c(1, NaN, 2), c(1L, 1L, 1L), c(1, 1, 1), c(0, 0, 0), c(1 / 3, -1 / 6, -1 / 6)),
    list(c(1, 2), c(2L, 1L), c(1, 1), c(0, 0), c(2, 0)),
    list(c(1, 2), c(3L, 1L), c(1, 1), c(0, 0), c(2.5, -0.5)),
    list(5, 1L, 2, 0.3, 0),
    list(5, 0L, 2, 0.3, 0),
    list(numeric(0), integer(0), numeric(0), numeric(0), numeric(0))
  )
  for (case in cases) {
    got <- cox(case[[1]], case[[2]], case[[4]] + 0, case[[3]])
    expect_equal(got, case[[5]], tolerance = 1e-14, label = deparse(case[1:2]))
    expect_identical(got, ref_cox(case[[1]], case[[2]], case[[4]], case[[3]]))
  }
})

test_that("Cox gradient equals the pairwise reference on random data", {
  set.seed(3)
  for (n in c(2, 9, 31, 64, 100, 257)) {
    time <- round(rexp(n), 1)        # many ties
    time[sample.int(n, 1)] <- NaN
    event <- sample(c(0L, 1L, 2L, 3L, -1L), n, replace = TRUE, prob = c(4, 6, 1, 1, 1))
    w <- sample(c(0, 0.5, 1, 2), n, replace = TRUE)
    lp <- rnorm(n)
    expect_identical(cox(time, event, lp + 0, w), ref_cox(time, event, lp, w),
                     label = paste("n =", n))
  }
})

test_that("Cox gradient: unsorted input permutes the sorted result", {
  set.seed(4)
  time <- rexp(50); event <- rbinom(50, 1, 0.7); lp <- rnorm(50); w <- runif(50)
  o <- sample.int(50)
  a <- cox(time, as.integer(event), lp + 0, w)
  b <- cox(time[o], as.integer(event[o]), lp[o] + 0, w[o])
  expect_equal(a[o], b, tolerance = 1e-13)
})

test_that("Cox gradient agrees with survival's martingale residuals", {
  skip_if_not_installed("survival")
  set.seed(5)
  n <- 200
  time <- round(rexp(n) * 10)
  event <- rbinom(n, 1, 0.6)
  eta <- rnorm(n)
  w <- runif(n, 0.5, 2)
  fit <- survival::coxph(survival::Surv(time, event) ~ offset(eta), weights = w,
                         ties = "breslow", control = survival::coxph.control(timefix = FALSE))
  mart <- unname(residuals(fit, type = "martingale"))
  expect_equal(cox(time, as.integer(event), eta + 0, w), mart, tolerance = 1e-10)
})

test_that("Cox gradient refuses bad arguments and leaves linpred alone", {
  t3 <- c(1, 2, 3); e3 <- c(1L, 0L, 1L); w3 <- c(1, 1, 1)
  cases <- list(
    list(list(1:3, e3, NULL, w3), "'time' must be a double vector"),
    list(list(t3, c(1, 0, 1), NULL, w3), "'event' must be an integer vector"),
    list(list(t3, c(TRUE, FALSE, TRUE), NULL, w3), "'event' must be an integer vector"),
    list(list(t3, e3, 1:3, w3), "'linpred' must be a double vector"),
    list(list(t3, e3, NULL, 1:3), "'weights' must be a double vector"),
    list(list(t3, e3[1:2], NULL, w3), "'event' is shorter than 'time'"),
    list(list(t3, e3, c(0.1, 0.2), w3), "'linpred' is shorter than 'time'"),
    list(list(t3, e3, NULL, w3[1:2]), "'weights' is shorter than 'time'"),
    list(list(t3, c(1L, NA, 1L), NULL, w3), "'event' holds NA")
  )
  for (case in cases) {
    args <- case[[1]]
    lp <- if (is.null(args[[3]])) c(0.1, 0.2, 0.3) else args[[3]]
    before <- vc("copymem", lp)
    args[[3]] <- lp
    expect_error(do.call(vc, c("ngradientCoxPLik", args)), case[[2]], fixed = TRUE)
    expect_identical(lp, before)
  }
})

test_that("risk-set sums: worked examples and the pairwise reference", {
  cases <- list(
    list(c(2, 3, 1, 2), c(2, 0.5, 1, 2), c(4.5, 0.5, 5.5, 4.5)),
    list(c(1, 2, 3), c(1, 2, 3), c(6, 5, 3)),
    list(c(3, 2, 1), c(1, 2, 3), c(1, 3, 6)),
    list(c(4, 4, 4), c(1, 2, 3), c(6, 6, 6)),
    list(c(1, NaN, 2), c(1, 10, 100), c(111, 111, 110)),
    list(c(1, 2, 3), c(1, NaN, 3), c(NaN, NaN, 3)),
    list(numeric(0), numeric(0), numeric(0))
  )
  for (case in cases) expect_identical(vc("R_risk", case[[1]], case[[2]]), case[[3]])
  set.seed(6)
  for (n in c(2, 15, 100, 333)) {
    time <- round(runif(n) * 20)
    time[sample.int(n, 2)] <- c(NaN, NA)
    v <- c(rnorm(n - 1), -0)
    expect_identical(vc("R_risk", time, v), ref_risk(time, v), label = paste("n =", n))
  }
  expect_error(vc("R_risk", 1:3, c(1, 2, 3)), "'time' must be a double vector", fixed = TRUE)
  expect_error(vc("R_risk", c(1, 2, 3), 1:3), "'values' must be a double vector", fixed = TRUE)
  expect_error(vc("R_risk", c(1, 2, 3), c(1, 2)), "'values' is shorter than 'time'", fixed = TRUE)
})

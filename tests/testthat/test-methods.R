# deviance(), update(), importance(), coef_paths() and the plot views of a fit.

test_that("deviance() is the family's sum of glm()'s deviance residuals at the fit's step", {
  x <- scale(as.matrix(mtcars[, c("wt", "hp")]), scale = FALSE)
  w <- seq(0.5, 1.5, length.out = 32)
  cases <- list(binomial = list(mtcars$am, stats::binomial()), poisson = list(mtcars$carb, stats::poisson()),
                gamma = list(mtcars$mpg, stats::Gamma(link = "log")))
  for (fam in names(cases)) {
    fit <- boost(cases[[fam]][[1]], x, family = fam, mstop = 80, weights = w)
    for (m in c(10L, 80L)) {
      mu <- fitted(fit, mstop = m)
      want <- sum(cases[[fam]][[2]]$dev.resids(cases[[fam]][[1]], mu, w))
      expect_equal(deviance(fit, mstop = m), want, tolerance = 1e-12, label = paste(fam, m))
    }
  }
  l2 <- boost_l2(mtcars$mpg, x, mstop = 40)
  expect_identical(deviance(l2), l2$risk[l2$stop + 1L])
  expect_error(deviance(boost(mtcars$mpg, x, family = "huber", mstop = 5)), "has no deviance", class = "vrelko_error")
})

test_that("update() refits the call with new arguments or an updated formula", {
  mt <- mtcars
  fit <- boost(mpg ~ wt + hp + qsec, data = mt, mstop = 60)
  expect_identical(update(fit, mstop = 20)$path, fit$path[1:20])
  smaller <- update(fit, . ~ . - hp)
  expect_identical(formula(smaller), mpg ~ wt + qsec)
  expect_identical(smaller$risk, boost(mpg ~ wt + qsec, data = mt, mstop = 60)$risk)
  x <- scale(as.matrix(swiss[, -1]))
  l2 <- boost_l2(swiss$Fertility, x, mstop = 30)
  expect_identical(update(l2, nu = 0.3)$risk, boost_l2(swiss$Fertility, x, mstop = 30, nu = 0.3)$risk)
  expect_error(update(l2, . ~ .), "formula fit only", class = "vrelko_error")
})

test_that("importance() splits the risk's decrease among the learners; coef_paths() ends at coef()", {
  mt <- transform(mtcars, cyl = factor(cyl))
  fit <- boost(mpg ~ wt + hp + cyl + learn_spline(qsec, df = 3, knots = 8), data = mt, mstop = 150)
  imp <- importance(fit, mstop = 150)
  expect_equal(sum(imp), fit$risk[1] - fit$risk[151], tolerance = 1e-12)
  expect_identical(sort(names(imp)), sort(fit$labels))
  expect_true(all(imp >= 0))
  expect_identical(attr(importance(fit), "steps"), fit$stop)
  b <- coef_paths(fit)
  expect_identical(dim(b), c(150L, 2L))
  for (m in c(1L, 77L, 150L)) expect_equal(b[m, ], coef(fit, mstop = m)$linear, tolerance = 1e-14)
  pdf(NULL)
  on.exit(grDevices::dev.off())
  for (what in c("risk", "coefficients", "effects", "importance"))
    expect_no_error(plot(fit, what = what, main = what))
  expect_error(plot(fit, what = "paths"), "'what' must be one of", class = "vrelko_error")
  expect_error(plot(boost_l2(mt$mpg, scale(as.matrix(mt[, c(1, 3)])), mstop = 5), what = "effects"),
               "must be a formula fit", class = "vrelko_error")
})

test_that("a continued path and the subset of a longer one are the longer fit, bit for bit", {
  x <- scale(as.matrix(mtcars[, c("wt", "hp", "qsec", "drat")]), scale = FALSE)
  sp <- list(s = unclass(spline_pair(mtcars$disp, df = 3, knots = 8))[1:2])
  w <- seq(0.5, 1.5, length.out = 32)
  fields <- c("path", "inc", "risk", "df", "aic", "stop", "f", "eta")
  same <- function(a, b, label) for (f in fields) expect_identical(a[[f]], b[[f]], label = paste(label, f))
  fits <- list(l2 = function(m) boost_l2(mtcars$mpg, x, sp, mstop = m, weights = w))
  for (fam in c("binomial", "poisson", "gamma", "huber", "quantile", "expectile")) local({
    y <- switch(fam, binomial = mtcars$am, poisson = mtcars$carb, mtcars$mpg)
    fits[[fam]] <<- function(m) boost(y, x, sp, family = fam, mstop = m, weights = w, tau = 0.3)
  })
  fits$formula <- function(m) boost(mpg ~ wt + hp + learn_spline(disp, df = 3, knots = 8), data = mtcars, mstop = m)
  if (requireNamespace("survival", quietly = TRUE)) {
    l <- na.omit(survival::lung[, c("time", "status", "age", "ph.ecog", "wt.loss")])
    ys <- survival::Surv(l$time, l$status == 2); xs <- scale(as.matrix(l[, 3:5]))
    fits$cox <- function(m) boost_cox(ys, xs, mstop = m, ties = "efron", weights = seq(1, 2, length.out = nrow(xs)))
  }
  d <- chunk_data()
  ch <- chunks_of(d, rep(1:3, length.out = length(d$y)))
  fits$chunks <- function(m) boost_l2(chunks = ch, mstop = m)
  for (nm in names(fits)) {
    longer <- fits[[nm]](100)
    same(continue_path(fits[[nm]](40), 60), longer, paste(nm, "continued"))
    if (nm == "chunks") next
    # The subset's linear predictor comes from its coefficients, the fit's
    # from the library's running sums: equal to rounding.
    short <- longer[40]
    for (f in c("f", "eta")) {
      expect_equal(short[[f]], fits[[nm]](40)[[f]], tolerance = 1e-13, label = paste(nm, "subset", f))
      short[[f]] <- fits[[nm]](40)[[f]]
    }
    same(short, fits[[nm]](40), paste(nm, "subset"))
  }
  expect_error(continue_path(boost_l2(rnorm(5), matrix(rnorm(50), 5), mstop = 3), 2), "holds no cross products",
               class = "vrelko_error")
})

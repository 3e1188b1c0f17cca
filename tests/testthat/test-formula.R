# The formula interface of boost(): each term one base-learner, centred as
# the matrix fit's users centre them, and predict() from new data.

test_that("a formula fit is the matrix fit on the same centred (or scaled) columns, bit for bit", {
  d <- swiss
  x <- as.matrix(d[, -1])
  w <- seq(0.5, 2, length.out = nrow(d))
  for (case in list(list(scale = FALSE, w = NULL), list(scale = TRUE, w = NULL), list(scale = FALSE, w = w))) {
    f <- boost(Fertility ~ ., data = d, mstop = 150, scale = case$scale, weights = case$w)
    xc <- if (is.null(case$w)) scale(x, scale = case$scale) else sweep(x, 2L, colSums(case$w * x) / sum(case$w))
    m <- boost(d$Fertility, xc, mstop = 150, weights = case$w)
    for (field in c("path", "risk", "df", "inc", "stop")) expect_identical(f[[field]], m[[field]], label = field)
  }
  # subset, na.action and offset() as lm() takes them.
  d$Catholic[c(3, 9)] <- NA
  f <- boost(Fertility ~ Education + Catholic + offset(Agriculture / 10), data = d, subset = Examination > 5,
             na.action = na.omit, mstop = 60)
  keep <- d$Examination > 5 & !is.na(d$Catholic)
  xc <- scale(as.matrix(d[keep, c("Education", "Catholic")]), scale = FALSE)
  m <- boost(d$Fertility[keep], xc, offset = d$Agriculture[keep] / 10, mstop = 60)
  expect_identical(f$risk, m$risk)
  expect_identical(fitted(f), fitted(m))
})

test_that("predict(newdata) on shuffled and subsetted rows gives those rows' fitted values, for every kind of term", {
  mt <- mtcars
  mt$cyl <- factor(mt$cyl)
  mt$gear <- as.character(mt$gear)
  set.seed(11)
  rows <- sample(nrow(mt), 20)
  fits <- list(
    l2 = boost(mpg ~ wt + cyl + learn_spline(hp, df = 3, knots = 8) + poly(disp, 2) + learn_factor(gear, df = 1.5),
               data = mt, mstop = 120),
    binomial = boost(am ~ wt + hp + cyl, data = mt, family = "binomial", mstop = 60),
    poisson = boost(carb ~ wt + learn_spline(qsec, df = 3, knots = 6), data = mt, family = "poisson", mstop = 60))
  for (nm in names(fits)) {
    p <- predict(fits[[nm]], mt[rows, ])
    expect_identical(names(p), rownames(mt)[rows])
    expect_equal(unname(p), unname(predict(fits[[nm]])[rows]), tolerance = 1e-13, label = nm)
  }
  expect_equal(predict(fits$binomial, mt[rows, ], type = "response"), fitted(fits$binomial)[rows],
               tolerance = 1e-13, ignore_attr = TRUE)
  skip_if_not_installed("survival")
  lung <- na.omit(survival::lung[, c("time", "status", "age", "ph.ecog", "wt.loss")])
  cox <- boost(survival::Surv(time, status == 2) ~ age + ph.ecog + wt.loss, data = lung, family = "cox", mstop = 40)
  x <- scale(as.matrix(lung[, 3:5]), scale = FALSE)
  expect_identical(cox$path, boost_cox(survival::Surv(lung$time, lung$status == 2), x, mstop = 40)$path)
  expect_equal(unname(predict(cox, lung[c(9, 2, 40), ], type = "risk")), exp(unname(fitted(cox)[c(9, 2, 40)])),
               tolerance = 1e-13)
})

test_that("a factor term is least squares on its levels' indicators, learn_factor(df =) their ridge fit of that trace", {
  mt <- mtcars
  mt$cyl <- factor(mt$cyl)
  f <- boost(mpg ~ cyl, data = mt, mstop = 1, nu = 1)
  # One full step: the group means of y minus its mean.
  expect_equal(unname(fitted(f, mstop = 1)), unname(ave(mt$mpg, mt$cyl)), tolerance = 1e-12)
  r <- boost(mpg ~ learn_factor(cyl, df = 1.2), data = mt, mstop = 1, nu = 1)
  n3 <- as.vector(table(mt$cyl))
  lam <- uniroot(function(l) sum(n3 / (n3 + l)) - 1.2, c(1e-8, 1e8), tol = 1e-14)$root
  expect_equal(r$bases[[1]]$lambda, lam, tolerance = 1e-8)
  # One full step: the levels' ridge means of the residual.
  ridge <- c(tapply(mt$mpg - mean(mt$mpg), mt$cyl, sum)) / (n3 + lam)
  expect_equal(unname(fitted(r, mstop = 1)), unname(mean(mt$mpg) + ridge[as.character(mt$cyl)]), tolerance = 1e-10)
})

test_that("smooth, factor and multi-column terms are the learners boost() builds from the data, for every family but Cox", {
  mt <- transform(mtcars, cyl = factor(cyl))
  w <- rep(c(1, 0.5), 16)
  f <- boost(am ~ wt + learn_spline(hp, df = 3, knots = 6) + cyl + poly(disp, 2), data = mt, family = "binomial",
             mstop = 80, weights = w)
  pd <- poly(mt$disp, 2)
  pd <- sweep(pd, 2L, colSums(w * pd) / sum(w))
  m <- boost(mt$am, cbind(wt = mt$wt - sum(w * mt$wt) / sum(w)), family = "binomial", mstop = 80, weights = w,
             learners = list(`learn_spline(hp, df = 3, knots = 6)` = learn_spline(mt$hp, df = 3, knots = 6),
                             cyl = learn_factor(mt$cyl), `poly(disp, 2)` = asNamespace("vrelkoDevel")$learner_term(pd, "columns", list())))
  expect_identical(f$path, m$path)
  expect_equal(f$risk, m$risk, tolerance = 1e-12)
  expect_length(f[["pairs"]], 0L)  # no dense pair
  expect_equal(coef(f)$smoothers$cyl, coef(m)$smoothers$cyl, tolerance = 1e-12)
  expect_equal(unname(predict(f, mt[c(4, 1, 30), ], type = "response")), unname(fitted(f)[c(4, 1, 30)]), tolerance = 1e-12)
})

test_that("the formula interface says what is wrong", {
  mt <- mtcars
  mt$cyl <- factor(mt$cyl)
  f <- boost(mpg ~ wt + cyl, data = mt, mstop = 10)
  new <- mt[1:3, ]
  new$cyl <- factor(c("4", "5", "12"))
  cases <- list(
    list(quote(predict(f, new)), "term 'cyl' has levels '5', '12' that the fit did not see"),
    list(quote(boost(~ wt, data = mt)), "must be a formula with a response"),
    list(quote(boost(mpg ~ wt - 1, data = mt)), "drops the intercept"),
    list(quote(boost(mpg ~ wt, data = mt, mstp = 3)), "unused argument: mstp"),
    list(quote(boost(mpg ~ cyl, data = transform(mt, cyl = factor(1)))), "fewer than two levels"),
    list(quote(learn_factor(mt$cyl, df = -1)), "'df' must be NULL"))
  for (case in cases) expect_error(eval(case[[1]]), case[[2]], fixed = TRUE)
  # A spline's basis fades to 0 beyond its x: predict() says so.
  expect_warning(predict(spline_pair(1:10, df = 3, knots = 5), c(5, 11, -2)),
                 "2 of the new values lie outside the range of the spline's x (1 to 10)", fixed = TRUE,
                 class = "vrelko_warning")
})

test_that("cv_boost() fits a formula fit's learners again on every fold's training rows", {
  aq <- na.omit(airquality)
  aq$Month <- factor(aq$Month)
  aq$w <- seq(0.5, 2, length.out = nrow(aq))
  form <- log(Ozone) ~ learn_spline(Wind, df = 3, knots = 10) + Solar.R + Month
  fit <- boost(form, data = aq, weights = w, mstop = 150)
  folds <- cv_folds(nrow(aq), 4)
  cvf <- cv_boost(fit, folds = folds)
  for (k in c(1, 4)) {
    train <- which(folds[, k] > 0); test <- which(folds[, k] == 0)
    own <- boost(form, data = aq[train, ], weights = w, mstop = 150)
    want <- vapply(c(1, 70, 150), function(m) {
      r <- log(aq$Ozone[test]) - suppressWarnings(predict(own, aq[test, ], mstop = m))
      sum(aq$w[test] * r^2) / sum(aq$w[test])
    }, 0)
    expect_equal(cvf$cv$risk[c(1, 70, 150), k], want, tolerance = 1e-12)
  }
  expect_identical(coef(cvf), coef(fit, mstop = cvf$cv$best))
  # Rows left out by subset and na.action stay out of every fold.
  air <- airquality
  air$Month <- factor(air$Month)
  sub <- boost(log(Ozone) ~ Wind + Temp, data = air, subset = Month != "5", na.action = na.omit, mstop = 50)
  keep <- which(air$Month != "5" & !is.na(air$Ozone))
  expect_identical(sub$data_rows, keep)
  folds <- rep_len(1:3, length(keep))
  own <- boost(log(Ozone) ~ Wind + Temp, data = air[keep[folds != 2], ], mstop = 50)
  test <- keep[folds == 2]
  expect_equal(unname(suppressWarnings(cv_boost(sub, folds = folds))$cv$risk[50, 2]),
               mean((log(air$Ozone[test]) - predict(own, air[test, ], mstop = 50))^2), tolerance = 1e-12)
  # Variables from the formula's environment, no data frame: the learners
  # as the formula built them.
  yy <- mtcars$mpg; wt <- mtcars$wt; hp <- mtcars$hp
  f <- boost(yy ~ wt + hp, mstop = 80)
  cve <- suppressWarnings(cv_boost(f, folds = rep_len(1:4, 32)))
  expect_identical(cve$cv, cross_validate(rep_len(1:4, 32), boost_fold(f$y, f$x, NULL, mstop = 80)))
})

test_that("varying-coefficient, surface and random-intercept terms are their dense pairs built in R", {
  set.seed(8)
  n <- 300
  d <- data.frame(x1 = runif(n), x2 = runif(n), z = rnorm(n), g = sample(letters[1:6], n, TRUE))
  d$y <- sin(4 * d$x1) * d$z + cos(3 * d$x1 * d$x2) + as.numeric(factor(d$g)) / 3 + rnorm(n, sd = 0.3)
  # The penalised least squares of B under P with trace df, from scratch.
  pair_of <- function(B, P, df) {
    A <- crossprod(B)
    tr <- function(l) sum(diag(solve(A + exp(l) * P, A))) - df
    l <- uniroot(tr, c(-30, 30), tol = 1e-13)$root
    list(B, B %*% solve(A + exp(l) * P))
  }
  basis <- function(x, knots, degree = 3) {
    t <- min(x) + (max(x) - min(x)) / (knots + 1) * seq(-degree, knots + 1 + degree)
    splines::splineDesign(t, x, ord = degree + 1, outer.ok = TRUE)
  }
  P1 <- function(k) crossprod(diff(diag(k), differences = 2))
  Bv <- d$z * basis(d$x1, 20)
  B1 <- basis(d$x1, 6); B2 <- basis(d$x2, 6)
  Bs <- B1[, rep(1:10, each = 10)] * B2[, rep(1:10, times = 10)]
  D <- outer(d$g, sort(unique(d$g)), `==`) + 0
  lam <- uniroot(function(l) sum(colSums(D) / (colSums(D) + exp(l))) - 3, c(-30, 30), tol = 1e-13)$root
  cases <- list(
    list(term = "learn_varying(z, x1, df = 4)", pair = pair_of(Bv, P1(24), 4)),
    list(term = "learn_surface(x1, x2, df = 8, knots = 6)",
         pair = pair_of(Bs, kronecker(P1(10), diag(10)) + kronecker(diag(10), P1(10)), 8)),
    list(term = "learn_random(g, df = 3)", pair = list(D, D %*% diag(1 / (colSums(D) + exp(lam))))))
  for (case in cases) {
    f <- boost(stats::as.formula(paste("y ~", case$term)), data = d, mstop = 80)
    m <- boost(d$y, smoothers = list(case$pair), mstop = 80)
    expect_equal(f$bases[[1]]$df, sum(case$pair[[1]] * case$pair[[2]]), tolerance = 1e-9, label = case$term)
    expect_equal(unname(fitted(f, mstop = 80)), unname(fitted(m, mstop = 80)), tolerance = 1e-8, label = case$term)
    expect_equal(unname(predict(f, d[c(9, 3, 200), ])), unname(fitted(f)[c(9, 3, 200)]), tolerance = 1e-13)
  }
  expect_error(learn_varying(1:3, 1:4), "'z' and 'x' must have the same length", class = "vrelko_error")
  expect_error(boost(y ~ learn_surface(x1, x2, df = 3), data = d), "'df' must lie above 4", class = "vrelko_error")
})

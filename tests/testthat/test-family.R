# boost() with a family: each family's path against a plain R loop of the
# same algorithm, the limits of long paths against glm(), the custom family
# from R against the built-in one, the support checks, the methods and the
# fold function.

# The algorithm in plain R: the family's negative gradient, least-squares
# fits of every column, the largest decrease of the weighted RSS, nu times
# the fit; linear learners only.
loop_path <- function(y, x, ngrad, f0, nu, mstop, w = rep(1, length(y))) {
  f <- f0
  path <- integer(mstop)
  inc <- numeric(mstop)
  dg <- colSums(w * x^2)
  for (m in seq_len(mstop)) {
    u <- ngrad(y, f)
    c <- colSums(w * u * x)
    j <- which.max(c^2 / dg)
    path[m] <- j
    inc[m] <- nu * c[j] / dg[j]
    f <- f + inc[m] * x[, j]
  }
  list(path = path, inc = inc, f = f)
}

lower_median <- function(v) sort(v)[(length(v) + 1L) %/% 2L]
gradients <- list(
  binomial = function(y, f) y - 1 / (1 + exp(-f)),
  poisson = function(y, f) y - exp(f),
  gamma = function(y, f) y * exp(-f) - 1,
  huber = function(y, f) { r <- y - f; d <- lower_median(abs(r)); pmin(pmax(r, -d), d) },
  quantile = function(y, f) ifelse(y - f < 0, 0.8 - 1, 0.8),
  expectile = function(y, f) { r <- y - f; 2 * ifelse(r < 0, 0.2, 0.8) * r })

swiss_x <- scale(as.matrix(swiss[, -1]), scale = FALSE)
cases <- list(
  binomial = list(y = mtcars$am, x = scale(as.matrix(mtcars[, c("wt", "hp", "qsec", "drat")]), scale = FALSE)),
  poisson = list(y = InsectSprays$count, x = scale(model.matrix(~ spray, InsectSprays)[, -1], scale = FALSE)),
  gamma = list(y = swiss$Fertility, x = swiss_x),
  huber = list(y = swiss$Fertility, x = swiss_x),
  quantile = list(y = swiss$Fertility, x = swiss_x),
  expectile = list(y = swiss$Fertility, x = swiss_x),
  # An even count: Huber's adaptive delta is the lower of the two middle values.
  huber = list(y = swiss$Fertility[-1], x = swiss_x[-1, ]))

test_that("every family's path is the plain loop's, with its offset and weights", {
  for (k in seq_along(cases)) {
    fam <- names(cases)[k]
    cs <- cases[[k]]
    for (weighted in c(FALSE, TRUE)) {
      w <- if (weighted) rep(c(1, 0.5, 2), length.out = length(cs$y)) else NULL
      fit <- boost(cs$y, cs$x, family = fam, mstop = 150, nu = 0.1, weights = w, tau = 0.8)
      ref <- loop_path(cs$y, cs$x, gradients[[fam]], rep(fit$offset, length(cs$y)), 0.1, 150,
                       if (weighted) w else rep(1, length(cs$y)))
      expect_identical(unname(fit$path), ref$path, label = paste(fam, weighted))
      expect_equal(fit$inc, ref$inc, tolerance = 1e-10, label = paste(fam, weighted))
      expect_equal(predict(fit), ref$f, tolerance = 1e-10, label = paste(fam, weighted))
      expect_equal(fit$risk[151], family_loss(fit, cs$y, ref$f, if (weighted) w else rep(1, length(cs$y))),
                   tolerance = 1e-10, label = paste(fam, weighted))
    }
  }
})

test_that("the offsets minimise each family's weighted loss", {
  y <- swiss$Fertility
  w <- rep(c(1, 0.5, 2), length.out = length(y))
  one <- matrix(1, length(y), 1)
  for (fam in c("gamma", "huber", "quantile", "expectile")) {
    fit <- boost(y, one, family = fam, mstop = 0, weights = w, tau = 0.3, delta = if (fam == "huber") 5)
    loss <- function(c) family_loss(fit, y, rep(c, length(y)), w)
    best <- optimize(loss, range(y), tol = 1e-10)$minimum
    expect_lte(loss(fit$offset), loss(best) + 1e-9 * abs(loss(best)), label = fam)
  }
  expect_equal(boost(mtcars$am, one[1:32, , drop = FALSE], family = "binomial", mstop = 0)$offset,
               qlogis(mean(mtcars$am)), tolerance = 1e-15)
  expect_equal(boost(InsectSprays$count, matrix(1, 72, 1), family = "poisson", mstop = 0)$offset,
               log(mean(InsectSprays$count)), tolerance = 1e-15)
})

test_that("long paths with an intercept column reach glm's maximum likelihood fits", {
  fits <- list(
    list(fam = "binomial", glmfam = binomial(), y = mtcars$am, x = cases$binomial$x[, c("wt", "hp")], nu = 0.5, m = 20000),
    list(fam = "poisson", glmfam = poisson(), y = InsectSprays$count, x = cases$poisson$x, nu = 0.1, m = 5000),
    list(fam = "gamma", glmfam = Gamma(link = "log"), y = swiss$Fertility, x = swiss_x[, 1:3], nu = 0.3, m = 20000))
  for (g in fits) {
    x1 <- cbind(one = 1, g$x)
    fit <- boost(g$y, x1, family = g$fam, mstop = g$m, nu = g$nu, offset = 0)
    ml <- coef(glm.fit(x1, g$y, family = g$glmfam))
    expect_equal(unname(coef(fit)), unname(ml), tolerance = 1e-6, label = g$fam)
  }
})

test_that("the quantile fit puts about tau of the rows below it, near the quantile regression's risk", {
  skip_if_not_installed("quantreg")
  x <- swiss_x[, c("Agriculture", "Education")]
  y <- swiss$Fertility
  fit <- boost(y, cbind(one = 1, x), family = "quantile", tau = 0.7, mstop = 2e5, nu = 0.01, offset = 0)
  rq_fit <- suppressWarnings(quantreg::rq(y ~ x, tau = 0.7))
  check <- function(f) sum((y - f) * (0.7 - (y < f)))
  # Least-squares steps on the check loss's subgradient stop short of the
  # linear program's optimum: within half a percent of its risk here.
  expect_lt(check(predict(fit)), 1.005 * check(fitted(rq_fit)))
  expect_gte(check(predict(fit)), check(fitted(rq_fit)) - 1e-8)
  expect_lt(abs(mean(y < predict(fit)) - 0.7), 2 / length(y))
})

test_that("separable binomial data and large steps stay finite or stop with a classed error", {
  x <- cases$binomial$x
  fit <- boost(mtcars$am, x, family = "binomial", mstop = 5000, nu = 1)
  expect_true(all(is.finite(fit$risk)) && all(is.finite(predict(fit))))
  expect_true(all(diff(fit$risk[-1]) <= 1e-12))
  e <- tryCatch(boost(c(rep(0, 10), 1e6), cbind(1, c(1:10, 100)), family = "poisson", nu = 1, mstop = 50,
                      offset = 0), error = identity)
  expect_s3_class(e, "vrelko_error")
  expect_match(conditionMessage(e), "boost\\(\\): family \"poisson\": the negative gradient is not finite at step [0-9]+")
})

test_that("a family from R runs the library's selection: the built-in path", {
  logit <- boost_family(function(y, f, w) y - 1 / (1 + exp(-f)),
                        function(y, f, w) sum(w * (pmax(f, 0) + log1p(exp(-abs(f))) - y * f)),
                        function(y, w) qlogis(sum(w * y) / sum(w)), name = "logit")
  x <- cases$binomial$x
  sp <- spline_pair(mtcars$disp, df = 3, knots = 8)
  built <- boost(mtcars$am, x, list(disp = sp), family = "binomial", mstop = 300, nu = 0.3)
  from_r <- boost(mtcars$am, x, list(disp = sp), family = logit, mstop = 300, nu = 0.3)
  expect_identical(from_r$path, built$path)
  expect_equal(from_r$inc, built$inc, tolerance = 1e-12)
  expect_equal(from_r$risk, built$risk, tolerance = 1e-12)
  expect_equal(from_r$offset, built$offset, tolerance = 1e-15)
  expect_output(print(logit), "logit")
  bad <- boost_family(function(y, f, w) 1, function(y, f, w) 0, function(y, w) 0)
  expect_error(boost(mtcars$am, x, family = bad), "ngradient\\(y, f, w\\) must give one number per row")
})

test_that("smoother pairs and weights go into the families' step loop as into boost_l2's", {
  # The squared-error family through the generic loop: boost_l2's path.
  sp <- spline_pair(swiss$Education, df = 4, knots = 10)
  w <- rep(c(1, 2), length.out = 47)
  l2 <- boost_l2(swiss$Fertility, swiss_x, list(edu = sp), mstop = 200, weights = w)
  sq <- boost_family(function(y, f, w) y - f, function(y, f, w) sum(w * (y - f)^2),
                     function(y, w) sum(w * y) / sum(w))
  fam <- boost(swiss$Fertility, swiss_x, list(edu = sp), family = sq, mstop = 200, weights = w)
  expect_identical(unname(fam$path), unname(l2$path))
  expect_equal(fam$risk, l2$risk, tolerance = 1e-10)
  expect_equal(coef(fam), coef(l2, mstop = 200), tolerance = 1e-10)
})

test_that("the families take learners built from the data: their dense pairs' path, predictions, steps after and folds", {
  set.seed(21)
  n <- 400
  x1 <- runif(n); x2 <- runif(n); z <- rnorm(n); g <- factor(sample(letters[1:6], n, TRUE))
  eta <- sin(2 * pi * x1) + z * x2 + as.integer(g) / 6 - 0.5
  x <- cbind(a = rnorm(n))
  w <- runif(n) * rep(0:1, c(10, n - 10))
  learners <- list(s = learn_spline(x1, knots = 10), v = learn_varying(z, x2, knots = 8), r = learn_random(g, df = 3),
                   t = learn_surface(x1, x2, df = 6, knots = 3))
  # The same learners as dense pairs: basis matrix B and W B M.
  built <- asNamespace("vrelkoDevel")$build_learners(learners, n, w)
  dense <- lapply(built, function(l) { B <- asNamespace("vrelkoDevel")$basis_matrix(l$rows, l$rows$k); list(B, (w * B) %*% as_solve_matrix(l$M)) })
  names(dense) <- names(learners)
  logit <- boost_family(function(y, f, w) y - 1 / (1 + exp(-f)), function(y, f, w) sum(w * (log(1 + exp(f)) - y * f)),
                        function(y, w) qlogis(sum(w * y) / sum(w)))
  cases <- list(binomial = list(rbinom(n, 1, plogis(eta)), "binomial"), poisson = list(rpois(n, exp(eta)), "poisson"),
                quantile = list(eta + rnorm(n), "quantile"), custom = list(rbinom(n, 1, plogis(eta)), logit))
  for (nm in names(cases)) {
    y <- cases[[nm]][[1]]
    lf <- boost(y, x, family = cases[[nm]][[2]], learners = learners, mstop = 150, weights = w, tau = 0.3)
    pf <- boost(y, x, dense, family = cases[[nm]][[2]], mstop = 150, weights = w, tau = 0.3)
    expect_identical(lf$path, pf$path, label = nm)
    expect_equal(lf$risk, pf$risk, tolerance = 1e-10, label = nm)
    expect_equal(predict(lf), predict(pf), tolerance = 1e-10, label = nm)
    expect_equal(coef(lf)$smoothers$r, setNames(coef(pf)$smoothers$r, levels(g)), tolerance = 1e-10, label = nm)
  }
  at <- c(3, 40, 200)
  expect_equal(predict(lf, x[at, , drop = FALSE], list(x1[at], cbind(z, x2)[at, ], g[at], cbind(x1, x2)[at, ]),
                       type = "response"), fitted(lf)[at], tolerance = 1e-12)
  y <- cases$binomial[[1]]
  whole <- boost(y, x, family = "binomial", learners = learners, mstop = 150, weights = w)
  more <- continue_path(boost(y, x, family = "binomial", learners = learners, mstop = 60, weights = w), 90)
  expect_identical(more$path, whole$path)
  expect_identical(more$risk, whole$risk)
  # A fold builds the learners on its training rows and scores the test rows.
  train <- which(seq_len(n) %% 4 != 0); test <- setdiff(seq_len(n), train)
  risk <- suppressWarnings(boost_fold(y, x, family = "binomial", mstop = 30, weights = w, learners = learners)(train, test))
  own <- boost(y[train], x[train, , drop = FALSE], family = "binomial", mstop = 30, weights = w[train],
               learners = lapply(learners, function(v) v[train]))
  f30 <- suppressWarnings(predict(own, x[test, , drop = FALSE], list(x1[test], cbind(z, x2)[test, ], g[test],
                                                                    cbind(x1, x2)[test, ])))
  expect_equal(risk[30], sum(w[test] * (log1p(exp(f30)) - y[test] * f30)) / sum(w[test]), tolerance = 1e-12)
  expect_error(boost(y, x, dense, family = "binomial", learners = learners), "not both", class = "vrelko_error")
})

test_that("a factor learner's solve is diagonal: the dense solve's bits, and levels past the dense limit", {
  set.seed(23)
  n <- 500
  g <- factor(sample(letters[1:7], n, TRUE)); x <- cbind(a = rnorm(n)); w <- runif(n)
  y <- rbinom(n, 1, plogis(as.integer(g) / 7 - 0.5 + x[, 1]))
  rows <- lapply(asNamespace("vrelkoDevel")$build_learners(list(learn_random(g, df = 3), learn_factor(g)), n, w),
                 function(l) list(rows = unclass(l$rows), M = l$M))
  bases <- lapply(rows, `[[`, "rows")
  run <- function(solves, bases) .Call("R_boost_family", x, list(), bases, solves, as.double(y), w,
                                       NULL, 1L, c(0.5, NA), 0.3, 200L, PACKAGE = "vrelkoDevel")
  diagonal <- run(lapply(rows, `[[`, "M"), bases)
  expect_true(any(diagonal$path > 1L))
  expect_identical(diagonal, run(lapply(rows, function(r) as_solve_matrix(r$M)), bases))
  # The indicators' one value held once, or once per row: the same fit.
  expect_identical(ncol(bases[[1]]$values), 1L)
  per_row <- lapply(bases, function(b) replace(b, "values", list(matrix(b$values, 1L, n))))
  expect_identical(diagonal, run(lapply(rows, `[[`, "M"), per_row))
  # 3000 levels: no k x k matrix is formed; the plain loop of the one learner.
  big <- factor(sample(3000, 4 * 3000, TRUE)); yb <- rbinom(length(big), 1, 0.4)
  fit <- boost(yb, family = "binomial", learners = list(r = learn_random(big, df = 40)), mstop = 30)
  M <- fit$held$solves[[1]]
  code <- match(as.character(big), fit$bases$r$levels)
  f <- rep(fit$offset[1], length(yb))
  for (m in 1:30) f <- f + 0.1 * (M * rowsum(yb - plogis(f), code)[, 1])[code]
  expect_equal(predict(fit), unname(f), tolerance = 1e-12)
  expect_equal(fit$bases$r$df, 40, tolerance = 1e-8)
})

test_that("gaussian and cox are boost_l2 and boost_cox", {
  l2 <- boost_l2(swiss$Fertility, swiss_x, mstop = 50)
  g <- boost(swiss$Fertility, swiss_x, mstop = 50)
  expect_identical(g$path, l2$path)
  expect_identical(g$risk, l2$risk)
  expect_identical(g$family, "gaussian")
  lung <- na.omit(survival::lung[, c("time", "status", "age", "ph.ecog")])
  y <- survival::Surv(lung$time, lung$status)
  xl <- scale(as.matrix(lung[, c("age", "ph.ecog")]))
  expect_identical(boost(y, xl, family = "cox", mstop = 30)$path, boost_cox(y, xl, mstop = 30)$path)
  expect_error(boost(y, xl, list(sp = list(xl, xl)), family = "cox"), "not smoother pairs", class = "vrelko_error")
  sp <- list(age = learn_spline(lung$age, df = 3, knots = 6))
  expect_identical(boost(y, xl, family = "cox", mstop = 30, learners = sp)$path,
                   boost_cox(y, xl, mstop = 30, learners = sp)$path)
})

test_that("responses outside a family's support, and bad tau and delta, are refused by name", {
  x <- matrix(c(1, 2, 3, 4), 4)
  refusals <- list(
    list(y = c(0, 1, 2, 1), fam = "binomial", msg = "family \"binomial\": 'y' must be 0 or 1.*not at 3"),
    list(y = factor(c("a", "b", "c", "a")), fam = "binomial", msg = "must have two levels \\(found 3\\)"),
    list(y = c(1, -1, 2, 0.5), fam = "poisson", msg = "family \"poisson\": 'y' must be a count.*not at 2, 4"),
    list(y = c(1, 0, 2, 3), fam = "gamma", msg = "family \"gamma\": 'y' must be above 0; not at 2"),
    list(y = c(0, 0, 0, 0), fam = "binomial", msg = "offset is infinite"),
    list(y = 1:4, fam = "tweedie", msg = "'family' must be one of"))
  for (r in refusals) {
    e <- tryCatch(boost(r$y, x, family = r$fam), error = identity)
    expect_s3_class(e, "vrelko_error")
    expect_match(conditionMessage(e), r$msg, label = r$fam)
  }
  e <- tryCatch(boost(c(0, 1, 2, 1), x, family = "binomial"), error = identity)
  expect_s3_class(e, "vrelko_support_error")
  expect_identical(e$rows, 3L)
  for (tau in list(0, 1, -0.5, NA, c(0.2, 0.3)))
    expect_error(boost(1:4, x, family = "quantile", tau = tau), "'tau' must be a number strictly between 0 and 1")
  expect_error(boost(1:4, x, family = "huber", delta = -1), "'delta' must be NULL")
  expect_identical(boost(c(TRUE, FALSE, TRUE, TRUE), x, family = "binomial", mstop = 5)$path,
                   boost(c(1, 0, 1, 1), x, family = "binomial", mstop = 5)$path)
})

test_that("a family fit's methods: response and link scales, printing, plotting, folds", {
  x <- cases$binomial$x
  fit <- boost(mtcars$am, x, family = "binomial", mstop = 100)
  expect_equal(fitted(fit), plogis(predict(fit)), tolerance = 1e-15)
  expect_equal(predict(fit, x[3:5, ], type = "response"), fitted(fit)[3:5], tolerance = 1e-15)
  expect_equal(predict(fit, x, mstop = 10), predict(fit, mstop = 10), tolerance = 1e-15)
  expect_output(print(fit), "family \"binomial\"")
  expect_output(print(summary(fit)), "steps per base-learner")
  png(tempfile(fileext = ".png"))
  plot(fit, main = "mine")
  dev.off()
  cv <- cross_validate(cv_folds(32, 4), boost_fold(mtcars$am, x, family = "binomial", mstop = 40))
  expect_identical(dim(cv$risk), c(40L, 4L))
  # Each fold's held-out risk is the family's loss per held-out row.
  f1 <- boost(mtcars$am[-(1:8)], x[-(1:8), ], family = "binomial", mstop = 40)
  fold <- boost_fold(mtcars$am, x, family = "binomial", mstop = 40)
  got <- fold(9:32, 1:8)
  f40 <- predict(f1, x[1:8, ])
  expect_equal(got[40], mean(pmax(f40, 0) + log1p(exp(-abs(f40))) - mtcars$am[1:8] * f40), tolerance = 1e-12)
})

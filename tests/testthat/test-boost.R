# boost_l2(): the path of the textbook loop over the rows, its degrees of
# freedom those of the hat paths, and the methods of a fit.

swiss_design <- function() {
  x <- scale(as.matrix(swiss[, -1]))
  list(x = x, y = swiss$Fertility)
}

test_that("on swiss the path, fit, risk and df are those of the loop and the hat paths", {
  d <- swiss_design(); x <- d$x; n <- nrow(x)
  y <- d$y - mean(d$y)
  for (offset in list(0, NULL)) {
    yy <- if (is.null(offset)) d$y else y
    ref <- textbook_l2(yy, x, mstop = 400, offset = offset)
    fit <- boost_l2(yy, x, mstop = 400, offset = offset)
    expect_identical(unname(fit$path), ref$path)
    expect_lt(rel_err(fitted(fit, mstop = fit$mstop), ref$fitted), 1e-10)
    expect_lt(rel_err(fit$risk[-1], ref$risk), 1e-10)
    h <- hat_linear(x, 0.1 * x / rep(colSums(x^2), each = n), fit$path, exact = FALSE, hat = FALSE)
    expect_lt(rel_err(fit$df, h$df + is.null(offset)), 1e-12)
    aic <- log(fit$risk[-1] / n) + (1 + fit$df / n) / (1 - (fit$df + 2) / n)
    expect_equal(fit$aic, aic)
    expect_identical(fit$stop, which.min(aic))
  }
  expect_identical(names(fit$path)[1:2], colnames(x)[fit$path[1:2]])
  beta <- coef(fit, mstop = 50)
  expect_equal(drop(x %*% beta) + fit$offset, fitted(fit, mstop = 50))
  expect_equal(predict(fit, newx = x[1:5, ], mstop = 50), fitted(fit, mstop = 50)[1:5],
               ignore_attr = TRUE)
})

test_that("the methods use the corrected AIC's stop unless given mstop; fit[m] is the fit of m steps", {
  x <- scale(as.matrix(mtcars[, -1]), scale = FALSE)
  fit <- boost_l2(mtcars$mpg, x, mstop = 300)
  expect_lt(fit$stop, 300)
  expect_identical(predict(fit, x[1:4, ]), predict(fit, x[1:4, ], mstop = fit$stop))
  expect_identical(coef(fit), coef(fit, mstop = fit$stop))
  expect_identical(fitted(fit), fitted(fit, mstop = fit$stop))
  expect_identical(residuals(fit), mtcars$mpg - fitted(fit), ignore_attr = TRUE)
  expect_identical(nobs(fit), 32L)
  expect_output(print(fit), "coef\\(\\), fitted\\(\\), predict\\(\\) and residuals\\(\\) use it")
  short <- boost_l2(mtcars$mpg, x, mstop = 120)
  sub <- fit[120]
  for (field in c("path", "inc", "risk", "df", "aic", "stop", "mstop"))
    expect_identical(sub[[field]], short[[field]], label = field)
  expect_identical(coef(sub), coef(short))
  expect_identical(fit[c("path", "stop")], unclass(fit)[c("path", "stop")])
  expect_error(fit[301], "'mstop' must be at most the fit's 300 steps")
  # Cox and the families: the last step, and residuals of their own kind.
  lung <- na.omit(survival::lung[, c("time", "status", "age", "ph.ecog")])
  y <- survival::Surv(lung$time, lung$status)
  xc <- scale(as.matrix(lung[, 3:4]))
  cox <- boost_cox(y, xc, mstop = 40)
  expect_equal(residuals(cox), cox_ngradient(y, cox$eta), tolerance = 1e-12, ignore_attr = TRUE)
  expect_equal(cox[25]$eta, boost_cox(y, xc, mstop = 25)$eta, tolerance = 1e-12)
  bin <- boost(mtcars$am, x, family = "binomial", mstop = 60)
  expect_equal(residuals(bin), mtcars$am - fitted(bin), tolerance = 1e-12, ignore_attr = TRUE)
  expect_identical(bin[30]$path, boost(mtcars$am, x, family = "binomial", mstop = 30)$path)
})

test_that("logLik() and AIC() where the loss is a likelihood: Gaussian, Cox, binomial, Poisson", {
  x <- scale(as.matrix(swiss[, -1]), scale = FALSE)
  fit <- boost_l2(swiss$Fertility, x, mstop = 200)
  m <- fit$stop
  rss <- sum(residuals(fit)^2)
  ll <- logLik(fit)
  expect_equal(as.numeric(ll), -47 / 2 * (log(2 * pi * rss / 47) + 1), tolerance = 1e-12)
  expect_identical(attr(ll, "df"), fit$df[m] + 1)
  expect_equal(AIC(fit), -2 * as.numeric(ll) + 2 * (fit$df[m] + 1), tolerance = 1e-12)
  # With every learner selected and many steps: glm()'s maximum likelihood.
  xb <- cbind(one = 1, scale(as.matrix(mtcars[, c("wt", "hp")]), scale = FALSE))
  bin <- boost(mtcars$am, xb, family = "binomial", mstop = 20000, nu = 0.5, offset = 0)
  expect_equal(as.numeric(logLik(bin)), as.numeric(logLik(glm(am ~ wt + hp, binomial, mtcars))), tolerance = 1e-8)
  xp <- cbind(one = 1, scale(model.matrix(~ spray, InsectSprays)[, -1], scale = FALSE))
  poi <- boost(InsectSprays$count, xp, family = "poisson", mstop = 5000, offset = 0)
  expect_equal(as.numeric(logLik(poi)), as.numeric(logLik(glm(count ~ spray, poisson, InsectSprays))), tolerance = 1e-8)
  lung <- na.omit(survival::lung[, c("time", "status", "age", "ph.ecog")])
  cox <- boost_cox(survival::Surv(lung$time, lung$status), scale(as.matrix(lung[, 3:4])), mstop = 30)
  ref <- survival::coxph(survival::Surv(lung$time, lung$status) ~ offset(cox$eta), ties = "breslow",
                         control = survival::coxph.control(timefix = FALSE))
  expect_equal(as.numeric(logLik(cox)), ref$loglik, tolerance = 1e-10)
  expect_error(logLik(boost(swiss$Fertility, x, family = "quantile", mstop = 5)),
               "family \"quantile\" has no likelihood")
})

test_that("predict() matches new columns by name where both sides have names, and keeps row names", {
  x <- scale(as.matrix(swiss[, -1]), scale = FALSE)
  fit <- boost_l2(swiss$Fertility, x, mstop = 80)
  shuffled <- x[c(7, 2, 30), 5:1]
  expect_identical(predict(fit, shuffled), predict(fit, x[c(7, 2, 30), ]))
  expect_identical(names(predict(fit, shuffled)), rownames(x)[c(7, 2, 30)])
  expect_equal(unname(predict(fit, shuffled)), unname(fitted(fit)[c(7, 2, 30)]), tolerance = 1e-12)
  expect_error(predict(fit, x[, -2]), "'newx' lacks the column 'Examination' of the fit's 'x'", fixed = TRUE)
  expect_identical(unname(predict(fit, unname(x[1:3, ]))), unname(predict(fit, x[1:3, ])))
  expect_error(predict(fit, unname(x[, 1:3])), "'newx' must have the 5 columns of 'x' (found 3)", fixed = TRUE)
})

test_that("weights, a fixed offset vector and mixed linear and smoother base-learners", {
  set.seed(3)
  n <- 300
  x <- matrix(rnorm(n * 4), n, 4, dimnames = list(NULL, paste0("v", 1:4)))
  z <- runif(n)
  w <- rep(c(0, 1, 2.5), length.out = n)
  y <- x[, 1] + sin(6 * z) + rnorm(n)
  sp <- spline_pair(z, df = 5, weights = w)
  G <- cbind(1, z > 0.5)  # a group least-squares pair with the weights in its right
  grp <- list(G, w * G %*% solve(crossprod(G, w * G)))
  off <- 0.3 * x[, 2]
  ref <- textbook_l2(y, x, list(sp, grp), mstop = 300, nu = 0.2, w = w, offset = off)
  fit <- boost_l2(y, x, list(spline = sp, group = grp), mstop = 300, nu = 0.2, weights = w, offset = off)
  expect_identical(unname(fit$path), ref$path)
  expect_true(all(c(5L, 6L) %in% fit$path) && any(fit$path <= 4L))
  expect_lt(rel_err(fitted(fit, mstop = fit$mstop), ref$fitted), 1e-10)
  expect_lt(rel_err(fit$risk[-1], ref$risk), 1e-10)
  # The same degrees of freedom from the factored hat path, all learners as pairs.
  pairs <- c(lapply(1:4, function(j) list(x[, j, drop = FALSE], 0.2 * w * x[, j, drop = FALSE] / sum(w * x[, j]^2))),
             list(list(0.2 * sp$left, sp$right), list(0.2 * G, grp[[2]])))
  h <- hat_smoother(pairs, fit$path, exact = FALSE, hat = FALSE)
  expect_lt(rel_err(fit$df, h$df), 1e-12)
  # The AIC counts the positive weights only.
  npos <- sum(w > 0)
  expect_equal(fit$aic, log(fit$risk[-1] / sum(w)) + (1 + fit$df / npos) / (1 - (fit$df + 2) / npos))
  co <- coef(fit)
  expect_equal(off + drop(x %*% co$linear) + drop(sp$left %*% co$smoothers$spline) +
                 drop(G %*% co$smoothers$group), fitted(fit))
  expect_equal(predict(fit, x[1:3, ], list(predict(sp, z[1:3]), G[1:3, ]), offset = off[1:3]),
               fitted(fit)[1:3])
})

test_that("p far above n selects as the loop does, forming only the selected columns", {
  set.seed(5)
  n <- 60; p <- 3000
  x <- matrix(rnorm(n * p), n, p)
  y <- drop(x[, c(7, 1500)] %*% c(2, -1)) + rnorm(n)
  fit <- boost_l2(y, x, mstop = 150)
  ref <- textbook_l2(y, x, mstop = 150)
  expect_identical(unname(fit$path), ref$path)
  expect_lt(rel_err(fitted(fit, mstop = fit$mstop), ref$fitted), 1e-10)
  used <- sort(unique(fit$path))
  xc <- scale(x[, used], scale = FALSE)  # the offset is estimated: df counts it
  h <- hat_linear(x[, used], 0.1 * x[, used] / rep(colSums(x[, used]^2), each = n),
                  match(fit$path, used), exact = FALSE, hat = TRUE)
  J <- matrix(1 / n, n, n)
  B <- J + h$hat %*% (diag(n) - J)  # the offset's map, then the path's
  expect_lt(abs(fit$df[150] - sum(diag(B))) / sum(diag(B)), 1e-10)
})

test_that("10^4 steps do not drift from the risk of the fitted values", {
  set.seed(9)
  n <- 2000
  x <- scale(matrix(rnorm(n * 20), n, 20), scale = FALSE)
  y <- drop(x %*% rnorm(20)) + 0.3 * rnorm(n)
  fit <- boost_l2(y, x, mstop = 1e4, nu = 0.3)
  f <- fitted(fit, mstop = 1e4)
  expect_lt(abs(fit$risk[1e4 + 1] - sum((y - f)^2)) / sum((y - f)^2), 1e-10)
  # R^2 above 0.99: the RSS falls by two orders of magnitude.  (Every risk
  # from the cross products carries the rounding of the first one, about
  # sqrt(n) eps relative to it, so no such check can hold once the RSS has
  # fallen by 10^5 or more.)
  expect_lt(fit$risk[1e4 + 1], 0.01 * fit$risk[1])
})

test_that("zero base-learners are never selected and summary says so; mstop = 0 is the offset", {
  d <- swiss_design()
  x <- cbind(d$x[, 1:2], zero = 0)
  zero_pair <- list(matrix(0, 47, 2), matrix(1, 47, 2))
  fit <- boost_l2(d$y, x, list(flat = zero_pair), mstop = 100)
  expect_false(any(fit$path %in% c(3L, 4L)))
  out <- capture.output(summary(fit))
  expect_true(any(grepl("never selected.*zero, flat", out)))
  expect_error(boost_l2(d$y, x[, 3, drop = FALSE], list(zero_pair), mstop = 1),
               "every column of 'x' is 0 at the rows of positive weight; every smoother has a factor of zeros",
               fixed = TRUE, class = "vrelko_error")
  f0 <- boost_l2(d$y, x, mstop = 0)
  expect_identical(f0$path, setNames(integer(0), character(0)))
  expect_equal(f0$risk, sum((d$y - mean(d$y))^2))
  expect_equal(fitted(f0), rep(mean(d$y), 47), ignore_attr = TRUE)
  expect_identical(f0$stop, 0L)
  expect_output(print(f0), "0 steps")
  # The offset is the weighted mean from sums that keep their rounding
  # errors: the 1s survive 2^70 and its negative (R's long double sum()
  # loses them), with weights given as doubles, integers or one column.
  yc <- rep(c(2^70, 1, -2^70, 1), each = 8)
  z <- cbind(rnorm(32))
  expect_identical(boost_l2(yc, z, mstop = 0)$offset, 0.5)
  for (w in list(rep(c(1, 3), 16), rep(c(1L, 3L), 16), cbind(rep(c(1, 3), 16))))
    expect_identical(boost_l2(yc, z, mstop = 0, weights = w)$offset, 32 / 64)
  grDevices::pdf(NULL)
  expect_silent(plot(fit))
  grDevices::dev.off()
})

test_that("bad arguments are refused with the argument and the positions", {
  d <- swiss_design(); x <- d$x; y <- d$y
  xna <- x; xna[c(3, 9), 2] <- NA
  pair_nan <- list(matrix(1, 47, 1), matrix(c(NaN, rep(0, 46)), 47, 1))
  # Non-finite values that the cross products carry (an infinity at a row of
  # weight 0, one in a left factor) and a design wide enough to be scanned
  # before the fit.
  xinf <- x; xinf[1, 3] <- Inf
  pair_left <- list(cbind(1, c(rep(0, 46), -Inf)), matrix(1, 47, 2))
  wide <- unname(cbind(x, matrix(rnorm(47 * 50), 47))); wide[5, 40] <- NaN
  cases <- list(
    list(list(y, xinf, weights = c(0, rep(1, 46))), "'x' holds NA, NaN or an infinite value in column 3 ('Education'), at row 1"),
    list(list(y, x, list(pair_left)), "element 1 of 'smoothers': 'left' holds NA, NaN or an infinite value in column 2, at row 47"),
    list(list(y, wide), "'x' holds NA, NaN or an infinite value in column 40, at row 5"),
    list(list(c(y[-1], NA), x), "'y' holds 1 value that is NA, NaN or infinite, at 47"),
    list(list(y, xna), "'x' holds NA, NaN or an infinite value in column 2 ('Examination'), at rows 3, 9"),
    list(list(y, scale(cbind(x, flat = 1))), paste("'x' is NaN in every row of column 6 ('flat'), as scale() makes",
                                                  "a constant column (its standard deviation is 0): drop the column")),
    list(list(y, x, list(pair_nan)), "element 1 of 'smoothers': 'right' holds NA, NaN or an infinite value in column 1, at row 1"),
    list(list(y, x, list(matrix(1, 47, 47))), "must be a pair list(left, right)"),
    list(list(y, x[-1, ]), "'x' must have one row per element of 'y'"),
    list(list(y, x, weights = c(-1, rep(1, 46))), "'weights' must be at least 0"),
    list(list(y, x, weights = c(Inf, rep(1, 46))), "'weights' holds 1 value"),
    list(list(y, x, weights = rep(0, 47)), "at least one value above 0"),
    list(list(y, x, mstop = -1), "'mstop' must be a whole number"),
    list(list(y, x, mstop = 2.5), "'mstop' must be a whole number"),
    list(list(y, x, nu = 0), "'nu' must be a finite number above 0"),
    list(list(y, x, offset = 1:3), "'offset' must be NULL, a number or one value per element"),
    list(list(y), "there is no base-learner"))
  for (case in cases) {
    e <- tryCatch(do.call(boost_l2, case[[1]]), error = identity)
    expect_s3_class(e, "vrelko_error")
    expect_match(conditionMessage(e), paste0("^boost_l2\\(\\): "))
    expect_true(grepl(case[[2]], conditionMessage(e), fixed = TRUE), label = conditionMessage(e))
  }
  expect_identical(x, swiss_design()$x)  # arguments untouched
})

test_that("spline_pair() has the asked trace and gives its basis at new values", {
  set.seed(2)
  z <- runif(200)
  w <- rep(c(1, 3), 100)
  for (wt in list(NULL, w)) {
    sp <- spline_pair(z, df = 4.5, knots = 15, weights = wt)
    expect_equal(sum(diag(tcrossprod(sp$left, sp$right))), 4.5, tolerance = 1e-8)
    expect_equal(dim(sp$left), c(200L, 19L))
    expect_equal(predict(sp, z), sp$left, ignore_attr = TRUE)
  }
  expect_error(spline_pair(z, df = 2), "'df' must lie above 2", class = "vrelko_error")
  expect_error(spline_pair(rep(1, 5)), "at least two different values", class = "vrelko_error")
  expect_output(print(sp), "P-spline pair: n = 200, 19 basis functions")
})

test_that("the library's spline basis rows and Gram matrix agree with splineDesign and crossprod", {
  set.seed(12)
  for (case in list(list(deg = 3L, t = seq(-0.3, 1.3, by = 0.1)), list(deg = 1L, t = c(0, 0.1, 0.35, 0.4, 0.8, 1)),
                    list(deg = 0L, t = c(-1, 0, 2)), list(deg = 5L, t = sort(runif(16)) * 3))) {
    t <- case$t; deg <- case$deg
    lo <- t[deg + 1L]; hi <- t[length(t) - deg]
    x <- c(lo, hi, t[(deg + 1L):(length(t) - deg)], runif(100, lo, hi), lo - 1, hi + 1, NaN)
    w <- runif(length(x))
    rows <- .Call(vrelkoDevel:::.spline_basis, t, deg, x, w, TRUE)
    inside <- x >= lo & x <= hi & !is.na(x)
    expect_identical(is.na(rows$first), !inside)
    expect_true(all(rows$values[, !inside] == 0))
    B <- vrelkoDevel:::basis_matrix(rows, length(t) - deg - 1L)
    ref <- splines::splineDesign(t, x[inside], ord = deg + 1L, outer.ok = TRUE)
    expect_equal(B[inside, , drop = FALSE], ref, tolerance = 1e-14, ignore_attr = TRUE)
    expect_equal(rows$gram, crossprod(B, w * B), tolerance = 1e-13)
    expect_identical(rows$gram, t(rows$gram))
  }
  expect_error(.Call(vrelkoDevel:::.spline_basis, c(0, 1, 1, 2), 0L, 0.5, NULL, TRUE), "'knots' must be finite and strictly increasing")
  expect_error(.Call(vrelkoDevel:::.spline_basis, c(0, 1, 2), 1L, 0.5, NULL, TRUE), "'knots' must hold at least 2 \\(degree \\+ 1\\) knots")
  expect_error(.Call(vrelkoDevel:::.spline_basis, c(0, 1, 2), 0L, 0.5, -1, TRUE), "'weights' must be finite and at least 0")
})

test_that("P-spline learners built from the data fit as their dense pairs do, from cross products of the nonzero values", {
  set.seed(13)
  n <- 400
  z1 <- runif(n); z2 <- rnorm(n)
  x <- cbind(a = rnorm(n), b = rnorm(n))
  y <- sin(5 * z1) + 0.3 * z2^2 + x[, 1] + rnorm(n, sd = 0.3)
  ns <- asNamespace("vrelkoDevel")
  for (case in list(list(w = NULL, x = x, off = NULL), list(w = runif(n) * rep(0:1, c(20, n - 20)), x = x, off = NULL),
                    list(w = NULL, x = NULL, off = 0.5))) {
    w <- case$w
    s1 <- spline_pair(z1, df = 4, weights = w); s2 <- spline_pair(z2, df = 5, knots = 12, weights = w)
    dense <- boost_l2(y, case$x, list(s1 = unclass(s1)[1:2], s2 = unclass(s2)[1:2]), mstop = 250, weights = w,
                      offset = case$off)
    lf <- boost_l2(y, case$x, mstop = 250, weights = w, offset = case$off,
                   learners = list(s1 = learn_spline(z1, df = 4), s2 = learn_spline(z2, df = 5, knots = 12)))
    expect_identical(lf$path, dense$path)
    expect_equal(fitted(lf), fitted(dense), tolerance = 1e-10)
    expect_equal(lf$df, dense$df, tolerance = 1e-10)
    expect_equal(lf$risk, dense$risk, tolerance = 1e-10)
    expect_equal(coef(lf), coef(dense), tolerance = 1e-10)
    # The cross products of the nonzero values have the dense ones' bits.
    bases <- lapply(list(list(z1, s1), list(z2, s2)), function(b) {
      r <- .Call(ns$.spline_basis, attr(b[[2]], "knots"), 3L, b[[1]], w, FALSE)
      list(r$first, r$values, ncol(b[[2]]$left))
    })
    r0 <- y - dense$offset
    expect_identical(.Call(ns$.basis_cross, case$x, bases, r0, w, is.null(case$off)),
                     .Call(ns$.boost_cross, case$x, list(unclass(s1)[1:2], unclass(s2)[1:2]), r0, w, is.null(case$off))$G)
    nz <- c(0.2, 0.5, 0.9)
    newx <- if (!is.null(case$x)) case$x[1:3, ]
    expect_equal(predict(lf, newx, list(nz, nz), offset = case$off),
                 predict(dense, newx, list(predict(s1, nz), predict(s2, nz)), offset = case$off), tolerance = 1e-12)
  }
  expect_equal(lf$bases$s2$df, 5, tolerance = 1e-8)
  expect_warning(predict(lf, NULL, list(c(0.5, 2), c(0, 0)), offset = 0.5), "1 of the new values lie outside", class = "vrelko_warning")
  more <- continue_path(lf[100], 150)
  expect_identical(more$path, lf$path)
  expect_equal(more$risk, lf$risk, tolerance = 0)
})

test_that("factor and random-intercept learners fit as their indicator pairs do, with the levels' weights as their cross products", {
  set.seed(15)
  n <- 300
  g <- factor(sample(c("a", "b", "c", "d", "e"), n, TRUE, prob = c(5, 4, 3, 2, 1)))
  z <- runif(n); x <- cbind(u = rnorm(n))
  y <- as.numeric(g) / 2 + sin(4 * z) + x[, 1] + rnorm(n, sd = 0.3)
  for (w in list(NULL, runif(n))) {
    w1 <- if (is.null(w)) rep(1, n) else w
    D <- outer(as.character(g), levels(g), `==`) + 0
    cnt <- colSums(w1 * D)
    lam <- uniroot(function(l) sum(cnt / (cnt + exp(l))) - 2.5, c(-30, 30), tol = 1e-13)$root
    sz <- spline_pair(z, df = 4, weights = w)
    pairs <- list(g = list(D, (w1 * D) %*% diag(1 / cnt)), r = list(D, (w1 * D) %*% diag(1 / (cnt + exp(lam)))),
                  z = unclass(sz)[1:2])
    dense <- boost_l2(y, x, pairs, mstop = 200, weights = w)
    lf <- boost_l2(y, x, mstop = 200, weights = w,
                   learners = list(g = learn_factor(g), r = learn_random(g, df = 2.5), z = learn_spline(z, df = 4)))
    expect_identical(lf$path, dense$path)
    expect_equal(fitted(lf), fitted(dense), tolerance = 1e-10)
    expect_equal(lf$df, dense$df, tolerance = 1e-10)
    expect_equal(lf$bases$r$df, 2.5, tolerance = 1e-8)
    expect_equal(coef(lf)$smoothers$g, setNames(coef(dense)$smoothers$g, levels(g)), tolerance = 1e-10)
    nd <- factor(c("b", "e", "a"), levels(g))
    Dn <- diag(nlevels(g))[match(as.character(nd), levels(g)), ]  # their indicators
    expect_equal(predict(lf, x[1:3, , drop = FALSE], list(nd, nd, z[1:3])),
                 predict(dense, x[1:3, , drop = FALSE], list(Dn, Dn, predict(sz, z[1:3]))),
                 tolerance = 1e-12)
  }
  expect_warning(p <- predict(lf, x[1:2, , drop = FALSE], list(c("a", "zz"), c("a", "b"), z[1:2])),
                 "1 of the new values are levels the factor learner did not see", class = "vrelko_warning")
  expect_true(all(is.finite(p)))
})

test_that("factor learners past the dense limit are held by their levels: the dense path's steps, the row loop's fit, no df", {
  set.seed(31)
  ns <- asNamespace("vrelkoDevel")
  n <- 2000
  g <- factor(sample(letters[1:9], n, TRUE)); h <- factor(sample(1:5, n, TRUE)); z <- runif(n)
  x <- cbind(u = rnorm(n)); w <- runif(n)
  y <- as.numeric(g) / 3 + as.numeric(h) / 4 + sin(4 * z) + x[, 1] + rnorm(n)
  L <- list(g = learn_factor(g), r = learn_random(h, df = 2.5), z = learn_spline(z, df = 4))
  dense <- boost_l2(y, x, learners = L, mstop = 300, weights = w)
  built <- ns$build_learners(L, n, w)
  held <- list(bases = lapply(built, function(l) unclass(l$rows)), solves = lapply(built, `[[`, "M"))
  by_levels <- ns$levels_path(x, held, y, dense$offset, w, 0.1, 300L)
  expect_true(all(1:4 %in% by_levels$path))
  expect_identical(by_levels$path, unname(dense$path))
  expect_equal(by_levels$inc[seq_along(dense$inc)], dense$inc, tolerance = 1e-12)
  expect_identical(unique(by_levels$inc[-seq_along(dense$inc)]), 0)  # the room past the path's coefficients
  expect_equal(by_levels$risk, dense$risk, tolerance = 1e-12)
  # Factor learners alone (no dense column): the residual's sum of squares
  # comes from the first learner's pass over the rows.
  Lf <- L[c("g", "r")]
  dense_f <- boost_l2(y, learners = Lf, mstop = 300, weights = w)
  built_f <- ns$build_learners(Lf, n, w)
  held_f <- list(bases = lapply(built_f, function(l) unclass(l$rows)), solves = lapply(built_f, `[[`, "M"))
  alone <- ns$levels_path(NULL, held_f, y, dense_f$offset, w, 0.1, 300L)
  expect_identical(alone$path, unname(dense_f$path))
  expect_equal(alone$risk, dense_f$risk, tolerance = 1e-12)
  # 2500 levels: past the dense cross products, the fit takes the levels'
  # path; the families' row loop (squared error) gives the same fit.
  big <- factor(sample(2500, 4 * n, TRUE)); n2 <- length(big)
  z2 <- runif(n2); x2 <- cbind(a = rnorm(n2)); w2 <- runif(n2) * rep(c(0, 1), c(10, n2 - 10))
  y2 <- rnorm(2500)[big] + sin(3 * z2) + x2[, 1] + rnorm(n2)
  L2 <- list(b = learn_random(big, df = 300), z = learn_spline(z2))
  fit <- boost_l2(y2, x2, learners = L2, mstop = 200, weights = w2)
  expect_true(fit$levels)
  expect_true(all(1:3 %in% fit$path))
  rows <- .Call("R_boost_family", x2, list(), fit$held$bases, fit$held$solves, y2, w2, rep(fit$offset[1], n2),
                0L, c(0.5, NA), 0.1, 200L, PACKAGE = "vrelkoDevel")
  expect_identical(rows$path, unname(fit$path))
  expect_equal(fitted(fit), rows$f, tolerance = 1e-10)
  expect_true(all(is.nan(fit$df)) && fit$stop == 200L)
  expect_output(print(fit), "no df (factor learners held by their levels)", fixed = TRUE)
  expect_output(print(summary(fit)), "no df, no corrected AIC (factor learners held by their levels)", fixed = TRUE)
  pdf(NULL)
  expect_silent(plot(fit))  # the risk alone: there is no corrected AIC to draw
  dev.off()
  more <- continue_path(boost_l2(y2, x2, learners = L2, mstop = 80, weights = w2), 120)
  expect_identical(more$path, fit$path)
  expect_identical(more$risk, fit$risk)
  expect_error(boost_l2(chunks = list(list(y = y2[1:4000], learners = list(b = learn_random(big[1:4000]))),
                                      list(y = y2[-(1:4000)], learners = list(b = learn_random(big[-(1:4000)])))),
                        mstop = 5),
               "with chunks at most 2046 are taken", class = "vrelko_error")
  # A fold: the held-out risk after each step from the test rows' residuals.
  train <- 1:6000; test <- 6001:n2
  risk <- boost_l2_fold(y2, x2, mstop = 50, weights = w2, learners = L2)(train, test)
  own <- boost_l2(y2[train], x2[train, , drop = FALSE], learners = lapply(L2, function(v) v[train]), mstop = 50,
                  weights = w2[train])
  f50 <- suppressWarnings(predict(own, x2[test, , drop = FALSE], list(big[test], z2[test])))
  expect_equal(risk[50], sum(w2[test] * (y2[test] - f50)^2) / sum(w2[test]), tolerance = 1e-12)
})

test_that("the fold fit builds the learners again on the training rows, and cv_boost() takes a learner fit", {
  set.seed(14)
  n <- 150
  z <- runif(n); x <- matrix(rnorm(n), n); w <- runif(n)
  y <- sin(4 * z) + x[, 1] + rnorm(n, sd = 0.3)
  learners <- list(s = learn_spline(z, df = 4, knots = 10))
  train <- which(seq_len(n) %% 3 != 0); test <- setdiff(seq_len(n), train)
  risk <- boost_l2_fold(y, x, mstop = 60, weights = w, learners = learners)(train, test)
  # By hand: the learner of the training rows alone, its held-out predictions.
  own <- boost_l2(y[train], x[train, , drop = FALSE], mstop = 60, weights = w[train],
                  learners = list(s = learn_spline(z[train], df = 4, knots = 10)))
  expect_equal(own$bases$s$knots[4], min(z[train]))
  at <- c(1, 30, 60)
  pred <- suppressWarnings(sapply(at, function(m) predict(own, x[test, , drop = FALSE], list(z[test]), mstop = m)))
  expect_equal(risk[at], colSums(w[test] * (y[test] - pred)^2) / sum(w[test]), tolerance = 1e-12)
  fit <- boost_l2(y, x, mstop = 60, learners = learners)
  cv <- suppressWarnings(cv_boost(fit, folds = rep_len(1:3, n)))  # the stop may be the last step
  expect_identical(cv$stop, cv$cv$best)
  expect_length(cv$cv$mean, 60L)
})

test_that("varying-coefficient and surface learners, and other difference orders, fit as their dense pairs built in R", {
  set.seed(16)
  n <- 300
  x1 <- runif(n); x2 <- runif(n); z <- rnorm(n)
  y <- sin(4 * x1) * z + cos(3 * x1 * x2) + rnorm(n, sd = 0.3)
  w <- runif(n) * rep(0:1, c(10, n - 10))
  basis <- function(x, knots, degree = 3) {
    t <- min(x) + (max(x) - min(x)) / (knots + 1) * seq(-degree, knots + 1 + degree)
    splines::splineDesign(t, x, ord = degree + 1, outer.ok = TRUE)
  }
  # The penalised least squares of B under P and the weights, trace df.
  pair_of <- function(B, P, df) {
    A <- crossprod(B, w * B)
    l <- uniroot(function(l) sum(diag(solve(A + exp(l) * P, A))) - df, c(-30, 30), tol = 1e-13)$root
    list(B, (w * B) %*% solve(A + exp(l) * P))
  }
  P <- function(k, d = 2) crossprod(diff(diag(k), differences = d))
  B1 <- basis(x1, 5); B2 <- basis(x2, 5)
  cases <- list(
    varying = list(learn_varying(z, x1, df = 4, knots = 12), pair_of(z * basis(x1, 12), P(16), 4), cbind(z, x1)),
    surface = list(learn_surface(x1, x2, df = 7, knots = 5),
                   pair_of(B1[, rep(1:9, each = 9)] * B2[, rep(1:9, times = 9)], kronecker(P(9), diag(9)) + kronecker(diag(9), P(9)), 7),
                   cbind(x1, x2)),
    first = list(learn_spline(x2, df = 3, knots = 10, differences = 1), pair_of(basis(x2, 10), P(14, 1), 3), x2),
    third = list(learn_spline(x2, df = 5, knots = 10, differences = 3), pair_of(basis(x2, 10), P(14, 3), 5), x2))
  for (nm in names(cases)) {
    cs <- cases[[nm]]
    lf <- boost_l2(y, mstop = 150, weights = w, learners = list(a = cs[[1]]))
    dense <- boost_l2(y, smoothers = list(a = cs[[2]]), mstop = 150, weights = w)
    expect_identical(lf$path, dense$path, label = nm)
    expect_equal(fitted(lf), fitted(dense), tolerance = 1e-10, label = nm)
    expect_equal(lf$df, dense$df, tolerance = 1e-10, label = nm)
    at <- c(5, 50, 250)
    nv <- if (is.matrix(cs[[3]])) cs[[3]][at, ] else cs[[3]][at]
    expect_equal(predict(lf, newsmoothers = list(nv)), fitted(lf)[at], tolerance = 1e-12, label = nm)
  }
  expect_equal(unclass(spline_pair(x2, df = 5, knots = 10, differences = 3, weights = w))[1:2], unname(cases$third[[2]]),
               tolerance = 1e-8, ignore_attr = TRUE)
  expect_warning(predict(lf, newsmoothers = list(c(0.5, 2))), "1 of the new values lie outside", class = "vrelko_warning")
  expect_error(predict(boost_l2(y, mstop = 5, learners = list(learn_surface(x1, x2, knots = 3))), newsmoothers = list(x1)),
               "a surface learner takes a matrix of its two variables' new values", class = "vrelko_error")
})

test_that("a P-spline learner's steps are its penalised fit at its lambda (mgcv's at the same penalty), repeated", {
  set.seed(17)
  n <- 250
  z <- sort(runif(n, 0, 3)); y <- sin(2 * z) + rnorm(n, sd = 0.2)
  w <- runif(n)
  fit <- boost_l2(y, mstop = 40, nu = 1, weights = w, offset = 0, learners = list(s = learn_spline(z, df = 5, knots = 8)))
  s <- fit$bases$s
  B <- splines::splineDesign(s$knots, z, ord = 4)
  S <- B %*% solve(crossprod(B, w * B) + s$lambda * crossprod(diff(diag(12), differences = 2)), t(w * B))
  # With nu = 1, step m's fit is (I - (I - S)^m) y: one step is the closed form.
  r <- y
  for (m in 1:40) r <- r - S %*% r
  expect_equal(fitted(fit, mstop = 1), drop(S %*% y), tolerance = 1e-12)
  expect_equal(fitted(fit, mstop = 40), drop(y - r), tolerance = 1e-10)
  # The same lambda given, not chosen for df: the same smoother and its df.
  fixed <- boost_l2(y, mstop = 40, nu = 1, weights = w, offset = 0,
                    learners = list(s = learn_spline(z, knots = 8, lambda = s$lambda)))
  expect_equal(fitted(fixed), fitted(fit), tolerance = 1e-10)
  expect_equal(fixed$bases$s$df, 5, tolerance = 1e-8)
  expect_error(learn_spline(z, lambda = -1), "'lambda' must be NULL (chosen for 'df') or a number from 0 upward",
               fixed = TRUE, class = "vrelko_error")
  gap <- c(runif(50, 0, 1), runif(50, 2, 3))  # knots with no data between 1 and 2
  expect_error(boost_l2(sin(gap), mstop = 1, learners = list(learn_spline(gap, knots = 20, degree = 1, differences = 1,
                                                                           lambda = 0))),
               "'lambda' = 0 leaves the penalised basis singular", class = "vrelko_error")
  skip_if_not_installed("mgcv")
  # mgcv's P-spline on the same knots, its sp on its penalty scaled by
  # S.scale, its intercept beside the centred basis: the same smoother.
  gam_at <- function(sp) mgcv::gam(y ~ s(z, bs = "ps", k = 12, m = c(2, 2)), weights = w, knots = list(z = s$knots), sp = sp)
  scale <- gam_at(NULL)$smooth[[1]]$S.scale
  expect_equal(unname(fitted(gam_at(s$lambda * scale))), fitted(fit, mstop = 1), tolerance = 1e-8)
})

test_that("split_linear: a centred linear learner and a deviation that is the constrained penalised fit, W-orthogonal to 1 and x", {
  set.seed(18)
  n <- 300
  z <- runif(n, 0, 4); w <- runif(n)
  y <- 1 + 0.8 * z + sin(2 * z) + rnorm(n, sd = 0.3)
  term <- learn_spline(z, df = 3, knots = 10, split_linear = TRUE)
  parts <- asNamespace("vrelkoDevel")$expand_learners(list(z = term))
  expect_identical(names(parts), c("z (linear)", "z (deviation)"))
  one <- boost_l2(y, mstop = 1, nu = 1, weights = w, offset = 0, learners = parts[2])
  s <- one$bases[[1]]
  expect_equal(s$df, 3, tolerance = 1e-8)
  # The penalised least squares on the basis under C^T c = 0, C = B^T W [1, z]
  # from the rows, by its KKT system.
  B <- splines::splineDesign(s$knots, z, ord = 4)
  C <- crossprod(B, w * cbind(1, z))
  K <- rbind(cbind(crossprod(B, w * B) + s$lambda * crossprod(diff(diag(14), differences = 2)), C),
             cbind(t(C), matrix(0, 2, 2)))
  c_hat <- solve(K, c(crossprod(B, w * y), 0, 0))[1:14]
  f <- fitted(one, mstop = 1)
  expect_equal(f, drop(B %*% c_hat), tolerance = 1e-9)
  expect_lt(abs(sum(w * f)) + abs(sum(w * z * f)), 1e-9 * sum(w * abs(y)))
  # Both parts in one fit: the linear part centred, predictions from one variable given twice.
  fit <- boost_l2(y, mstop = 300, weights = w, learners = list(z = term))
  expect_identical(fit$labels, c("z (linear)", "z (deviation)"))
  expect_equal(fit$bases[[1]]$centre, sum(w * z) / sum(w))
  expect_equal(predict(fit, newsmoothers = list(z[1:4], z[1:4])), fitted(fit)[1:4], tolerance = 1e-12)
  expect_equal(unname(fitted(boost_l2(y, mstop = 300, weights = w, learners = parts))), unname(fitted(fit)), tolerance = 0)
})

test_that("boost_l2() refuses learners it cannot take, naming them", {
  z <- runif(30); y <- rnorm(30)
  cases <- list(
    list(list(learners = learn_spline(z)), "'learners' must be a list of learn_spline(), learn_linear(), learn_varying(), learn_surface(), learn_factor() or learn_random() terms"),
    list(list(learners = list(a = z)), "element 1 ('a') of 'learners' must be a learn_spline(), learn_linear(), learn_varying(), learn_surface(), learn_factor() or learn_random() term"),
    list(list(learners = list(learn_factor(replace(rep(1:3, 10), 2, NA)))), "element 1 of 'learners' holds NA at 2"),
    list(list(learners = list(learn_random(rep(1:3, 10), df = 3))), "element 1 of 'learners': 'df' must be below its 3 levels that hold weight"),
    list(list(learners = list(learn_spline(z[-1]))), "element 1 of 'learners' must have one value per element of 'y': 30, found 29"),
    list(list(learners = list(learn_spline(replace(z, 4, NA)))), "element 1 of 'learners' holds NA, NaN or infinite values, at 4"),
    list(list(learners = list(learn_spline(z)), smoothers = list(spline_pair(z))), "give 'smoothers' (pairs) or 'learners', not both"),
    list(list(learners = list(learn_spline(z, df = 30))), "'df' must lie above 2 and below the 24 basis functions"))
  for (cs in cases)
    expect_error(do.call(boost_l2, c(list(y), cs[[1]])), cs[[2]], fixed = TRUE, class = "vrelko_error")
  expect_identical(boost(y, learners = list(s = learn_spline(z)), mstop = 20)$path,
                   boost_l2(y, learners = list(s = learn_spline(z)), mstop = 20)$path)
})

test_that("boost_l2_fold() cross-validates: held-out error of every step", {
  d <- swiss_design()
  folds <- rep_len(1:4, 47)
  cv <- cross_validate(folds, boost_l2_fold(d$y, d$x, mstop = 80))
  expect_identical(dim(cv$risk), c(80L, 4L))
  test <- which(folds == 2)
  fit <- boost_l2(d$y[-test], d$x[-test, ], mstop = 80)
  err <- vapply(1:80, function(m) mean((d$y[test] - predict(fit, d$x[test, ], mstop = m))^2), 0)
  expect_equal(unname(cv$risk[, 2]), err)
})

test_that("on diamonds the linear and P-spline paths are those of the loop over the rows", {
  skip_if_not_installed("ggplot2")
  # Minutes under valgrind, and nothing there that the smaller cases miss.
  skip_if(nzchar(Sys.getenv("VRELKO_VALGRIND")), "large data under valgrind")
  dia <- as.data.frame(ggplot2::diamonds)
  vars <- c("carat", "depth", "table", "x", "y", "z")
  y <- log(dia$price)
  X <- scale(as.matrix(dia[vars]))
  fit <- boost_l2(y, X, mstop = 1500)
  ref <- textbook_l2(y, X, mstop = 1500)
  expect_identical(unname(fit$path), ref$path)
  expect_lt(rel_err(fitted(fit, mstop = fit$mstop), ref$fitted), 1e-10)
  pairs <- lapply(vars[1:3], function(v) spline_pair(dia[[v]], df = 4))
  fit <- boost_l2(y, X[, 4:6], pairs, mstop = 150)
  ref <- textbook_l2(y, X[, 4:6], pairs, mstop = 150)
  expect_identical(unname(fit$path), ref$path)
  expect_lt(rel_err(fit$risk[-1], ref$risk), 1e-10)
})

test_that("ties of the selection criterion go to the first position, on the L2 and the Cox path", {
  skip_if_not_installed("survival")
  set.seed(8)
  n <- 60
  a <- rnorm(n); b <- rnorm(n)
  # Column 3 repeats column 1 and column 4 is twice column 2: a power of two
  # scales every cross product exactly, so their criteria tie exactly.
  x <- cbind(a = a, b = b, a2 = a, b2 = 2 * b)
  fit <- boost_l2(3 * a + 2 * b + rnorm(n), x, mstop = 40)
  expect_true(all(fit$path %in% 1:2) && all(1:2 %in% fit$path))
  # A constant response leaves nothing to fit: every gain ties at 0.
  expect_identical(unname(boost_l2(rep(2, n), x, mstop = 3)$path), rep(1L, 3))
  y <- survival::Surv(rexp(n) * exp(-a - b), rbinom(n, 1, 0.8))
  cox <- boost_cox(y, x, mstop = 40)
  expect_true(all(cox$path %in% 1:2) && all(1:2 %in% cox$path))
})

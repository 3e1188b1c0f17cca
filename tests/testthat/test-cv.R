# Folds give the same bits serially, on a PSOCK cluster and in forked
# processes.
source(system.file("cv-boosting.R", package = "vrelkoDevel"))

cv_data <- function() {
  set.seed(11)
  n <- 240
  X <- scale(matrix(rnorm(n * 6), n))
  eta <- drop(X %*% c(0.8, -0.5, 0, 0, 0.3, 0))
  time <- round(rexp(n, exp(eta)) * 100, 1)
  list(X = X, time = time, event = runif(n) < 0.7, y = drop(X %*% c(1, 2, 0, 0, -1, 0)) + rnorm(n))
}

test_that("cross-validation: serial, PSOCK and forked folds are identical", {
  skip_if_no_fork()
  d <- cv_data()
  cox_fold <- cox_boost_fold(d$X, d$time, d$event, steps = 60)
  l2_fold <- boost_l2_fold(d$y, d$X, mstop = 60)
  folds <- fold_ids(nrow(d$X), 5, seed = 3)
  serial <- list(cross_validate(folds, cox_fold), cross_validate(folds, l2_fold))
  expect_identical(dim(serial[[1]]$risk), c(60L, 5L))
  expect_identical(serial[[1]]$best, which.min(rowMeans(serial[[1]]$risk)))
  cl <- start_cluster(2)
  on.exit(parallel::stopCluster(cl))
  psock <- list(cross_validate(folds, cox_fold, cluster = cl), cross_validate(folds, l2_fold, cluster = cl))
  forked <- list(cross_validate(folds, cox_fold, cluster = 2), cross_validate(folds, l2_fold, cluster = 2))
  # Under valgrind this process (and its forks) computes R's own long double
  # sums (sum(), rowMeans()) in 64 bits, while the PSOCK workers run
  # natively: their bits are compared only outside valgrind.
  if (!nzchar(Sys.getenv("VRELKO_VALGRIND"))) expect_identical(psock, serial)
  expect_identical(forked, serial)
  # Test rows as a list (bootstrap-style resamples) give the same as the ids.
  expect_identical(cross_validate(split(seq_along(folds), folds), l2_fold, n = length(folds)), serial[[2]])
})

# What each fold trains on: its length, its sum, how many held-out rows it
# holds and the sum of squared counts (so repeats show), then its test rows'.
train_signature <- function(n) function(train, test)
  c(length(train), sum(train), sum(train %in% test), sum(tabulate(train, n)^2), length(test), sum(test))

expected_signature <- function(counts) apply(counts, 2L, function(k) {
  rows <- seq_along(k)
  c(sum(k), sum(rows * k), 0, sum(k^2), sum(k == 0), sum(rows[k == 0]))
})

test_that("every fold trains on its training rows, repeated as counted, on every backend", {
  skip_if_no_fork()
  set.seed(5)
  n <- 30
  ids <- rep_len(1:3, n)
  boot <- cv_folds(n, 4, "bootstrap")
  forms <- list(
    ids = list(folds = ids, n = NULL, counts = sapply(1:3, function(b) as.integer(ids != b))),
    list = list(folds = list(a = 1:4, b = c(7, 9, 30)), n = n,
                counts = cbind(as.integer(!1:n %in% 1:4), as.integer(!1:n %in% c(7, 9, 30)))),
    bootstrap = list(folds = boot, n = NULL, counts = boot))
  cl <- start_cluster(2)
  on.exit(parallel::stopCluster(cl))
  for (name in names(forms)) {
    f <- forms[[name]]
    want <- unname(expected_signature(f$counts))
    for (backend in list(NULL, cl, 2)) {
      got <- cross_validate(f$folds, train_signature(n), cluster = backend, n = f$n)$risk
      expect_equal(unname(got), want, label = paste(name, "on", if (is.null(backend)) "serial" else
        if (is.numeric(backend)) "forks" else "PSOCK"))
    }
  }
})

test_that("the result: class, standard errors, one-SE step, print and plot", {
  risk <- cbind(c(5, 3, 2.0, 2.2), c(4, 2, 1.6, 1.1), c(6, 2.5, 2.1, 1.7))
  cv <- cross_validate(1:3, function(train, test) risk[, test])
  expect_s3_class(cv, "vrelko_cv")
  expect_identical(cv$mean, rowMeans(risk))
  expect_equal(cv$se, apply(risk, 1, sd) / sqrt(3))
  expect_identical(cv$best, 4L)
  # Step 3 is within one standard error of step 4; step 2 is not.
  expect_identical(cv$best_1se, 3L)
  expect_identical(length(capture.output(print(cv))), 2L)
  pdf(NULL)
  on.exit(dev.off())
  expect_identical(plot(cv), cv)
})

test_that("cv_folds: k-fold, bootstrap and subsampling, stratified", {
  set.seed(2)
  strata <- rep(c("a", "b"), c(13, 7))
  k <- cv_folds(20, 4, strata = strata)
  expect_identical(dim(k), c(20L, 4L))
  expect_true(all(rowSums(k == 0) == 1))          # every row held out once
  expect_true(all(colSums(k == 0) %in% 5))        # balanced
  expect_true(all(apply(k == 0, 2, function(h) sum(h & strata == "b")) %in% 1:2))
  b <- cv_folds(20, 3, "bootstrap", strata = strata)
  expect_true(all(colSums(b[strata == "a", ]) == 13) && all(colSums(b[strata == "b", ]) == 7))
  s <- cv_folds(20, 3, "subsample")
  expect_true(all(colSums(s) == 10) && all(s %in% 0:1))
  expect_error(cv_folds(5, 6), "'k' must be at most 'n'", fixed = TRUE)
  expect_error(cv_folds(1.5), "'n' must be a whole number of rows from 2", fixed = TRUE)
})

test_that("cross-validation arguments are checked and empty folds refused or dropped", {
  f <- function(train, test) rep(length(test), 3)
  cases <- list(
    list(list(rep(1, 5), f), "'folds' must give every row a fold, with at least two folds"),
    list(list(c(1, NA), f), "'folds' must give every row a fold (a vector of fold ids without NA)"),
    list(list(list(1:3, 4:5), f), "'n' must be given with a list of held-out rows"),
    list(list(list(1, Inf), f, n = 5), "'folds' must be a list of at least two vectors of row numbers from 1 to 'n' (5)"),
    list(list(list(1, 1e10), f, n = 5), "'folds' must be a list of at least two vectors of row numbers from 1 to 'n' (5)"),
    list(list(list(1, integer(0)), f, n = 5), "fold 2 holds no held-out rows"),
    list(list(cbind(a = c(1, 0), b = c(1, 2)), f), "fold b holds no held-out rows"),
    list(list(cbind(1.5, 0), f), "'folds' as a matrix must hold counts"),
    list(list(1:4, f, n = 1e10), "'n' must be NULL or a whole number of rows"),
    list(list(1:4, f, n = 5), "'folds' has 4 elements, not 'n' (5)"),
    list(list(1:4, "f"), "'fit_fold' must be a function(train, test)"),
    list(list(1:4, f, cluster = "x"), "'cluster' must be NULL"),
    list(list(1:4, f, cluster = 1.5), "'cluster' must be NULL, a cluster from parallel::makeCluster() or a whole number"),
    list(list(c(1, 1, 2), function(train, test) seq_along(test)),
         "'fit_fold' must return a numeric vector of the same length, at least 1, for every fold"),
    list(list(1:3, function(train, test) numeric(0)),
         "'fit_fold' must return a numeric vector of the same length, at least 1, for every fold"),
    list(list(1:3, function(train, test) NaN), "the mean out-of-fold risk is NaN at every step"))
  for (case in cases)
    expect_error(do.call(cross_validate, case[[1]]), case[[2]], fixed = TRUE, class = "vrelko_error")
  # An unused level of a factor (as after subsetting a data frame) is left
  # out with a warning that names it.
  folds <- factor(rep(1:2, 10), levels = 1:3)
  expect_warning(cv <- cross_validate(folds, f), "fold 3 holds no rows and is left out", fixed = TRUE)
  expect_identical(colnames(cv$risk), c("1", "2"))
})

test_that("a failing fold raises one classed error on every backend, with the completed folds", {
  skip_if_no_fork()
  fit <- function(train, test) if (3 %in% test) stop("no data") else c(1, 2)
  cl <- start_cluster(2)
  on.exit(parallel::stopCluster(cl))
  for (backend in list(NULL, cl, 2)) {
    e <- tryCatch(cross_validate(1:4, fit, cluster = backend), error = identity)
    expect_s3_class(e, "vrelko_fold_error")
    expect_identical(conditionMessage(e), "cross_validate(): fold 3 failed: no data")
    expect_identical(e$fold, "3")
    expect_true(all(vapply(e$risks, identical, NA, c(1, 2))) && !"3" %in% names(e$risks))
  }
  expect_identical(names(tryCatch(cross_validate(1:4, fit), error = identity)$risks), c("1", "2"))
  # A worker that dies is named with its fold; the cluster goes on with the
  # others, and the next call is right.
  # The worker kills itself, as a crash would: quit() in a forked child would
  # also remove this session's temporary directory, which it shares.
  die <- function(train, test) { if (2 %in% test) tools::pskill(Sys.getpid(), tools::SIGKILL); c(1, 2) }
  e <- tryCatch(cross_validate(1:4, die, cluster = cl), error = identity)
  expect_match(conditionMessage(e), "fold 2 failed: worker [0-9] of the cluster, which was running it, died")
  expect_identical(cross_validate(1:4, function(train, test) test + 0, cluster = cl)$risk,
                   matrix(c(1, 2, 3, 4), 1, dimnames = list(NULL, as.character(1:4))))
  e <- tryCatch(cross_validate(1:4, die, cluster = 2), error = identity)
  expect_identical(conditionMessage(e), "cross_validate(): fold 2 failed: the forked process running it died")
})

test_that("an interrupt on the master leaves no results for the next call on the cluster", {
  skip_if_no_fork()
  cl <- start_cluster(2)
  on.exit(parallel::stopCluster(cl))
  interrupt_after(0.5)
  got <- tryCatch(cross_validate(1:4, function(train, test) { Sys.sleep(2); rep(1, 10) }, cluster = cl),
                  interrupt = function(e) "interrupted")
  expect_identical(got, "interrupted")
  expect_identical(dim(cross_validate(1:4, function(train, test) rep(2, 3), cluster = cl)$risk), c(3L, 4L))
})

test_that("a worker that cannot load the package is named, with its library paths, before any fold runs", {
  skip_if_no_fork()
  cl <- start_cluster(2)
  on.exit(parallel::stopCluster(cl))
  # Functions from the global environment: one from here would carry this
  # test's environment, whose parent is the namespace, and load it there.
  on_worker <- function(f) { environment(f) <- globalenv(); f }
  paths <- parallel::clusterCall(cl, on_worker(function() .libPaths()))[[2L]]
  parallel::clusterCall(cl[2], on_worker(function() .libPaths(character(0))))
  d <- cv_data()
  fold <- boost_l2_fold(d$y, d$X, mstop = 5)
  for (run in list(function() cross_validate(rep_len(1:4, 240), fold, cluster = cl),
                   function() boost_l2(chunks = list(list(y = d$y, x = d$X)), cluster = cl))) {
    e <- tryCatch(run(), error = function(e) e)
    expect_s3_class(e, "vrelko_cluster_error")
    expect_identical(e$worker, 2L)
    expect_match(conditionMessage(e), "worker 2 of 'cluster' (on ", fixed = TRUE)
    expect_match(conditionMessage(e), "clusterCall(cluster, function(p) .libPaths(p), ", fixed = TRUE)
  }
  # Given the paths, the same cluster runs the folds.
  parallel::clusterCall(cl[2], on_worker(function(p) .libPaths(p)), paths)
  expect_s3_class(cross_validate(rep_len(1:4, 240), fold, cluster = cl), "vrelko_cv")
})

test_that("cv_boost() runs the fold fits of the fit's own call and stops the fit at the chosen step", {
  x <- scale(as.matrix(swiss[, -1])); y <- swiss$Fertility
  folds <- rep_len(1:5, nrow(x))
  fit <- boost_l2(y, x, mstop = 200, nu = 0.2)
  for (rule in c("min", "1se")) {
    cvfit <- cv_boost(fit, folds = folds, rule = rule)
    cv <- cross_validate(folds, boost_l2_fold(y, x, mstop = 200, nu = 0.2))
    step <- if (rule == "min") cv$best else cv$best_1se
    expect_identical(cvfit$stop, step)
    expect_identical(cvfit$cv, cv)
    expect_identical(coef(cvfit), coef(fit, mstop = step))
    expect_identical(predict(cvfit, x[5:1, ]), predict(fit, x[5:1, ], mstop = step))
    expect_match(paste(capture.output(print(cvfit)), collapse = "\n"), sprintf("cross-validation .* stops at step %d", step))
  }
  # Cox (the cross-validated partial likelihood) and a family of boost().
  skip_if_not_installed("survival")
  l <- na.omit(survival::lung[, c("time", "status", "age", "sex", "ph.ecog")])
  ys <- survival::Surv(l$time, l$status == 2); xs <- scale(as.matrix(l[, 3:5]))
  cox <- suppressWarnings(cv_boost(boost_cox(ys, xs, mstop = 40, ties = "efron"), folds = rep_len(1:4, nrow(xs))))
  expect_identical(cox$cv, cross_validate(rep_len(1:4, nrow(xs)), boost_cox_fold(ys, xs, mstop = 40, ties = "efron")))
  xm <- scale(as.matrix(mtcars[, c("wt", "hp")]))
  expect_warning(b <- cv_boost(boost(mtcars$am, xm, family = "binomial", mstop = 30), folds = rep_len(1:4, 32)),
                 "the cross-validated step is the fit's last \\(30\\)", class = "vrelko_warning")
  expect_identical(b$cv, cross_validate(rep_len(1:4, 32), boost_fold(mtcars$am, xm, family = "binomial", mstop = 30)))
  # A subset of the path is a fit of its own, with the AIC's stop again.
  expect_null(cv_boost(fit, folds = folds)[50][["stop_rule"]])
  bad <- list(list(fit = list(), "'fit' must be a fit from boost_l2\\(\\)"),
              list(fit = fit, rule = "best", "'rule' must be \"min\" or \"1se\""),
              list(fit = boost_l2(y, x, mstop = 5, offset = 0), "was given an offset"))
  for (b in bad) expect_error(do.call(cv_boost, b[names(b) != ""]), b[[which(names(b) == "")]], class = "vrelko_error")
})

test_that("se = \"paired\" takes each step's difference from the best fold by fold, leaving out a level each fold gives every step", {
  # Folds whose risks differ by a level of their own, over one shared curve.
  curve <- 1 / seq_len(60) + (seq_len(60) - 30)^2 / 4000
  level <- c(0, 5, -3, 8, 1)
  fold <- function(train, test) curve + level[test[1]] + 0.001 * sin(seq_len(60) * test[1])
  folds <- list(1, 2, 3, 4, 5)
  plain <- cross_validate(folds, fold, n = 5)
  paired <- cross_validate(folds, fold, n = 5, se = "paired")
  expect_identical(paired$best, plain$best)
  expect_identical(plain$best_1se, 1L)                      # the levels swamp the curve
  d <- sweep(plain$risk, 2L, plain$risk[plain$best, ])
  se <- apply(d, 1L, sd) / sqrt(5)
  expect_equal(paired$se, se)
  expect_identical(paired$best_1se, which(plain$mean - plain$mean[plain$best] <= se)[1L])
  expect_gt(paired$best_1se, 10L)
  expect_match(paste(capture.output(print(paired)), collapse = " "), "difference from step")
  expect_error(cross_validate(folds, fold, n = 5, se = "pairs"), "'se' must be \"folds\" or \"paired\"",
               class = "vrelko_error")
})

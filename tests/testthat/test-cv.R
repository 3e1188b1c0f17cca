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
  expect_identical(cross_validate(split(seq_along(folds), folds), l2_fold), serial[[2]])
})

test_that("cross-validation arguments and failing folds are reported", {
  f <- function(train, test) rep(length(test), 3)
  expect_error(cross_validate(rep(1, 5), f), "'folds' must give every row a fold, with at least two folds",
               fixed = TRUE)
  expect_error(cross_validate(list(1:3), f), "'folds' must be a list of at least two vectors of row numbers",
               fixed = TRUE)
  expect_error(cross_validate(1:4, "f"), "'fit_fold' must be a function(train, test)", fixed = TRUE)
  expect_error(cross_validate(1:4, f, cluster = "x"), "'cluster' must be NULL", fixed = TRUE)
  expect_error(cross_validate(c(1, 1, 2), function(train, test) seq_along(test)),
               "'fit_fold' must return a numeric vector of the same length for every fold", fixed = TRUE)
  skip_if_no_fork()
  expect_error(cross_validate(1:4, function(train, test) stop("no data"), cluster = 2),
               "fold 1 failed: no data", fixed = TRUE)
})

## Helpers of the cross-validation demo (demo/cv.R), its test and its
## benchmark, and an R fold fit: component-wise Cox boosting with linear
## base-learners written in R, and the out-of-fold risk after every step on
## the test rows (the benchmark's workload; the package's own fold fits are
## boost_cox_fold() and boost_l2_fold()).
## Each returns function(train, test) for cross_validate(); it calls the
## library by vrelkoDevel:: so that it runs on any worker that has the
## package installed.

## Cox boosting: the negative log partial likelihood of the test rows (risk
## sets within them, Breslow) per test row, after every step.
cox_boost_fold <- function(X, time, event, nu = 0.1, steps = 300) {
  force(X); force(time); force(event)
  function(train, test) {
    Xt <- X[train, , drop = FALSE]; tt <- time[train]; et <- event[train]
    Xv <- X[test, , drop = FALSE]; tv <- time[test]; ev <- event[test]
    xtx <- colSums(Xt^2)
    eta <- numeric(length(train)); etav <- numeric(length(test))
    risk <- numeric(steps)
    for (m in seq_len(steps)) {
      u <- vrelkoDevel::cox_ngradient(tt, et, eta)
      coef <- drop(crossprod(Xt, u)) / xtx
      k <- which.max(coef^2 * xtx)  # the least-squares fit with the smallest RSS
      eta <- eta + nu * coef[k] * Xt[, k]
      etav <- etav + nu * coef[k] * Xv[, k]
      risk[m] <- -sum(ev * (etav - log(vrelkoDevel::risk_sums(tv, exp(etav))))) / length(test)
    }
    risk
  }
}

## A PSOCK cluster of parallel::makeCluster(spec) whose workers find the
## packages where this session does.  parallel draws its port from the
## session's random numbers, which a seed makes the same in every process, so
## sessions started together would collide: the port here comes from the
## process id (and, on a retry, from the try), in parallel's range.
start_cluster <- function(spec, tries = 5) {
  for (i in seq_len(tries)) {
    port <- 11000L + (Sys.getpid() * 7L + i * 211L) %% 1000L
    cl <- tryCatch(parallel::makeCluster(spec, port = port), error = function(e) e)
    if (!inherits(cl, "error")) break
  }
  if (inherits(cl, "error")) stop(cl)
  # The workers' library paths: this session's, after the one the package
  # was loaded from (demo(..., lib.loc =) need not be among them).
  paths <- unique(c(dirname(find.package("vrelkoDevel")), .libPaths()))
  invisible(parallel::clusterCall(cl, function(p) .libPaths(p), paths))
  cl
}

## Fold numbers 1 .. k, balanced and shuffled by a seed of their own.
fold_ids <- function(n, k, seed) {
  old <- if (exists(".Random.seed", globalenv())) get(".Random.seed", globalenv())
  on.exit(if (is.null(old)) rm(".Random.seed", envir = globalenv()) else
    assign(".Random.seed", old, globalenv()))
  set.seed(seed)
  sample(rep_len(seq_len(k), n))
}

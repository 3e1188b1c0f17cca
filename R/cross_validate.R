# Cross-validation of the stopping step: the folds' out-of-fold risks along
# the path, fitted serially, on a parallel cluster, or in forked processes.
# The library keeps no state, so a fold gives the same bits wherever it runs.

cross_validate <- function(folds, fit_fold, cluster = NULL) {
  if (!is.function(fit_fold)) abort("'fit_fold' must be a function(train, test)")
  if (is.list(folds)) {
    tests <- folds
    ok <- length(tests) >= 2L && all(vapply(tests, function(t)
      is.numeric(t) && length(t) > 0L && !anyNA(t) && all(t >= 1 & t == trunc(t)), NA))
    if (!ok) abort("'folds' must be a list of at least two vectors of row numbers")
    n <- max(unlist(tests))
  } else {
    if (!(is.numeric(folds) || is.factor(folds)) || anyNA(folds) || length(unique(folds)) < 2L)
      abort("'folds' must give every row a fold, with at least two folds")
    n <- length(folds)
    tests <- split(seq_len(n), folds)
  }
  tasks <- lapply(tests, function(test) list(train = setdiff(seq_len(n), test), test = test))
  run <- function(task) fit_fold(task$train, task$test)
  risks <- if (is.null(cluster)) {
    lapply(tasks, run)
  } else if (inherits(cluster, "cluster")) {
    parallel::parLapply(cluster, tasks, run)
  } else if (is.numeric(cluster) && length(cluster) == 1L && !is.na(cluster) && cluster >= 1) {
    # A failed fold is reported below; mclapply's own warning about it would
    # only repeat that.
    suppressWarnings(parallel::mclapply(tasks, run, mc.cores = as.integer(cluster),
                                        mc.preschedule = FALSE))
  } else {
    abort("'cluster' must be NULL, a cluster from parallel::makeCluster() or a number of cores")
  }
  failed <- vapply(risks, inherits, NA, "try-error")
  if (any(failed))
    abort("fold %s failed: %s", names(tasks)[which(failed)[1L]],
                 conditionMessage(attr(risks[[which(failed)[1L]]], "condition")))
  steps <- unique(vapply(risks, length, 0L))
  if (!all(vapply(risks, is.numeric, NA)) || length(steps) != 1L)
    abort("'fit_fold' must return a numeric vector of the same length for every fold")
  risk <- matrix(unlist(risks, use.names = FALSE), steps, dimnames = list(NULL, names(tasks)))
  mean_risk <- rowMeans(risk)
  list(risk = risk, mean = mean_risk, best = which.min(mean_risk))
}

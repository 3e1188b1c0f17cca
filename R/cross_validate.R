# Cross-validation of the stopping step: the folds' out-of-fold risks along
# the path, fitted serially, on a parallel cluster, or in forked processes.
# The library keeps no state, so a fold gives the same bits wherever it runs.

cross_validate <- function(folds, fit_fold, cluster = NULL, n = NULL, se = c("folds", "paired")) {
  if (!is.function(fit_fold)) abort("'fit_fold' must be a function(train, test)")
  se_type <- check_choice(se, c("folds", "paired"), "se")
  tasks <- fold_tasks(folds, n)
  check_cluster(cluster)
  risks <- run_folds(tasks, fit_fold, cluster)
  steps <- unique(vapply(risks, length, 0L))
  if (!all(vapply(risks, is.numeric, NA)) || length(steps) != 1L || steps == 0L)
    abort("'fit_fold' must return a numeric vector of the same length, at least 1, for every fold")
  risk <- matrix(unlist(risks, use.names = FALSE), steps, dimnames = list(NULL, names(tasks)))
  mean_risk <- rowMeans(risk)
  best <- which.min(mean_risk)
  if (!length(best)) abort("the mean out-of-fold risk is NaN at every step: 'fit_fold' returned no usable risk")
  fold_se <- function(r) if (ncol(r) > 1L) apply(r, 1L, stats::sd) / sqrt(ncol(r)) else rep(NA_real_, steps)
  if (se_type == "folds") {
    # The fewest steps whose mean risk is within one standard error of the least.
    se <- fold_se(risk)
    within <- which(mean_risk <= mean_risk[best] + if (is.na(se[best])) 0 else se[best])
  } else {
    # Each step against the best one fold by fold: the standard error of
    # the difference, which a level that a fold's rows give every step
    # alike leaves out; the fewest steps whose excess over the least is
    # within it.
    se <- fold_se(risk - risk[rep(best, steps), , drop = FALSE])
    within <- which(mean_risk - mean_risk[best] <= ifelse(is.na(se), 0, se))
  }
  structure(list(risk = risk, mean = mean_risk, best = best, se = se, best_1se = within[1L], se_type = se_type),
            class = "vrelko_cv")
}

# The training rows (repeated as their counts say) and the held-out rows of
# every fold, named, from a fold-id vector, a list of held-out rows (with n)
# or an n x B matrix of counts.
fold_tasks <- function(folds, n) {
  if (!is.null(n)) {
    if (!is.numeric(n) || length(n) != 1L || is.na(n) || n < 1 || n != trunc(n) || n > .Machine$integer.max)
      abort("'n' must be NULL or a whole number of rows from 1 to %d", .Machine$integer.max)
    n <- as.integer(n)
  }
  if (is.matrix(folds)) {
    if (!is.numeric(folds) || anyNA(folds) || any(folds < 0 | folds != trunc(folds)) || ncol(folds) < 2L)
      abort("'folds' as a matrix must hold counts (whole numbers from 0) for at least two folds")
    if (!is.null(n) && nrow(folds) != n) abort("'folds' has %d rows, not 'n' (%d)", nrow(folds), n)
    names <- fold_names(colnames(folds), ncol(folds))
    rows <- seq_len(nrow(folds))
    tasks <- lapply(seq_len(ncol(folds)), function(b)
      list(train = rep.int(rows, folds[, b]), test = rows[folds[, b] == 0]))
  } else if (is.list(folds)) {
    if (is.null(n)) abort("'n' must be given with a list of held-out rows: the number of rows")
    ok <- length(folds) >= 2L && all(vapply(folds, function(t)
      is.numeric(t) && !anyNA(t) && all(t >= 1 & t <= n & t == trunc(t)), NA))
    if (!ok) abort("'folds' must be a list of at least two vectors of row numbers from 1 to 'n' (%d)", n)
    names <- fold_names(names(folds), length(folds))
    all_rows <- seq_len(n)
    tasks <- lapply(folds, function(t) {
      t <- as.integer(t)
      list(train = all_rows[!all_rows %in% t], test = t)
    })
  } else {
    if (!(is.numeric(folds) || is.factor(folds) || is.character(folds)) || anyNA(folds))
      abort("'folds' must give every row a fold (a vector of fold ids without NA), a list of held-out rows or a matrix of counts")
    if (!is.null(n) && length(folds) != n) abort("'folds' has %d elements, not 'n' (%d)", length(folds), n)
    if (is.factor(folds) && any(unused <- !levels(folds) %in% folds)) {
      warning(sprintf("cross_validate(): fold%s %s hold%s no rows and %s left out",
                      if (sum(unused) > 1L) "s" else "", paste(levels(folds)[unused], collapse = ", "),
                      if (sum(unused) > 1L) "" else "s", if (sum(unused) > 1L) "are" else "is"),
              call. = FALSE)
      folds <- droplevels(folds)
    }
    tests <- split(seq_along(folds), folds)
    if (length(tests) < 2L) abort("'folds' must give every row a fold, with at least two folds")
    names <- names(tests)
    all_rows <- seq_along(folds)
    tasks <- lapply(tests, function(t) list(train = all_rows[-t], test = t))
  }
  empty <- vapply(tasks, function(t) length(t$test) == 0L, NA)
  if (any(empty)) abort("fold %s holds no held-out rows", names[which(empty)[1L]])
  setNames(tasks, names)
}

fold_names <- function(given, count) {
  if (is.null(given) || anyNA(given) || any(given == "")) as.character(seq_len(count)) else given
}

# The value of every fold, in fold order; a fold that fails raises a
# vrelko_fold_error that names it and carries the folds completed before.
run_folds <- function(tasks, fit_fold, cluster) {
  results <- run_tasks(tasks, fold_value, fit_fold, cluster)
  names(results) <- names(tasks)
  for (i in seq_along(results)) {
    why <- task_failure(results[[i]])
    if (!is.null(why)) fold_failed(names(tasks)[i], why, results)
  }
  lapply(results, `[[`, "value")
}

# One fold, as list(value = its risks) or list(error = its message).  At the
# top level of the namespace, so that sending it to a worker sends no data.
fold_value <- function(task, fit) tryCatch(list(value = fit(task$train, task$test)),
                                           error = function(e) list(error = conditionMessage(e)))

# Raises the error of a failed fold: class vrelko_fold_error (and
# vrelko_error), fields fold and risks (the folds that completed, by name).
fold_failed <- function(fold, why, results) {
  done <- Filter(function(r) is.list(r) && !is.null(r$value), results)
  abort_classed("vrelko_fold_error", list(fold = fold, risks = lapply(done, `[[`, "value")),
                "fold %s failed: %s", fold, why)
}

cv_folds <- function(n, k = 10, type = c("kfold", "bootstrap", "subsample"), strata = NULL) {
  if (!is.numeric(n) || length(n) != 1L || is.na(n) || n < 2 || n != trunc(n) || n > .Machine$integer.max)
    abort("'n' must be a whole number of rows from 2")
  if (!is.numeric(k) || length(k) != 1L || is.na(k) || k < 2 || k != trunc(k) || k > 1e6)
    abort("'k' must be a whole number of folds or resamples from 2")
  types <- c("kfold", "bootstrap", "subsample")
  if (identical(type, types)) type <- "kfold"
  if (!is.character(type) || length(type) != 1L || !type %in% types)
    abort("'type' must be \"kfold\", \"bootstrap\" or \"subsample\"")
  if (type == "kfold" && k > n) abort("'k' must be at most 'n' for k-fold cross-validation")
  groups <- if (is.null(strata)) list(seq_len(n)) else {
    if (length(strata) != n || anyNA(strata)) abort("'strata' must be NULL or one value per row, without NA")
    unname(split(seq_len(n), strata))
  }
  counts <- matrix(0L, n, k, dimnames = list(NULL, as.character(seq_len(k))))
  if (type == "kfold") {
    # Each stratum, shuffled, dealt round the folds where the one before
    # stopped, so every fold gets its share of every stratum.
    counts[] <- 1L
    dealt <- 0L
    for (g in groups) {
      fold <- (dealt + seq_along(g) - 1L) %% k + 1L
      counts[cbind(g[sample.int(length(g))], fold)] <- 0L
      dealt <- dealt + length(g)
    }
    return(counts)
  }
  for (b in seq_len(k))
    for (g in groups) {
      drawn <- if (type == "bootstrap") g[sample.int(length(g), length(g), replace = TRUE)] else
        g[sample.int(length(g), length(g) %/% 2L)]
      counts[, b] <- counts[, b] + tabulate(drawn, n)
    }
  # A resample that trains on no row (strata of one row have no half to
  # draw) or holds none out has no risk to give.
  trains <- colSums(counts) > 0L
  holds <- colSums(counts == 0L) > 0L
  if (!all(trains))
    abort("resample %d trains on no row: %s", which(!trains)[1L],
          if (type == "subsample") "each stratum gives half its rows, and a stratum of one row none; give larger strata" else "give more rows")
  if (!all(holds))
    abort("resample %d holds out no row (it drew every row): give more rows, or type = \"kfold\"", which(!holds)[1L])
  counts
}

print.vrelko_cv <- function(x, ...) {
  cat(sprintf("Cross-validated risk: %d folds, %d steps\n", ncol(x$risk), nrow(x$risk)))
  if (identical(x$se_type, "paired"))
    cat(sprintf("least mean risk %s at step %d; one-SE step %d (standard errors of each step's difference from step %d, fold by fold)\n",
                format(x$mean[x$best], digits = 4), x$best, x$best_1se, x$best))
  else
    cat(sprintf("least mean risk %s at step %d (standard error %s); one-SE step %d\n",
                format(x$mean[x$best], digits = 4), x$best, format(x$se[x$best], digits = 3), x$best_1se))
  invisible(x)
}

plot.vrelko_cv <- function(x, main = "Cross-validated risk", ylab = "out-of-fold risk",
                           xlab = "boosting step", ...) {
  m <- seq_along(x$mean)
  lower <- x$mean - x$se
  upper <- x$mean + x$se
  # From half the one-SE step on, so that the minimum is not lost under the
  # risk of the first steps.
  shown <- m >= max(1L, x$best_1se %/% 2L)
  band <- c(lower[shown], upper[shown])
  ylim <- range(c(band[is.finite(band)], x$mean[shown]), finite = TRUE)
  plot_with(graphics::matplot, list(x = m, y = x$risk, type = "l", lty = 1, col = "grey70", ylim = ylim,
                                    xlab = xlab, ylab = ylab, main = main), list(...))
  if (all(is.finite(x$se)))
    graphics::polygon(c(m, rev(m)), c(lower, rev(upper)), col = grDevices::adjustcolor("steelblue", 0.25),
                      border = NA)
  graphics::lines(m, x$mean, lwd = 2.5)
  graphics::abline(v = c(x$best, x$best_1se), lty = c(2, 3), col = c("red", "darkorange"))
  graphics::legend("topright", c("each fold", "mean", if (identical(x$se_type, "paired"))
    sprintf("mean +- 1 SE of the difference from step %d", x$best) else "mean +- 1 SE", sprintf("least mean, step %d", x$best),
                                 sprintf("one-SE step %d", x$best_1se)),
                   col = c("grey70", "black", "steelblue", "red", "darkorange"), lty = c(1, 1, 1, 2, 3),
                   lwd = c(1, 2.5, 8, 1, 1), bty = "n")
  invisible(x)
}

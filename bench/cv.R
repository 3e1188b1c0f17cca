# Wall time of the cross-validation of demo(cv)'s Cox boosting on a larger
# data set (n = 4000, 20 covariates, 8 folds, 600 steps), serially and on
# PSOCK clusters of 1, 2, 4 and 8 workers, as speedups over one worker in the
# same run; every cluster's result is checked to be identical to the serial
# one.  Writes bench/cv-results.md.  Run through `make bench`.
source("bench/harness.R")

# The cross-validation on 1 to 8 workers.
cv_main <- function() {
  source(system.file("cv-boosting.R", package = "vrelkoDevel"))
  quick <- "--quick" %in% commandArgs(trailingOnly = TRUE)
  set.seed(7)
  n <- 4000; p <- 20
  X <- scale(matrix(rnorm(n * p), n))
  eta <- drop(X %*% c(rep(0.4, 4), rep(0, p - 4)))
  time <- round(rexp(n, exp(eta)) * 365)
  event <- runif(n) < 0.6
  fit_fold <- cox_boost_fold(X, time, event, nu = 0.1, steps = if (quick) 100 else 600)
  folds <- fold_ids(n, 8, seed = 8)
  t_serial <- system.time(serial <- cross_validate(folds, fit_fold))[["elapsed"]]
  workers <- if (quick) c(1, 2) else c(1, 2, 4, 8)
  rows <- do.call(rbind, lapply(workers, function(w) {
    cl <- start_cluster(w)
    on.exit(parallel::stopCluster(cl))
    invisible(parallel::clusterCall(cl, function() loadNamespace("vrelkoDevel")))
    t <- system.time(res <- cross_validate(folds, fit_fold, cluster = cl))[["elapsed"]]
    data.frame(workers = w, seconds = t, identical = identical(res, serial))
  }))
  rows$speedup <- rows$seconds[rows$workers == 1] / rows$seconds
  cat(sprintf("cross-validation, serial in this process: %.2f s\n", t_serial))
  print(rows, row.names = FALSE, digits = 3)
  md <- c("# Cross-validation on a cluster", "",
          sprintf("Run on %s with `make bench` (bench/cv.R): %s, %d cores. Cox boosting of demo(cv) on n = %d rows, %d covariates, %d folds, %d steps per fold; PSOCK workers on this machine started before the timing (the timing includes sending each fold's data); speedup over one worker in the same run. Serially in the calling process: %.2f s.",
                  format(Sys.time(), "%Y-%m-%d %H:%M UTC", tz = "UTC"),
                  cpu_model(),
                  parallel::detectCores(), n, p, length(unique(folds)), length(serial$mean), t_serial), "",
          "| workers | seconds | speedup over 1 worker | identical to the serial run |", "|---:|---:|---:|---|",
          sprintf("| %d | %.2f | %.2fx | %s |", rows$workers, rows$seconds, rows$speedup,
                  ifelse(rows$identical, "yes", "**no**")), "",
          "Target: at least 3x with 4 workers.")
  if (!quick) writeLines(md, "bench/cv-results.md")
  if (!all(rows$identical)) quit(status = 1)
}

if (sys.nframe() == 0L) cv_main()

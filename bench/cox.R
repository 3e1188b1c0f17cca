# Benchmark of the Cox risk sets built once (cox_risk_sets) at n = 10^6:
# building them, the gradient on them (times in whole days and continuous),
# Efron against Breslow, (start, stop] intervals, each against survival's
# coxph.fit with iter.max = 0 on the same data (the same martingale
# residuals); boost_cox at n = 10^5, p = 50, 1000 steps against the README's
# R loop and against glmnet's Cox lasso path.  Ratios divide two times of
# this one process.  Writes bench/cox-results.md.  Run through `make bench`;
# `--quick` for small sizes.
source("bench/harness.R")

# The Cox rows of the entry points' table (bench/run.R): the exact gradient
# and risk-set sums against the straightforward loops (a) and survival (b),
# on survival-shaped data, their cost by n, and cox_ngradient() and
# risk_sums() at very large n with exact = FALSE (bench/cox-scaling.png).
cox_entries <- function() {
  ## Cox gradient and risk-set sums
  n <- 6000
  time <- round(rexp(n) * 100, 1)
  event <- rbinom(n, 1, 0.7)
  eta <- rnorm(n, sd = 0.5)
  w <- runif(n, 0.5, 2)
  r_cox <- function() {
    fit <- survival::coxph(survival::Surv(time, event) ~ offset(eta), weights = w,
                           ties = "breslow", control = survival::coxph.control(timefix = FALSE))
    residuals(fit, type = "martingale")
  }
  ev <- as.integer(event)
  a <- lib("ngradientCoxPLik", time, ev, eta + 0, w)
  b <- ref("ref_ngradientCoxPLik", time, ev, eta + 0, w)
  have_survival <- requireNamespace("survival", quietly = TRUE)
  tp <- paired(function() lib("ngradientCoxPLik", time, ev, eta + 0, w),
               function() ref("ref_ngradientCoxPLik", time, ev, eta + 0, w))
  record("ngradientCoxPLik", sprintf("n=%d", n), tp[1], tp[2],
         if (have_survival) timeit(r_cox) else NA, identical(a, b), ">= 6x (a)")

  values <- w * exp(eta)
  r_risk <- function() vapply(time, function(t) sum(values[!(t > time)]), 0)
  tp <- paired(function() lib("R_risk", time, values), function() ref("ref_risk", time, values))
  record("R_risk", sprintf("n=%d", n), tp[1], tp[2], timeit(r_risk), identical(lib("R_risk", time, values), ref("ref_risk", time, values)),
         ">= 6x (a)")

  ## Survival-shaped data: ties as real follow-up times have them
  # Times in whole days (median about 250) or in years to two decimals (median
  # about 1.4), 60% events, unit or continuous weights.  "distinct" is the
  # number of distinct times.  (a) is run up to n = 20000.
  shaped <- list(
    list(n = 6000, times = "2 decimals", weights = "unit", cox = ">= 45x (a)", risk = ">= 120x (a)"),
    list(n = 6000, times = "2 decimals", weights = "continuous", cox = "", risk = ""),
    list(n = 6000, times = "days", weights = "unit", cox = "", risk = ""),
    list(n = 20000, times = "days", weights = "unit", cox = ">= 80x (a)", risk = ">= 400x (a)"),
    list(n = 50000, times = "days", weights = "unit", cox = "", risk = ""),
    list(n = 50000, times = "2 decimals", weights = "continuous", cox = "", risk = ""))
  if (quick) shaped <- shaped[c(1, 4)]
  for (sh in shaped) {
    n <- sh$n
    time <- if (sh$times == "days") round(rexp(n) * 365) else round(rexp(n) * 2, 2)
    ev <- rbinom(n, 1L, 0.6)
    eta <- rnorm(n, sd = 0.5)
    w <- if (sh$weights == "unit") rep(1, n) else runif(n, 0.5, 2)
    values <- w * exp(eta)
    size <- sprintf("n=%d, %s, %s weights, %d distinct", n, sh$times, sh$weights,
                    length(unique(time)))
    with_ref <- n <= 20000
    a <- lib("ngradientCoxPLik", time, ev, eta + 0, w)
    tp <- if (with_ref) paired(function() lib("ngradientCoxPLik", time, ev, eta + 0, w),
                               function() ref("ref_ngradientCoxPLik", time, ev, eta + 0, w), 5) else
      c(timeit(function() lib("ngradientCoxPLik", time, ev, eta + 0, w)), NA)
    record("ngradientCoxPLik", size, tp[1], tp[2], NA, if (with_ref) identical(a, ref("ref_ngradientCoxPLik", time, ev, eta + 0, w)) else
             identical(a, lib("ngradientCoxPLik", time, ev, eta + 0, w)), sh$cox)
    a <- lib("R_risk", time, values)
    tp <- if (with_ref) paired(function() lib("R_risk", time, values),
                               function() ref("ref_risk", time, values), 5) else
      c(timeit(function() lib("R_risk", time, values)), NA)
    record("R_risk", size, tp[1], tp[2], NA, if (with_ref) identical(a, ref("ref_risk", time, values)) else TRUE, sh$risk)
  }

  cox_sizes <- if (quick) c(1000, 5000) else c(1000, 2000, 5000, 10000, 20000, 50000)
  scale_cox <- do.call(rbind, lapply(cox_sizes, function(n) {
    time <- round(rexp(n) * 100, 1); ev <- rbinom(n, 1L, 0.7); eta <- rnorm(n, sd = 0.5)
    w <- runif(n, 0.5, 2)
    t_lib <- timeit(function() lib("ngradientCoxPLik", time, ev, eta + 0, w), max_reps = 5)
    t_ref <- if (n <= 20000) timeit(function() ref("ref_ngradientCoxPLik", time, ev, eta + 0, w),
                                    min_reps = 1, max_reps = 3) else NA
    data.frame(n = n, lib_ms = 1000 * t_lib, ref_ms = 1000 * t_ref, ratio = t_ref / t_lib)
  }))
  cat("\nngradientCoxPLik: cost by n\n")
  print(scale_cox, row.names = FALSE, digits = 4)

  ## Very large n: exact = FALSE
  # cox_ngradient() and risk_sums() with the exact method, with exact = FALSE
  # (risk sets built in the library, then O(n) sums), survival's coxph.fit with
  # iter.max = 0 (the same martingale residuals, without the formula interface),
  # and the straightforward loops (a), on survival-shaped data: times in whole
  # days, 60% events, unit weights.
  big_sizes <- if (quick) c(1e3, 1e4, 1e5) else c(500, 1e3, 2e3, 5e3, 1e4, 2e4, 5e4, 1e5, 1e6)
  big <- do.call(rbind, lapply(big_sizes, function(n) {
    set.seed(n)
    time <- round(rexp(n) * 365); event <- rbinom(n, 1, 0.6) == 1; eta <- rnorm(n, sd = 0.5)
    vals <- exp(eta)
    once <- function(f) if (n >= 1e5) system.time(f())[["elapsed"]] else timeit(f, max_reps = 5)
    ev <- as.integer(event); w <- rep(1, n)
    data.frame(
      n = n,
      exact_s = if (n <= 1e5) once(function() cox_ngradient(time, event, eta)) else NA,
      sorted_s = once(function() cox_ngradient(time, event, eta, exact = FALSE)),
      survival_s = if (have_survival) once(function() {
        survival::coxph.fit(matrix(0, n, 1), survival::Surv(time, event), strata = NULL,
                            offset = eta, init = 0, control = survival::coxph.control(iter.max = 0),
                            weights = NULL, method = "breslow", rownames = NULL)$residuals
      }) else NA,
      loops_s = if (n <= 2e4) once(function() ref("ref_ngradientCoxPLik", time, ev, eta + 0, w)) else NA,
      risk_exact_s = if (n <= 1e5) once(function() risk_sums(time, vals)) else NA,
      risk_sorted_s = once(function() risk_sums(time, vals, exact = FALSE)),
      distinct = length(unique(time)),
      # the same with continuous times (all distinct)
      cont_exact_s = if (n <= 1e5) once(function() cox_ngradient(time + runif(n), event, eta)) else NA,
      cont_sorted_s = once(function() cox_ngradient(time + runif(n), event, eta, exact = FALSE)),
      cont_risk_exact_s = if (n <= 1e5) once(function() risk_sums(time + runif(n), vals)) else NA,
      cont_risk_sorted_s = once(function() risk_sums(time + runif(n), vals, exact = FALSE)))
  }))
  # Where the sorted method overtakes the exact one: interpolated on log-log
  # axes between the two measured sizes around the first sign change; 0 when
  # it is faster already at the smallest size, NA when never.
  crossover <- function(exact, sorted) {
    d <- log(exact) - log(sorted)
    ok <- which(!is.na(d))
    i <- ok[which(d[ok] > 0)[1]]
    if (is.na(i)) return(NA)
    if (i == ok[1]) return(0)
    j <- ok[ok < i][sum(ok < i)]
    exp(log(big$n[j]) + (log(big$n[i]) - log(big$n[j])) * (0 - d[j]) / (d[i] - d[j]))
  }
  cox_cross <- crossover(big$exact_s, big$sorted_s)
  risk_cross <- crossover(big$risk_exact_s, big$risk_sorted_s)
  cont_cox_cross <- crossover(big$cont_exact_s, big$cont_sorted_s)
  cont_risk_cross <- crossover(big$cont_risk_exact_s, big$cont_risk_sorted_s)
  cat("\nCox gradient and risk-set sums for large n (seconds per call)\n")
  print(big, row.names = FALSE, digits = 3)
  cat(sprintf("exact = FALSE overtakes the exact method at n = %.0f (Cox gradient), %.0f (risk-set sums); continuous times: %.0f, %.0f\n",
              cox_cross, risk_cross, cont_cox_cross, cont_risk_cross))
  png("bench/cox-scaling.png", width = 800, height = 560, res = 110)
  series <- list(exact = big$exact_s, `exact = FALSE` = big$sorted_s,
                 `survival coxph.fit` = big$survival_s, `straightforward loops` = big$loops_s)
  cols <- c("black", "firebrick", "steelblue", "grey50")
  plot(range(big$n), range(unlist(series), na.rm = TRUE), log = "xy", type = "n",
       xlab = "n (observations)", ylab = "seconds per call",
       main = "Cox negative gradient: time against n")
  for (k in seq_along(series))
    lines(big$n, series[[k]], type = "b", pch = 19, col = cols[k], lwd = 2)
  if (!is.na(cox_cross)) abline(v = cox_cross, lty = 3)
  legend("topleft", names(series), col = cols, lwd = 2, pch = 19, bty = "n")
  invisible(dev.off())
  list(scale_cox = scale_cox, big = big, cox_cross = cox_cross, risk_cross = risk_cross,
       cont_cox_cross = cont_cox_cross, cont_risk_cross = cont_risk_cross)
}

# The risk sets built once and Cox boosting at scale.
cox_main <- function() {
  suppressMessages(library(survival))
  quick <- "--quick" %in% commandArgs(trailingOnly = TRUE)
  n <- if (quick) 1e5 else 1e6
  set.seed(31)
  eta <- rnorm(n, sd = 0.5)
  status <- rbinom(n, 1, 0.7)
  days <- Surv(ceiling(rexp(n) * 365), status)
  cont <- Surv(rexp(n), status)
  start <- floor(runif(n) * 100)
  intervals <- Surv(start, start + ceiling(rexp(n) * 365), status)

  # survival's residuals at eta, with the covariate's coefficient held at 0:
  # coxph.fit for right-censored data, agreg.fit for (start, stop] data, which
  # coxph() calls after its formula interface (and after timefix, which the
  # structures here take off to match).
  coxph_fit <- function(y, ties = "breslow") {
    x <- matrix(0, length(eta), 1)
    fit <- if (attr(y, "type") == "counting") agreg.fit else coxph.fit
    f <- function() fit(x, y, strata = NULL, offset = eta, init = 0,
                        control = coxph.control(iter.max = 0), weights = NULL,
                        method = ties, rownames = NULL)
    list(time = best(f, 3), resid = f()$residuals)
  }
  row <- list()
  for (kind in c("days", "continuous")) {
    y <- if (kind == "days") days else cont
    row[[kind]] <- list(build = best(function() cox_risk_sets(y, timefix = FALSE), 3),
                        build_fix = best(function() cox_risk_sets(y), 3),
                        order = local({
                          tt <- unclass(y)[, "time"]  # the times alone, outside the timing
                          best(function() order(tt), 3)
                        }))
    rs <- cox_risk_sets(y, timefix = FALSE)
    # A gradient takes a few ms: medians of batches on the microsecond clock.
    row[[kind]]$grad <- timeit(function() cox_ngradient(rs, eta))
    if (kind == "days") rsd <- rs
    ref <- coxph_fit(y)
    row[[kind]]$coxph <- ref$time
    row[[kind]]$diff <- max(abs(cox_ngradient(rs, eta) - ref$resid))
  }
  rse <- cox_risk_sets(days, ties = "efron", timefix = FALSE)
  efron <- timeit(function() cox_ngradient(rse, eta))
  # Ratios to Breslow's gradient on the right-censored days, each timed in
  # turn with it.
  efron_pair <- paired(function() cox_ngradient(rse, eta), function() cox_ngradient(rsd, eta))
  efron_ref <- coxph_fit(days, "efron")
  efron_diff <- max(abs(cox_ngradient(rse, eta) - efron_ref$resid))
  rsi <- cox_risk_sets(intervals, timefix = FALSE)
  interval_grad <- timeit(function() cox_ngradient(rsi, eta))
  interval_pair <- paired(function() cox_ngradient(rsi, eta), function() cox_ngradient(rsd, eta))
  interval_ref <- coxph_fit(intervals)
  interval_diff <- max(abs(cox_ngradient(rsi, eta) - interval_ref$resid))
  # The machine's own floor: one pass that reads and writes n doubles, and a
  # gather of n doubles in random order (what moving eta into time order and
  # the residuals back costs at the least).
  perm <- sample.int(n)
  copy_pass <- timeit(function() eta + 0)
  gather_pass <- timeit(function() eta[perm])
  rm(rs, rsd, rse, rsi); invisible(gc())
  # The gradient's traffic: the bytes any pass must move once per row (eta
  # read, the residual written, the structure's order, status and its two
  # maps each way: 40 bytes; (start, stop] data 8 more for the entry order)
  # at the measured read bandwidth.
  limits <- machine_limits()
  traffic <- function(bytes) bytes * n / (1e9 * limits[["read"]])

  # Boosting: the library's path, and the README's loop for a few steps
  # (each step costs the same; the loop's time for 1000 steps is scaled from
  # them), with the exact gradient and with exact = FALSE.
  nb <- if (quick) 1e4 else 1e5
  p <- 50
  set.seed(32)
  x <- matrix(rnorm(nb * p), nb, p)
  yb <- Surv(rexp(nb) * exp(-drop(x[, 1:5] %*% c(0.5, -0.4, 0.3, -0.2, 0.1))), rbinom(nb, 1, 0.7))
  readme_loop <- function(steps, exact) {
    eta <- numeric(nb); beta <- numeric(p)
    for (m in seq_len(steps)) {
      u <- cox_ngradient(yb, eta, exact = exact)
      b <- drop(crossprod(x, u)) / colSums(x^2)
      k <- which.max(b^2 * colSums(x^2))
      beta[k] <- beta[k] + 0.1 * b[k]; eta <- eta + 0.1 * b[k] * x[, k]
    }
    beta
  }
  # The same loop over risk sets built once (the gradient in the library,
  # x^T u by the BLAS).
  rsb <- cox_risk_sets(yb)
  sets_loop <- function(steps) {
    eta <- numeric(nb); beta <- numeric(p); xtx <- colSums(x^2)
    for (m in seq_len(steps)) {
      u <- cox_ngradient(rsb, eta)
      b <- drop(crossprod(x, u)) / xtx
      k <- which.max(b^2 * xtx)
      beta[k] <- beta[k] + 0.1 * b[k]; eta <- eta + 0.1 * b[k] * x[, k]
    }
    beta
  }
  boost <- best(function() boost_cox(yb, x, mstop = 1000), 3)
  loop_sets <- elapsed(sets_loop(200)) * 1000 / 200
  loop_fast <- elapsed(readme_loop(50, FALSE)) * 1000 / 50
  loop_exact <- elapsed(readme_loop(2, TRUE)) * 1000 / 2
  same <- max(abs(coef(boost_cox(yb, x, mstop = 50)) - readme_loop(50, FALSE)))
  glmnet_path <- if (requireNamespace("glmnet", quietly = TRUE))
    best(function() glmnet::glmnet(x, yb, family = "cox"), 1) else NA

  # What a fit predicts, against survival's functions on a coxph fit with
  # the same coefficients, at n = 10^6 (10^4 when quick): Harrell's
  # concordance and the baseline hazard.
  np <- if (quick) 1e4 else 1e6
  xp <- matrix(rnorm(np * 3), np)
  yp <- survival::Surv(round(rexp(np) * 365) + 1, rbinom(np, 1, 0.6))
  fp <- boost_cox(yp, xp, mstop = 20)
  cfp <- survival::coxph(yp ~ xp, init = unname(coef(fp)), ties = "breslow", control = survival::coxph.control(iter.max = 0))
  predictions <- list(
    concordance = c(best(function() concordance_index(fp), 3), best(function() survival::concordance(cfp), 1),
                    abs(concordance_index(fp)$concordance - survival::concordance(cfp)$concordance)),
    hazard = c(best(function() baseline_hazard(fp), 3), best(function() survival::basehaz(cfp, centered = FALSE), 1),
               max(abs(baseline_hazard(fp)$hazard - survival::basehaz(cfp, centered = FALSE)$hazard))))

  md <- c("# Cox risk sets built once: measured", "",
          sprintf("One run of `bench/cox.R` (%s), %s; R %s, survival %s. Times are the best of several runs (the gradients: medians of batches of calls; their ratios to Breslow's, each timed in turn with it), in seconds unless said.",
                  format(Sys.time(), "%Y-%m-%d"), sessionInfo()$BLAS, getRversion(), packageVersion("survival")), "",
          sprintf("## n = %d, eta ~ N(0, 0.5^2), 70%% events", n), "",
          limits_line(limits), "",
          "| row | cox_risk_sets() (timefix off / on) | per gradient | gradient / its traffic (target <= 2) | coxph.fit(iter.max = 0) | coxph.fit / gradient | largest difference |",
          "|---|---|---|---|---|---|---|")
  for (kind in names(row)) {
    r <- row[[kind]]
    md <- c(md, sprintf("| Breslow, times in %s | %s s / %s s | %s ms | %sx | %s s | %sx | %s |", kind, fmt(r$build),
                        fmt(r$build_fix), fmt(1000 * r$grad), fmt(r$grad / traffic(40)), fmt(r$coxph),
                        fmt(r$coxph / r$grad), format(r$diff, digits = 2)))
  }
  md <- c(md,
          sprintf("| Efron, times in days | - | %s ms (%sx Breslow's) | %sx | %s s | %sx | %s |", fmt(1000 * efron),
                  fmt(efron_pair[1] / efron_pair[2]), fmt(efron / traffic(40)), fmt(efron_ref$time), fmt(efron_ref$time / efron),
                  format(efron_diff, digits = 2)),
          sprintf("| (start, stop], %d intervals (agreg.fit) | - | %s ms | %sx | %s s | %sx | %s |", n, fmt(1000 * interval_grad),
                  fmt(interval_grad / traffic(48)), fmt(interval_ref$time), fmt(interval_ref$time / interval_grad),
                  format(interval_diff, digits = 2)),
          "", sprintf("(start, stop] intervals / right-censored times in days, the gradient at the same n: %s; target <= 2.",
                      fmt(interval_pair[1] / interval_pair[2])),
          "", sprintf("Building the structure (timefix off) / `order()` of the same times: %s (days), %s (continuous); target <= 2.",
                      fmt(row$days$build / row$days$order), fmt(row$continuous$build / row$continuous$order)),
          "", sprintf("Traffic: 40 bytes per row (48 with entry times) at %s GB/s, %s ms at n = %d.",
                      fmt(limits[["read"]]), fmt(1000 * traffic(40)), n),
          "", sprintf("For scale: one pass reading and writing %d doubles (`eta + 0`) took %s ms, a gather of them in random order (`eta[sample.int(n)]`) %s ms.",
                      n, fmt(1000 * copy_pass), fmt(1000 * gather_pass)),
          "", sprintf("## boost_cox, n = %d, p = %d, 1000 steps", nb, p), "",
          "| fit | seconds | against boost_cox |", "|---|---|---|",
          sprintf("| boost_cox() | %s | 1 |", fmt(boost)),
          sprintf("| R loop over the structure built once (`cox_ngradient(sets, eta)`, `crossprod`; 200 steps timed, scaled to 1000) | %s | %sx (target >= 3) |", fmt(loop_sets), fmt(loop_sets / boost)),
          sprintf("| README loop, exact = FALSE (50 steps timed, scaled to 1000) | %s | %sx |", fmt(loop_fast), fmt(loop_fast / boost)),
          sprintf("| README loop, exact gradient (2 steps timed, scaled to 1000) | %s | %sx |", fmt(loop_exact), fmt(loop_exact / boost)),
          sprintf("| glmnet(family = \"cox\"), its whole lasso path | %s | %sx |", fmt(glmnet_path), fmt(glmnet_path / boost)),
          "", sprintf("Largest coefficient difference between boost_cox() and the loop after 50 steps: %s.", format(same, digits = 2)),
          "", sprintf("boost_cox() against its traffic (x read once per step, 8 p bytes per row, and the gradient's 40 bytes and eta's update, 16, per row, at the measured %s GB/s: %s s for 1000 steps): %sx (target <= 1.5).",
                      fmt(limits[["read"]]), fmt(1000 * nb * (8 * p + 56) / (1e9 * limits[["read"]])),
                      fmt(boost / (1000 * nb * (8 * p + 56) / (1e9 * limits[["read"]])))),
          "", sprintf("## Predictions of a fit, n = %d, times in days, 3 columns", np), "",
          "| row | vrelkoDevel, s | survival, s | survival / vrelkoDevel | largest difference |", "|---|---|---|---|---|",
          sprintf("| `concordance_index(fit)` / `concordance(coxph fit)` | %s | %s | %sx | %s |", fmt(predictions$concordance[1]),
                  fmt(predictions$concordance[2]), fmt(predictions$concordance[2] / predictions$concordance[1]),
                  format(predictions$concordance[3], digits = 2)),
          sprintf("| `baseline_hazard(fit)` / `basehaz(coxph fit, centered = FALSE)` | %s | %s | %sx | %s |", fmt(predictions$hazard[1]),
                  fmt(predictions$hazard[2]), fmt(predictions$hazard[2] / predictions$hazard[1]),
                  format(predictions$hazard[3], digits = 2)))
  if (!quick) writeLines(md, "bench/cox-results.md")
  cat(md, sep = "\n")
}

if (sys.nframe() == 0L) cox_main()

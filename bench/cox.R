# Benchmark of the Cox risk sets built once (cox_risk_sets) at n = 10^6:
# building them, the gradient on them (times in whole days and continuous),
# Efron against Breslow, (start, stop] intervals, each against survival's
# coxph.fit with iter.max = 0 on the same data (the same martingale
# residuals); boost_cox at n = 10^5, p = 50, 1000 steps against the README's
# R loop and against glmnet's Cox lasso path.  Ratios divide two times of
# this one process.  Writes bench/cox-results.md.  Run through `make bench`;
# `--quick` for small sizes.
source("bench/per-blas.R")
suppressMessages({ library(vrelkoDevel); library(survival) })
quick <- "--quick" %in% commandArgs(trailingOnly = TRUE)
best <- function(f, reps = 5) min(vapply(seq_len(reps), function(i) elapsed(f()), 0))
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
                      build_fix = best(function() cox_risk_sets(y), 3))
  rs <- cox_risk_sets(y, timefix = FALSE)
  row[[kind]]$grad <- best(function() cox_ngradient(rs, eta), 10)
  ref <- coxph_fit(y)
  row[[kind]]$coxph <- ref$time
  row[[kind]]$diff <- max(abs(cox_ngradient(rs, eta) - ref$resid))
}
rse <- cox_risk_sets(days, ties = "efron", timefix = FALSE)
efron <- best(function() cox_ngradient(rse, eta), 10)
efron_ref <- coxph_fit(days, "efron")
efron_diff <- max(abs(cox_ngradient(rse, eta) - efron_ref$resid))
rsi <- cox_risk_sets(intervals, timefix = FALSE)
interval_grad <- best(function() cox_ngradient(rsi, eta), 10)
interval_ref <- coxph_fit(intervals)
interval_diff <- max(abs(cox_ngradient(rsi, eta) - interval_ref$resid))
# The machine's own floor: one pass that reads and writes n doubles, and a
# gather of n doubles in random order (what moving eta into time order and
# the residuals back costs at the least).
perm <- sample.int(n)
copy_pass <- best(function() eta + 0, 10)
gather_pass <- best(function() eta[perm], 10)
rm(rs, rse, rsi); invisible(gc())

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
boost <- best(function() boost_cox(yb, x, mstop = 1000), 3)
loop_fast <- elapsed(readme_loop(50, FALSE)) * 1000 / 50
loop_exact <- elapsed(readme_loop(2, TRUE)) * 1000 / 2
same <- max(abs(coef(boost_cox(yb, x, mstop = 50)) - readme_loop(50, FALSE)))
glmnet_path <- if (requireNamespace("glmnet", quietly = TRUE))
  best(function() glmnet::glmnet(x, yb, family = "cox"), 1) else NA

md <- c("# Cox risk sets built once: measured", "",
        sprintf("One run of `bench/cox.R` (%s), %s; R %s, survival %s. Times are the best of several runs, in seconds unless said.",
                format(Sys.time(), "%Y-%m-%d"), sessionInfo()$BLAS, getRversion(), packageVersion("survival")), "",
        sprintf("## n = %d, eta ~ N(0, 0.5^2), 70%% events", n), "",
        "| row | cox_risk_sets() (timefix off / on) | per gradient | coxph.fit(iter.max = 0) | coxph.fit / gradient | largest difference |",
        "|---|---|---|---|---|---|")
for (kind in names(row)) {
  r <- row[[kind]]
  md <- c(md, sprintf("| Breslow, times in %s | %s s / %s s | %s ms | %s s | %sx | %s |", kind, fmt(r$build),
                      fmt(r$build_fix), fmt(1000 * r$grad), fmt(r$coxph), fmt(r$coxph / r$grad),
                      format(r$diff, digits = 2)))
}
md <- c(md,
        sprintf("| Efron, times in days | - | %s ms (%sx Breslow's) | %s s | %sx | %s |", fmt(1000 * efron),
                fmt(efron / row$days$grad), fmt(efron_ref$time), fmt(efron_ref$time / efron), format(efron_diff, digits = 2)),
        sprintf("| (start, stop], %d intervals (agreg.fit) | - | %s ms | %s s | %sx | %s |", n, fmt(1000 * interval_grad),
                fmt(interval_ref$time), fmt(interval_ref$time / interval_grad), format(interval_diff, digits = 2)),
        "", sprintf("For scale: one pass reading and writing %d doubles (`eta + 0`) took %s ms, a gather of them in random order (`eta[sample.int(n)]`) %s ms.",
                    n, fmt(1000 * copy_pass), fmt(1000 * gather_pass)),
        "", sprintf("## boost_cox, n = %d, p = %d, 1000 steps", nb, p), "",
        "| fit | seconds | against boost_cox |", "|---|---|---|",
        sprintf("| boost_cox() | %s | 1 |", fmt(boost)),
        sprintf("| README loop, exact = FALSE (50 steps timed, scaled to 1000) | %s | %sx |", fmt(loop_fast), fmt(loop_fast / boost)),
        sprintf("| README loop, exact gradient (2 steps timed, scaled to 1000) | %s | %sx |", fmt(loop_exact), fmt(loop_exact / boost)),
        sprintf("| glmnet(family = \"cox\"), its whole lasso path | %s | %sx |", fmt(glmnet_path), fmt(glmnet_path / boost)),
        "", sprintf("Largest coefficient difference between boost_cox() and the loop after 50 steps: %s.", format(same, digits = 2)))
if (!quick) writeLines(md, "bench/cox-results.md")
cat(md, sep = "\n")

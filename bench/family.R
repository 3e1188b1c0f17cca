# Boosting with a family at n = 10^5, p = 50, mstop = 1000: the library's
# binomial and Poisson paths against the plain R loop of the same algorithm
# (the gradient, `crossprod(x, w u)` through the BLAS, the largest decrease of
# the RSS, nu times the fit), against their traffic (x read once per step
# and the vectors) at the machine's measured read bandwidth, the binomial
# written in R through boost_family() against the built-in one, and
# glmnet's binomial lasso path beside.  Writes bench/family-results.md.  Run
# through `make bench` (OpenBLAS single-threaded where installed).
source("bench/harness.R")

family_main <- function() {
  suppressMessages(library(vrelkoDevel))
  quick <- "--quick" %in% commandArgs(trailingOnly = TRUE)
  n <- if (quick) 2e4 else 1e5
  p <- 50
  mstop <- 1000
  set.seed(41)
  x <- scale(matrix(rnorm(n * p), n), scale = FALSE)
  eta <- drop(x[, 1:5] %*% c(0.6, -0.5, 0.4, -0.3, 0.2))
  ys <- list(binomial = rbinom(n, 1, plogis(eta)), poisson = rpois(n, exp(0.5 + 0.5 * eta)))
  grads <- list(binomial = function(y, f) y - 1 / (1 + exp(-f)), poisson = function(y, f) y - exp(f))
  loop <- function(y, grad, f0, steps) {
    f <- rep(f0, n)
    dg <- colSums(x^2)
    path <- integer(steps)
    for (m in seq_len(steps)) {
      u <- grad(y, f)
      c <- drop(crossprod(x, u))
      j <- which.max(c^2 / dg)
      path[m] <- j
      f <- f + (0.1 * c[j] / dg[j]) * x[, j]
    }
    path
  }
  limits <- machine_limits()
  # Bytes per step: x once (8 p per row), and the vectors the step reads and
  # writes (y, f, the gradient, its weighted copy, the fit: 5 doubles, 40 bytes).
  traffic <- mstop * n * (8 * p + 40) / (1e9 * limits[["read"]])
  rows <- list()
  for (fam in names(ys)) {
    y <- ys[[fam]]
    lib <- best(function() boost(y, x, family = fam, mstop = mstop), 3)
    fit <- boost(y, x, family = fam, mstop = mstop)
    r_loop <- best(function() loop(y, grads[[fam]], fit$offset, mstop), 1)
    same <- identical(unname(fit$path), loop(y, grads[[fam]], fit$offset, mstop))
    rows[[fam]] <- list(lib = lib, loop = r_loop, same = same)
  }
  logit <- boost_family(function(y, f, w) y - 1 / (1 + exp(-f)),
                        function(y, f, w) sum(w * (pmax(f, 0) + log1p(exp(-abs(f))) - y * f)),
                        function(y, w) qlogis(sum(w * y) / sum(w)), name = "logit")
  custom <- best(function() boost(ys$binomial, x, family = logit, mstop = mstop), 3)
  glmnet_path <- if (requireNamespace("glmnet", quietly = TRUE))
    best(function() glmnet::glmnet(x, ys$binomial, family = "binomial"), 1) else NA

  md <- c("# Boosting with a family", "",
          run_line("bench/family.R", sprintf("%s; %s BLAS (one thread). n = %d, p = %d centred normal columns, %d steps, nu = 0.1; times in seconds, best of 3 (1 for the loops and glmnet).",
                                             limits_line(limits), sessionInfo()$BLAS, n, p, mstop)), "",
          "| row | binomial | Poisson | target |", "|---|---:|---:|---|",
          sprintf("| `boost()`, s | %s | %s | |", fmt(rows$binomial$lib), fmt(rows$poisson$lib)),
          sprintf("| R loop (`crossprod(x, u)` per step), s | %s | %s | |", fmt(rows$binomial$loop), fmt(rows$poisson$loop)),
          sprintf("| R loop / `boost()` (same path: yes/no) | %sx (%s) | %sx (%s) | >= 3 |",
                  fmt(rows$binomial$loop / rows$binomial$lib), if (rows$binomial$same) "yes" else "no",
                  fmt(rows$poisson$loop / rows$poisson$lib), if (rows$poisson$same) "yes" else "no"),
          sprintf("| `boost()` / its traffic (%s s: x once per step and 5 vectors, at %s GB/s) | %sx | %sx | <= 1.5 |",
                  fmt(traffic), fmt(limits[["read"]]), fmt(rows$binomial$lib / traffic), fmt(rows$poisson$lib / traffic)),
          sprintf("| binomial written in R (`boost_family()`) / built-in | %sx | | <= 3 |", fmt(custom / rows$binomial$lib)),
          sprintf("| glmnet(family = \"binomial\"), its whole lasso path, s | %s | | beside |", fmt(glmnet_path)))
  cat(md, sep = "\n")
  if (!quick) writeLines(md, "bench/family-results.md")
}

if (sys.nframe() == 0L) family_main()

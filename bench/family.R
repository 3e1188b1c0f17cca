# Boosting with a family at n = 10^5, p = 50, mstop = 1000: the library's
# binomial and Poisson paths against the plain R loop of the same algorithm
# (the gradient, `crossprod(x, w u)` through the BLAS, the largest decrease of
# the RSS, nu times the fit), against their traffic (x read once per step
# and the vectors) at the machine's measured read bandwidth, the binomial
# written in R through boost_family() against the built-in one, and
# glmnet's binomial lasso path beside.  Each BLAS (the reference one and a
# single-threaded OpenBLAS, where installed) runs in its own process, the
# loop and boost() timed in the same one.  Writes bench/family-results.md.
# Run through `make bench`.
source("bench/harness.R")

# The times of one process (its BLAS as loaded).
family_measure <- function(quick) {
  suppressMessages(library(vrelkoDevel))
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
  list(blas = sessionInfo()$BLAS, n = n, p = p, mstop = mstop, rows = rows, custom = custom,
       glmnet = glmnet_path)
}

family_main <- function() {
  args <- commandArgs(trailingOnly = TRUE)
  quick <- "--quick" %in% args
  if ("--child" %in% args) {
    saveRDS(family_measure(quick), args[which(args == "--child") + 1L])
    return(invisible())
  }
  runs <- run_per_blas("bench/family.R", function(b) if (quick) "--quick")
  r1 <- runs[[1]]
  limits <- machine_limits()
  # Bytes per step: x once (8 p per row), and the vectors the step reads and
  # writes (y, f, the gradient, its weighted copy, the fit: 5 doubles, 40 bytes).
  traffic <- r1$mstop * r1$n * (8 * r1$p + 40) / (1e9 * limits[["read"]])
  per_blas <- unlist(lapply(names(runs), function(b) {
    r <- runs[[b]]$rows
    c(sprintf("| `boost()`, s (in the %s BLAS's process) | %s | %s | |", b, fmt(r$binomial$lib), fmt(r$poisson$lib)),
      sprintf("| R loop (`crossprod(x, u)` per step, %s BLAS), s | %s | %s | |", b, fmt(r$binomial$loop), fmt(r$poisson$loop)),
      sprintf("| R loop / `boost()`, %s BLAS (same path: yes/no) | %sx (%s) | %sx (%s) | >= 3 |", b,
              fmt(r$binomial$loop / r$binomial$lib), if (r$binomial$same) "yes" else "no",
              fmt(r$poisson$loop / r$poisson$lib), if (r$poisson$same) "yes" else "no"))
  }))
  rows <- r1$rows
  # boost() uses no BLAS: its time against the traffic is the faster of
  # the processes' (the same work, timed twice).
  fastest <- function(fam) min(vapply(runs, function(r) r$rows[[fam]]$lib, 0))
  md <- c("# Boosting with a family", "",
          run_line("bench/family.R", sprintf("%s n = %d, p = %d centred normal columns, %d steps, nu = 0.1; times in seconds, best of 3 (1 for the loops and glmnet). Each BLAS ran in its own process (OPENBLAS_NUM_THREADS=1), pinned by `R_LD_LIBRARY_PATH`; `boost()` itself uses no BLAS.",
                                             limits_line(limits), r1$n, r1$p, r1$mstop)), "",
          blas_lines(runs), "",
          "| row | binomial | Poisson | target |", "|---|---:|---:|---|",
          per_blas,
          sprintf("| `boost()` (the faster process's) / its traffic (%s s: x once per step and 5 vectors, at %s GB/s) | %sx | %sx | <= 1.5 |",
                  fmt(traffic), fmt(limits[["read"]]), fmt(fastest("binomial") / traffic), fmt(fastest("poisson") / traffic)),
          sprintf("| binomial written in R (`boost_family()`) / built-in (%s BLAS's process) | %sx | | <= 3 |", names(runs)[1], fmt(r1$custom / rows$binomial$lib)),
          sprintf("| glmnet(family = \"binomial\"), its whole lasso path, s | %s | | beside |", fmt(r1$glmnet)))
  cat(md, sep = "\n")
  if (!quick) writeLines(md, "bench/family-results.md")
}

if (sys.nframe() == 0L) family_main()

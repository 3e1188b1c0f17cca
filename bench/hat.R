# Benchmark of the hat paths at scale: the exact paths against exact = FALSE
# (the path in the span of the selected base-learners), for linear
# base-learners (50 columns, 1000 steps) and smoothers (5 rank-20 factor
# pairs of penalised splines), under the reference BLAS and under OpenBLAS.
# Each BLAS gets its own R process, pinned to it by R_LD_LIBRARY_PATH (R puts
# that first on the library path); the process reports which BLAS it loaded.
# Ratios compare times measured in the same process.  Writes
# bench/hat-results.md and bench/hat-scaling.png (reference BLAS, beside the
# Cox gradient's two methods).  Run through `make bench`.
source("bench/harness.R")

# The hat paths' rows of the entry points' table (bench/run.R): the exact
# linear and smoother paths against the straightforward loops (a) and an R
# user's loop (b), and the linear path's time and peak memory by n.  The
# entries functions record through bench/run.R's lib(), ref(), record() and
# quick.
hat_entries <- function() {
  ## Linear base-learners: hat matrix along a path
  n <- 3000; p <- 20; M <- 30
  X <- scale(matrix(rnorm(n * p), n, p))
  V <- 0.1 * X / rep(colSums(X^2), each = n)
  sel <- sample.int(p, M, replace = TRUE)
  r_glv <- function() {
    B <- matrix(0, n, n); tr <- numeric(M)
    for (m in seq_len(M)) {
      v <- V[, sel[m]]
      B <- B + tcrossprod(X[, sel[m]], v - crossprod(B, v))
      tr[m] <- sum(diag(B))
    }
    list(B, tr)
  }
  a <- lib("R_trace_glvrelko", X, V, sel)
  b <- ref("ref_trace_glvrelko", X, V, sel)
  tp <- paired(function() lib("R_trace_glvrelko", X, V, sel),
               function() ref("ref_trace_glvrelko", X, V, sel), reps = 5)
  record("R_trace_glvrelko", sprintf("n=%d p=%d M=%d", n, p, M), tp[1], tp[2],
         timeit(r_glv, min_reps = 1, max_reps = 1), identical(a, b), ">= 8x (a)")
  rm(a, b)

  # A longer path on a smaller matrix, as in a fitting loop; the 18 MB result
  # is recycled between calls (make bench raises malloc's mmap threshold).
  n <- 1500; M <- 120
  X <- scale(matrix(rnorm(n * p), n, p))
  V <- 0.1 * X / rep(colSums(X^2), each = n)
  sel <- sample.int(p, M, replace = TRUE)
  a <- lib("R_trace_glvrelko", X, V, sel)
  tp <- paired(function() lib("R_trace_glvrelko", X, V, sel),
               function() ref("ref_trace_glvrelko", X, V, sel), reps = 11)
  record("R_trace_glvrelko", sprintf("n=%d p=%d M=%d", n, p, M), tp[1], tp[2], NA,
         identical(a, ref("ref_trace_glvrelko", X, V, sel)), ">= 16x (a)")
  rm(a)

  ## Smoother base-learners: one BLAS product per step
  n <- 300; L <- 10
  smoothers <- lapply(1:4, function(i) {
    A <- crossprod(matrix(rnorm(n * n), n)) / n
    A %*% solve(A + diag(n))
  })
  path <- sample.int(4, L, replace = TRUE)
  r_gav <- function() {
    B <- matrix(0, n, n); tr <- numeric(L)
    for (i in seq_len(L)) {
      S <- smoothers[[path[i]]]
      B <- (S - S %*% B) + B
      tr[i] <- sum(diag(B))
    }
    list(B, tr)
  }
  a <- lib("R_trace_gavrelko", as.integer(n), smoothers, path)
  b <- ref("ref_trace_gavrelko", as.integer(n), smoothers, path)
  # Library and bare products alternate, so that drift in the machine's speed
  # hits both alike.
  pair <- replicate(9, c(
    timeit(function() lib("R_trace_gavrelko", as.integer(n), smoothers, path), max_reps = 3),
    timeit(function() ref("bare_dgemm_steps", as.integer(n), smoothers, path), max_reps = 3),
    timeit(function() ref("ref_trace_gavrelko", as.integer(n), smoothers, path), max_reps = 3)))
  t_lib <- median(pair[1, ])
  t_dgemm <- median(pair[2, ])
  record("R_trace_gavrelko", sprintf("n=%d L=%d", n, L), t_lib, median(pair[3, ]),
         timeit(r_gav), identical(a, b), "within 5% of bare dgemm; >= 0.95x (a)")
  gav_overhead <- median(pair[1, ] / pair[2, ]) - 1  # of back-to-back pairs
  cat(sprintf("%-18s bare dgemm for the same steps %.2f ms: library is %+.1f%%\n", "",
              1000 * t_dgemm, 100 * gav_overhead))

  # Scale: each size in a fresh R process that reports its peak memory.
  glv_sizes <- if (quick) c(1000, 3000) else c(1000, 3000, 10000, 20000)
  scale_glv <- do.call(rbind, lapply(glv_sizes, function(n) {
    r <- peak_run(c(
      sprintf("n <- %d; p <- 20; set.seed(1)", n),
      "X <- matrix(rnorm(n * p), n, p); V <- 0.1 * X / rep(colSums(X^2), each = n)",
      "sel <- sample.int(p, 5, TRUE); gc(); base <- hwm()",
      "call <- function() .Call('R_trace_glvrelko', X, V, sel, PACKAGE = 'vrelkoDevel')",
      "t1 <- system.time(r <- call())[[3]]; rm(r); invisible(gc())",
      "t2 <- system.time(r <- call())[[3]]",
      "cat(t1, t2, base, hwm(), 8 * n * n / 2^20, '\\n')"))
    data.frame(n = n, first_s = r[1], repeat_s = r[2], result_MiB = r[5], before_MiB = r[3],
               peak_MiB = r[4], extra_pct = 100 * ((r[4] - r[3]) / r[5] - 1))
  }))
  cat("\nR_trace_glvrelko, 5 steps: time and peak memory\n")
  print(scale_glv, row.names = FALSE, digits = 4)
  list(t_dgemm = t_dgemm, gav_overhead = gav_overhead, scale_glv = scale_glv)
}

# The hat paths at scale, once per BLAS.
hat_main <- function() {
  args <- commandArgs(trailingOnly = TRUE)
  quick <- "--quick" %in% args

  if ("--child" %in% args) {
    out <- args[which(args == "--child") + 1L]
    linear_data <- function(n, p = 50, M = 1000) {
      set.seed(n)
      x <- matrix(rnorm(n * p), n, p)
      list(x = x, v = 0.1 * x / rep(colSums(x^2), each = n), path = sample.int(p, M, TRUE))
    }
    # Penalised cubic regression splines of rank 20 on five variables, as the
    # pairs (nu X, X (X'X + lambda P)^-1) of their smoothers nu X (X'X + lambda P)^-1 X'.
    smoother_data <- function(n, M) {
      set.seed(n)
      pairs <- lapply(c(0.1, 1, 10, 100, 1000), function(lambda) {
        sm <- mgcv::smoothCon(mgcv::s(z, k = 20, bs = "cr"), data.frame(z = runif(n)),
                              absorb.cons = FALSE)[[1L]]
        X <- sm$X
        list(0.1 * X, X %*% solve(crossprod(X) + lambda * sm$S[[1L]]))
      })
      list(pairs = pairs, path = sample.int(5L, M, TRUE))
    }
    res <- list(blas = sessionInfo()$BLAS)

    ## The target rows.
    d <- linear_data(1e4)
    res$lin_exact_1e4 <- elapsed(hat_linear(d$x, d$v, d$path))
    res$lin_fast_1e4 <- elapsed(hat_linear(d$x, d$v, d$path, exact = FALSE, hat = FALSE))
    d <- linear_data(1e5)
    res$lin_fast_1e5 <- elapsed(hat_linear(d$x, d$v, d$path, exact = FALSE, hat = FALSE))
    if (!quick) {
      d <- linear_data(1e6)
      invisible(gc())
      base <- hwm(); reset_hwm(); base <- hwm()
      res$lin_fast_1e6 <- elapsed(r <- hat_linear(d$x, d$v, d$path, exact = FALSE, hat = FALSE))
      res$lin_peak_1e6 <- (hwm() - base) / (object.size(d$x) / 2^20)
      rm(r)
    }
    rm(d); invisible(gc())
    if (!quick) {
      # Memory of exact = FALSE beyond the inputs, against the size of its
      # result: the peak resident memory of this process (everything: R's
      # heap, the library's scratch) above its level before the call.
      peak <- function(f) {
        invisible(gc()); reset_hwm(); base <- hwm()
        r <- f()
        c(peak = hwm() - base, result = as.numeric(object.size(r)) / 2^20)
      }
      d <- linear_data(1e6)
      cols <- sort(sample.int(50, 41))
      part <- c(cols, sample(cols, 959, TRUE))
      res$lin_part_traces <- peak(function() hat_linear(d$x, d$v, part, exact = FALSE, hat = FALSE, factors = FALSE))
      res$lin_part_factors <- peak(function() hat_linear(d$x, d$v, part, exact = FALSE, hat = FALSE))
      rm(d); invisible(gc())
      set.seed(3)
      pairs <- lapply(1:10, function(i) unclass(spline_pair(runif(1e6), df = 4 + i / 4, knots = 16))[1:2])
      steps <- c(1:10, sample.int(10, 990, TRUE))
      res$sm10_traces <- peak(function() hat_smoother(pairs, steps, exact = FALSE, hat = FALSE, factors = FALSE))
      res$sm10_factors <- peak(function() hat_smoother(pairs, steps, exact = FALSE, hat = FALSE))
      rm(pairs); invisible(gc())
    }
    s <- smoother_data(500, 100)
    full <- lapply(s$pairs, function(p) tcrossprod(p[[1L]], p[[2L]]))
    res$sm_exact_500 <- elapsed(hat_smoother(full, s$path))
    res$sm_fast_500 <- elapsed(hat_smoother(s$pairs, s$path, exact = FALSE, hat = FALSE))
    res$sm_fast_full_500 <- elapsed(hat_smoother(full, s$path, exact = FALSE, hat = FALSE))
    s <- smoother_data(1e5, 1000)
    res$sm_fast_1e5 <- elapsed(hat_smoother(s$pairs, s$path, exact = FALSE, hat = FALSE))
    rm(s, full); invisible(gc())

    ## Time against n, for the plot (reference BLAS only).
    if ("--scaling" %in% args) {
      lin_exact_n <- if (quick) c(500, 1000) else c(500, 1000, 2000, 5000, 10000)
      lin_fast_n <- if (quick) c(500, 1e4) else c(500, 1000, 2000, 5000, 1e4, 1e5, 1e6)
      res$lin_exact <- sapply(lin_exact_n, function(n) {
        d <- linear_data(n); elapsed(hat_linear(d$x, d$v, d$path, hat = FALSE)) })
      res$lin_fast <- sapply(lin_fast_n, function(n) {
        d <- linear_data(n); elapsed(hat_linear(d$x, d$v, d$path, exact = FALSE, hat = FALSE)) })
      sm_exact_n <- if (quick) c(100, 200) else c(100, 200, 300, 500)
      sm_fast_n <- if (quick) c(100, 1e4) else c(100, 200, 500, 1000, 1e4, 1e5)
      res$sm_exact <- sapply(sm_exact_n, function(n) {
        s <- smoother_data(n, 100)
        full <- lapply(s$pairs, function(p) tcrossprod(p[[1L]], p[[2L]]))
        elapsed(hat_smoother(full, s$path, hat = FALSE)) })
      res$sm_fast <- sapply(sm_fast_n, function(n) {
        s <- smoother_data(n, 100); elapsed(hat_smoother(s$pairs, s$path, exact = FALSE, hat = FALSE)) })
      cox_exact_n <- if (quick) c(1e3, 1e4) else c(1e3, 1e4, 1e5)
      cox_fast_n <- if (quick) c(1e3, 1e4) else c(1e3, 1e4, 1e5, 1e6)
      cox <- function(n, exact) {
        set.seed(n)
        time <- round(rexp(n) * 365); event <- rbinom(n, 1, 0.6) == 1; eta <- rnorm(n, sd = 0.5)
        elapsed(cox_ngradient(time, event, eta, exact = exact))
      }
      res$cox_exact <- sapply(cox_exact_n, cox, TRUE)
      res$cox_fast <- sapply(cox_fast_n, cox, FALSE)
      res$n <- list(lin_exact = lin_exact_n, lin_fast = lin_fast_n, sm_exact = sm_exact_n,
                    sm_fast = sm_fast_n, cox_exact = cox_exact_n, cox_fast = cox_fast_n)
    }
    saveRDS(res, out)
    quit(save = "no")
  }

  ## Parent: one child per BLAS.
  runs <- run_per_blas("bench/hat.R", function(b) c(if (b == "reference") "--scaling", if (quick) "--quick"))
  for (b in names(runs)) cat(sprintf("%s: %s\n", b, runs[[b]]$blas))

  row <- function(what, key, target, f = identity)
    sprintf("| %s | %s | %s |", what, paste(vapply(runs, function(r) {
      v <- f(r, key)
      if (is.character(v)) v else fmt(v)
    }, ""), collapse = " | "), target)
  val <- function(r, key) r[[key]]
  ratio <- function(r, key) r[[key[1]]] / r[[key[2]]]
  mem <- function(r, key) {
    v <- r[[key]]
    if (is.null(v)) "-" else sprintf("%.0f (%.0f)", v[["peak"]], v[["result"]])
  }
  tab <- c(
    sprintf("| row | %s | target |", paste(sprintf("%s BLAS", names(runs)), collapse = " | ")),
    paste0("|---|", strrep("---:|", length(runs)), "---|"),
    row("linear, n = 10^4: exact path s", "lin_exact_1e4", "", val),
    row("linear, n = 10^4: `exact = FALSE` s", "lin_fast_1e4", "", val),
    row("linear, n = 10^4: exact / `exact = FALSE`", c("lin_exact_1e4", "lin_fast_1e4"), ">= 300x", ratio),
    row("linear, n = 10^5: `exact = FALSE` s", "lin_fast_1e5", "<= 0.5 s", val),
    row("linear, n = 10^6: `exact = FALSE` s", "lin_fast_1e6", "<= 5 s", val),
    row("linear, n = 10^6: peak memory beyond the inputs, in copies of `x`", "lin_peak_1e6", "<= 2", val),
    row("smoothers, n = 500, 100 steps: exact path s", "sm_exact_500", "", val),
    row("smoothers, n = 500: `exact = FALSE` on the pairs s", "sm_fast_500", "", val),
    row("smoothers, n = 500: exact / `exact = FALSE`", c("sm_exact_500", "sm_fast_500"), ">= 300x", ratio),
    row("smoothers, n = 500: `exact = FALSE` on the n x n matrices (SVD first) s", "sm_fast_full_500", "", val),
    row("smoothers, n = 10^5, 1000 steps: `exact = FALSE` s", "sm_fast_1e5", "<= 1.5 s", val),
    row("linear, n = 10^6, a path over 41 of 50 columns, `hat = FALSE, factors = FALSE`: peak beyond the inputs, MB (result)",
        "lin_part_traces", "result + a few MB", mem),
    row("same with the factors (`factors = TRUE`): peak beyond the inputs, MB (result)",
        "lin_part_factors", "result + a few MB", mem),
    row("10 P-splines of rank 20 (pairs), n = 10^6, 1000 steps, `hat = FALSE, factors = FALSE`: peak beyond the inputs, MB (result)",
        "sm10_traces", "result + a few MB", mem),
    row("same with the factors: peak beyond the inputs, MB (result)", "sm10_factors", "result + a few MB", mem))
  cat("\n", tab, sep = "\n")

  ref <- runs[["reference"]]
  if (!is.null(ref$n)) {
    png("bench/hat-scaling.png", width = 1200, height = 440, res = 110)
    op <- par(mfrow = c(1, 3), mar = c(4.2, 4.2, 2.5, 1))
    panel <- function(main, ne, te, nf, tf) {
      plot(range(c(ne, nf)), range(c(te, tf)), log = "xy", type = "n", main = main,
           xlab = "n (observations)", ylab = "seconds per call")
      lines(ne, te, type = "b", pch = 19, lwd = 2)
      lines(nf, tf, type = "b", pch = 19, lwd = 2, col = "firebrick")
      legend("topleft", c("exact", "exact = FALSE"), col = c("black", "firebrick"), lwd = 2,
             pch = 19, bty = "n")
    }
    panel("hat_linear: 50 columns, 1000 steps", ref$n$lin_exact, ref$lin_exact, ref$n$lin_fast, ref$lin_fast)
    panel("hat_smoother: 5 rank-20 splines, 100 steps", ref$n$sm_exact, ref$sm_exact, ref$n$sm_fast, ref$sm_fast)
    panel("cox_ngradient", ref$n$cox_exact, ref$cox_exact, ref$n$cox_fast, ref$cox_fast)
    par(op)
    invisible(dev.off())
  }
  md <- c("# Hat paths at scale", "",
          run_line("bench/hat.R", "Every time is one call, `hat = FALSE`, in seconds; a ratio divides two times of the same process. Each BLAS ran in its own process (OPENBLAS_NUM_THREADS=1), pinned by `R_LD_LIBRARY_PATH`:"), "",
          blas_lines(runs), "",
          "Linear: 50 columns, 1000 steps. Smoothers: 5 penalised cubic regression splines of rank 20 (mgcv's `smoothCon`) as factor pairs, scaled by 0.1. The linear exact path uses no BLAS, nor do the factored paths (but for the SVD of n x n smoothers, by LAPACK).", "",
          tab, "", "Time against n (reference BLAS): bench/hat-scaling.png.")
  if (!quick) writeLines(md, "bench/hat-results.md")
}

if (sys.nframe() == 0L) hat_main()

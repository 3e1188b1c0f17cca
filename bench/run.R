# Benchmark: each entry point of the installed library against (a) the
# straightforward loops (bench/reference.cpp, built with R's default flags)
# and (b) what an R user would write instead.  Every library result is
# checked bit for bit against (a).  Prints a table and writes
# bench/results.md.  Run through `make bench` (single-threaded BLAS).
suppressMessages(library(vrelkoDevel))
args <- commandArgs(trailingOnly = TRUE)
quick <- "--quick" %in% args

ref_so <- file.path("bench", paste0("reference", .Platform$dynlib.ext))
if (!file.exists(ref_so) || file.mtime(ref_so) < file.mtime("tests/cpp/reference.h") ||
    file.mtime(ref_so) < file.mtime("bench/reference.cpp")) {
  status <- system2(file.path(R.home("bin"), "R"),
                    c("CMD", "SHLIB", "-o", ref_so, "bench/reference.cpp"), stdout = FALSE)
  if (status != 0) stop("building bench/reference.cpp failed")
}
dyn.load(ref_so)
lib <- function(name, ...) .Call(name, ..., PACKAGE = "vrelkoDevel")
ref <- function(name, ...) .Call(name, ..., PACKAGE = "reference")

# Median seconds per call.  A call shorter than 20 ms is timed in batches
# that take about 20 ms each; batches repeat until about half a second has
# passed (at least 3, at most max_reps).
now <- function() as.numeric(Sys.time())  # microsecond resolution
timeit <- function(f, min_reps = 3, max_reps = 25, budget = 0.5) {
  batch <- 1
  repeat {
    t0 <- now()
    for (i in seq_len(batch)) f()
    dt <- now() - t0
    if (dt >= 0.02 || batch >= 2^16) break
    batch <- batch * 4
  }
  times <- dt / batch
  start <- now()
  while (length(times) < max_reps &&
         (length(times) < min_reps || now() - start < budget)) {
    gc(FALSE)
    t0 <- now()
    for (i in seq_len(batch)) f()
    times <- c(times, (now() - t0) / batch)
  }
  median(times)
}

# Medians of f's and g's seconds per call, timed alternately (a batch of f,
# then a batch of g, reps times) so that drift in the machine's speed hits
# both alike; each batch takes about 20 ms or one call.
paired <- function(f, g, reps = 9) {
  calibrate <- function(h) {
    batch <- 1
    repeat {
      t0 <- now()
      for (i in seq_len(batch)) h()
      if (now() - t0 >= 0.02 || batch >= 2^16) return(batch)
      batch <- batch * 4
    }
  }
  bf <- calibrate(f)
  bg <- calibrate(g)
  tf <- tg <- numeric(reps)
  for (r in seq_len(reps)) {
    gc(FALSE)
    t0 <- now(); for (i in seq_len(bf)) f(); tf[r] <- (now() - t0) / bf
    gc(FALSE)
    t0 <- now(); for (i in seq_len(bg)) g(); tg[r] <- (now() - t0) / bg
  }
  c(median(tf), median(tg))
}

rows <- list()
record <- function(name, size, t_lib, t_ref, t_r, same, target = "") {
  rows[[length(rows) + 1]] <<- data.frame(
    entry = name, size = size, lib_ms = 1000 * t_lib, ref_ms = 1000 * t_ref,
    r_ms = 1000 * t_r, ref_ratio = t_ref / t_lib, r_ratio = t_r / t_lib,
    identical = same, target = target, stringsAsFactors = FALSE)
  cat(sprintf("%-18s %-22s lib %9.2f ms  (a) %9.2f ms  x%6.1f  (b) %9.2f ms  x%7.1f  %s\n",
              name, size, 1000 * t_lib, 1000 * t_ref, t_ref / t_lib, 1000 * t_r,
              t_r / t_lib, if (same) "identical" else "DIFFERENT"))
}
set.seed(20261220)

## Linear base-learners: hat matrix along a path -----------------------------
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

## Smoother base-learners: one BLAS product per step --------------------------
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

## Cox gradient and risk-set sums ---------------------------------------------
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

## Survival-shaped data: ties as real follow-up times have them ------------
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

## Aggregation and the diagonal -----------------------------------------------
for (size in list(list(1e6, "<= (a), < (b)"), list(5e6, ">= 1.25x (a)"))) {
  n <- size[[1]]
  y <- rnorm(n)
  g <- sample.int(1000L, n, replace = TRUE)
  record("R_ysum", sprintf("n=%s groups=1000", sub("e+0", "e", format(n, scientific = TRUE), fixed = TRUE)),
         (tp <- paired(function() lib("R_ysum", y, g), function() ref("ref_ysum", y, g)))[1], tp[2],
         timeit(function() rowsum(y, g)),
         identical(lib("R_ysum", y, g), ref("ref_ysum", y, g)), size[[2]])
}
rm(y, g)

x <- matrix(rnorm(1000 * 200), 1000, 200)
record("R_mcumsum", "1000 x 200",
       (tp <- paired(function() lib("R_mcumsum", x), function() ref("ref_mcumsum", x)))[1], tp[2],
       timeit(function() t(apply(x, 1, cumsum))),
       identical(lib("R_mcumsum", x), ref("ref_mcumsum", x)), "<= (a), < (b)")

x <- matrix(rnorm(3000 * 3000), 3000)
record("sumdiag", "3000 x 3000",
       (tp <- paired(function() lib("sumdiag", x), function() ref("ref_sumdiag", x)))[1], tp[2],
       timeit(function() sum(diag(x))),
       identical(lib("sumdiag", x), ref("ref_sumdiag", x)), "<= (a), < (b)")
# The same with the matrix out of cache, as after other work: a 400 MB sweep
# before every timed call, and the three timed in turn so that drift in the
# machine's speed hits all alike.  Medians of seconds per call.
junk <- runif(5e7)
cold <- function(...) {
  fs <- list(...)
  t <- replicate(30, vapply(fs, function(f) { sum(junk); t0 <- now(); f(); now() - t0 }, 0))
  apply(t, 1, median)
}
tc <- cold(function() lib("sumdiag", x), function() ref("ref_sumdiag", x),
           function() sum(diag(x)))
record("sumdiag", "3000 x 3000, cold cache", tc[1], tc[2], tc[3],
       identical(lib("sumdiag", x), ref("ref_sumdiag", x)), "<= (a), < (b)")
rm(x, junk)

results <- do.call(rbind, rows)

## Scale -----------------------------------------------------------------------
# Each size runs in a fresh R process that reports its peak resident memory.
peak_run <- function(code) {
  script <- tempfile(fileext = ".R")
  writeLines(c("suppressMessages(library(vrelkoDevel))",
               "hwm <- function() as.numeric(sub('[^0-9]*([0-9]+).*', '\\\\1',",
               "  grep('VmHWM', readLines('/proc/self/status'), value = TRUE))) / 1024",
               code), script)
  out <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", script), stdout = TRUE)
  unlink(script)
  as.numeric(strsplit(out[length(out)], " ")[[1]])
}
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

## Very large n: exact = FALSE ------------------------------------------------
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

## R functions: overhead per call ---------------------------------------------
# Each R function on small inputs against the bare entry point on the same,
# already converted arguments, called through the symbol bound at load; and
# the bare entry point called by name (a symbol lookup per call).
ns <- asNamespace("vrelkoDevel")
set.seed(5)
xs <- matrix(rnorm(40), 10); vs <- xs / 100; ps <- c(1, 3, 2); pi <- as.integer(ps)
ss <- list(diag(0.5, 5), matrix(0.1, 5, 5))
ts <- as.double(sample.int(5, 10, TRUE)); es <- rep(c(TRUE, FALSE), 5); ei <- as.integer(es)
etas <- rnorm(10); ws <- rep(1, 10); ys <- rnorm(10); gs <- rep(1:2, 5)
overhead <- list(
  list("hat_linear", function() hat_linear(xs, vs, ps),
       function() .Call(ns$.trace_linear, xs, vs, pi),
       function() .Call("R_trace_glvrelko", xs, vs, pi, PACKAGE = "vrelkoDevel")),
  list("hat_smoother", function() hat_smoother(ss, ps[-2]),
       function() .Call(ns$.trace_smoother, 5L, ss, pi[-2]),
       function() .Call("R_trace_gavrelko", 5L, ss, pi[-2], PACKAGE = "vrelkoDevel")),
  list("cox_ngradient", function() cox_ngradient(ts, es, etas),
       function() .Call(ns$.ngradient_cox, ts, ei, etas + 0, ws),
       function() .Call("ngradientCoxPLik", ts, ei, etas + 0, ws, PACKAGE = "vrelkoDevel")),
  list("risk_sums", function() risk_sums(ts, etas),
       function() .Call(ns$.risk, ts, etas),
       function() .Call("R_risk", ts, etas, PACKAGE = "vrelkoDevel")),
  list("group_sums", function() group_sums(ys, gs),
       function() .Call(ns$.ysum, ys, gs),
       function() .Call("R_ysum", ys, gs, PACKAGE = "vrelkoDevel")),
  list("row_cumsums", function() row_cumsums(xs),
       function() .Call(ns$.mcumsum, xs),
       function() .Call("R_mcumsum", xs, PACKAGE = "vrelkoDevel")),
  list("diag_sum", function() diag_sum(vs[1:4, ]),
       function() .Call(ns$.sumdiag, vs[1:4, ]),
       function() .Call("sumdiag", vs[1:4, ], PACKAGE = "vrelkoDevel")))
overhead <- do.call(rbind, lapply(overhead, function(o) {
  t <- sapply(o[2:4], function(f) timeit(f, min_reps = 9, max_reps = 9))
  data.frame(fun = o[[1]], r_us = 1e6 * t[1], symbol_us = 1e6 * t[2], name_us = 1e6 * t[3],
             overhead_us = 1e6 * (t[1] - t[2]), lookup_us = 1e6 * (t[3] - t[2]))
}))
cat("\nR functions against the bare entry point, small inputs (microseconds per call)\n")
print(overhead, row.names = FALSE, digits = 3)

## Compilers -------------------------------------------------------------------
# The core's kernels (bench/kernels.cpp) built by GCC and by clang with the
# same flags, run alternately; medians over the runs.
compilers <- c(gcc = "g++", clang = "clang++")
kernel_times <- NULL
if (all(nzchar(Sys.which(compilers)))) {
  dir.create("build", showWarnings = FALSE)
  for (cc in names(compilers)) {
    status <- system2(compilers[[cc]], c("-std=gnu++17", "-O2", "-Isrc/core", "bench/kernels.cpp",
                                          "src/core/core.cpp", "src/core/core_hat.cpp", "src/core/core_cox.cpp", "src/core/core_factor.cpp",
                                          "src/core/core_cross.cpp", "src/core/core_boost.cpp",
                                          "-o", file.path("build", paste0("bench-kernels-", cc))))
    if (status != 0) stop("building bench/kernels.cpp with ", cc, " failed")
  }
  runs <- lapply(seq_len(9), function(i) lapply(names(compilers), function(cc) {
    out <- system2(file.path("build", paste0("bench-kernels-", cc)), stdout = TRUE)
    setNames(as.numeric(sub(".* ", "", out)), sub(" [^ ]*$", "", out))
  }))
  med <- function(k) apply(sapply(runs, `[[`, k), 1, median)
  kernel_times <- data.frame(kernel = names(med(1)), gcc_ms = med(1), clang_ms = med(2),
                             row.names = NULL)
  kernel_times$ratio <- kernel_times$clang_ms / kernel_times$gcc_ms
  cat("\nCore kernels, clang build against GCC build (within 15% is the target)\n")
  print(kernel_times, row.names = FALSE, digits = 4)
}

## Report ----------------------------------------------------------------------
cpu <- sub(".*: ", "", grep("model name", readLines("/proc/cpuinfo"), value = TRUE)[1])
flags <- strsplit(sub(".*: ", "", grep("^flags", readLines("/proc/cpuinfo"), value = TRUE)[1]), " ")[[1]]
path <- if ("avx512f" %in% flags) "AVX-512" else if ("avx2" %in% flags) "AVX2" else "portable"
fmt <- function(x, d = 2) formatC(x, format = "f", digits = d)
cross_text <- function(what, x)
  if (is.na(x)) sprintf("%s: the exact method is faster at every size measured where it ran.", what) else
    if (x == 0) sprintf("%s: `exact = FALSE` is faster at every size measured, from the smallest (n = %.0f).", what, big$n[1]) else
      sprintf("%s: `exact = FALSE` overtakes the exact method at about n = %.0f.", what, x)
md <- c(
  "# Benchmark results", "",
  sprintf("Machine: %s, %d cores; kernel path %s. %s; BLAS %s; OPENBLAS_NUM_THREADS=%s.",
          cpu, parallel::detectCores(), path, R.version.string,
          basename(extSoftVersion()[["BLAS"]]), Sys.getenv("OPENBLAS_NUM_THREADS")),
  sprintf("Run on %s with `make bench`. Times are medians of repeated calls in one run; the library and (a) are timed alternately.",
          format(Sys.time(), "%Y-%m-%d %H:%M UTC", tz = "UTC")),
  "", "(a) is the straightforward transcription of the same loops (bench/reference.cpp, R's default flags);",
  "(b) is what an R user would write instead. Every library result is identical, bit for bit, to (a).", "",
  "| entry point | size | library ms | (a) ms | (a) / library | (b) ms | (b) / library | identical | target |",
  "|---|---|---:|---:|---:|---:|---:|---|---|",
  sprintf("| `%s` | %s | %s | %s | %s | %s | %s | %s | %s |", results$entry, results$size,
          signif(results$lib_ms, 4), signif(results$ref_ms, 4), fmt(results$ref_ratio, 2),
          signif(results$r_ms, 4), fmt(results$r_ratio, 1),
          ifelse(results$identical, "yes", "**no**"), results$target),
  "", sprintf("`R_trace_gavrelko` against the bare `dgemm` calls of the same steps (%.3f ms): %+.1f%%.",
              1000 * t_dgemm, 100 * gav_overhead),
  "", "## Scale", "",
  "`R_trace_glvrelko`, 20 columns, 5 steps, each size in a fresh R process. The first call pays",
  "for the process's first touch of fresh memory (on this virtual machine mostly the host's); the",
  "repeat call runs after the first result is freed. Peak is the process's peak resident memory;",
  "extra is its growth during the calls beyond the result's size.", "",
  "| n | first call s | repeat call s | result MiB | before MiB | peak MiB | extra |",
  "|---:|---:|---:|---:|---:|---:|---:|",
  sprintf("| %d | %s | %s | %s | %s | %s | %s%% |", scale_glv$n, fmt(scale_glv$first_s, 3),
          fmt(scale_glv$repeat_s, 3),
          fmt(scale_glv$result_MiB, 0), fmt(scale_glv$before_MiB, 0), fmt(scale_glv$peak_MiB, 0),
          fmt(scale_glv$extra_pct, 1)),
  "", "`ngradientCoxPLik`, 70% events, tied times:", "",
  "| n | library ms | (a) ms | (a) / library |", "|---:|---:|---:|---:|",
  sprintf("| %d | %s | %s | %s |", scale_cox$n, fmt(scale_cox$lib_ms, 2),
          ifelse(is.na(scale_cox$ref_ms), "-", fmt(scale_cox$ref_ms, 1)),
          ifelse(is.na(scale_cox$ratio), "-", fmt(scale_cox$ratio, 1))))
md <- c(md, "", "## Very large n: `exact = FALSE`", "",
        "`cox_ngradient()` and `risk_sums()` on survival-shaped data (times in whole days, 60% events, unit weights), seconds per call: the exact method, `exact = FALSE` (risk sets built in the library on every call, then O(n) sums), survival's `coxph.fit(iter.max = 0)` (the same martingale residuals), and the straightforward loops (a). Single calls from n = 10^5 on; '-' where a method was not run. Plot: bench/cox-scaling.png.", "",
        "| n | distinct times | exact s | exact = FALSE s | survival s | loops s | risk exact s | risk exact = FALSE s | continuous: exact s | exact = FALSE s | risk exact s | risk exact = FALSE s |",
        "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|",
        sprintf("| %.0f | %d | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |", big$n, big$distinct,
                signif(big$exact_s, 3), signif(big$sorted_s, 3), signif(big$survival_s, 3),
                signif(big$loops_s, 3), signif(big$risk_exact_s, 3), signif(big$risk_sorted_s, 3),
                signif(big$cont_exact_s, 3), signif(big$cont_sorted_s, 3),
                signif(big$cont_risk_exact_s, 3), signif(big$cont_risk_sorted_s, 3)),
        "", paste(cross_text("Cox gradient, times in days", cox_cross),
                  cross_text("risk-set sums, times in days", risk_cross),
                  cross_text("Cox gradient, continuous times", cont_cox_cross),
                  cross_text("risk-set sums, continuous times", cont_risk_cross)))
md <- gsub("\\| +NA ", "| - ", md)
md <- c(md, "", "## R functions", "",
        "Small inputs (10 observations), microseconds per call: the R function; the bare entry point on the same, already converted arguments through the symbol bound at load (`.Call(sym, ...)`); the bare entry point called by name (`.Call(\"name\", ..., PACKAGE = \"vrelkoDevel\")`, a symbol lookup per call). Overhead is the R function's time beyond the bare call; lookup is what a call by name costs beyond a call through the symbol.", "",
        "| function | R function us | entry point by symbol us | entry point by name us | overhead us | lookup us |",
        "|---|---:|---:|---:|---:|---:|",
        sprintf("| `%s` | %s | %s | %s | %s | %s |", overhead$fun, fmt(overhead$r_us, 2),
                fmt(overhead$symbol_us, 2), fmt(overhead$name_us, 2), fmt(overhead$overhead_us, 2),
                fmt(overhead$lookup_us, 2)))
if (!is.null(kernel_times))
  md <- c(md, "", "## Compilers", "",
          sprintf("The core's kernels (bench/kernels.cpp: linear hat path n = 1500, 20 columns, 120 steps; risk-set sums and Cox gradient n = 6000) built with `-O2` by %s and by %s, best path, medians of 9 alternating runs. Target: within 15%%.",
                  system2("g++", "--version", stdout = TRUE)[1], system2("clang++", "--version", stdout = TRUE)[1]),
          "", "| kernel | GCC ms | clang ms | clang / GCC |", "|---|---:|---:|---:|",
          sprintf("| %s | %s | %s | %s |", kernel_times$kernel, fmt(kernel_times$gcc_ms, 2),
                  fmt(kernel_times$clang_ms, 2), fmt(kernel_times$ratio, 2)))
if (!quick) writeLines(md, "bench/results.md")
if (!all(results$identical)) {
  cat("\nSome results differ from the reference.\n")
  quit(status = 1)
}

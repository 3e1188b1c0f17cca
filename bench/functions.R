# The R functions on large inputs against their bare entry points on the same
# data (called through the symbols the namespace binds), and against what
# users would reach for instead: collapse's fsum(), data.table's grouped sum,
# base R's rowsum() and matrixStats' rowCumsums().  Medians of alternating
# runs; ratios to the bare entry point.  Writes bench/functions-results.md.
# Run through `make bench`.
source("bench/harness.R")

# The R functions' overhead per call on small inputs (the entry points'
# table, bench/run.R): each against its bare entry point through the symbol
# bound at load and by name.
functions_overhead <- function() {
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
  overhead
}

# The R functions at scale against their entry points and other packages.
functions_main <- function() {
  quick <- "--quick" %in% commandArgs(trailingOnly = TRUE)
  ns <- asNamespace("vrelkoDevel")
  reps <- if (quick) 3 else 9
  have <- function(pkg) requireNamespace(pkg, quietly = TRUE)
  rows <- list()
  add <- function(what, size, t, names) {
    for (k in seq_along(t))
      rows[[length(rows) + 1L]] <<- data.frame(what = what, size = size, how = names[k],
                                               ms = 1000 * t[k], ratio = t[k] / t[1])
  }
  set.seed(3)
  n <- if (quick) 5e5 else 5e6
  size <- sub("e+0", "e", format(n, scientific = TRUE), fixed = TRUE)

  y <- rnorm(n)
  g <- sample.int(1000L, n, replace = TRUE)
  fs <- list(entry = function() .Call(ns$.ysum, y, g), group_sums = function() group_sums(y, g),
             rowsum = function() rowsum(y, g))
  if (have("collapse")) fs$`collapse::fsum` <- function() collapse::fsum(y, g)
  if (have("data.table")) {
    dt <- data.table::data.table(y = y, g = g)
    fs$`data.table` <- function() dt[, sum(y), keyby = g]
  }
  add("grouped sums, 1000 integer codes", size, timed(fs, reps), names(fs))

  x <- matrix(rnorm(n), ncol = 10)
  fs <- list(entry = function() .Call(ns$.mcumsum, x), row_cumsums = function() row_cumsums(x))
  if (have("matrixStats")) fs$`matrixStats::rowCumsums` <- function() matrixStats::rowCumsums(x)
  add("cumulative sums along rows, 10 columns", sprintf("%s values", size), timed(fs, reps), names(fs))

  time <- round(rexp(n) * 365)
  values <- exp(rnorm(n, sd = 0.5))
  fs <- list(entry = function() .Call(ns$.risk, time, values), risk_sums = function() risk_sums(time, values))
  add("risk-set sums, times in days", size, timed(fs, reps), names(fs))

  m <- 20000
  time <- round(rexp(m) * 365); event <- rbinom(m, 1, 0.6) == 1; eta <- rnorm(m, sd = 0.5)
  ev <- as.integer(event); w <- rep(1, m)
  fs <- list(entry = function() .Call(ns$.ngradient_cox, time, ev, eta + 0, w),
             cox_ngradient = function() cox_ngradient(time, event, eta))
  add("Cox gradient, times in days", "2e4", timed(fs, reps), names(fs))

  res <- do.call(rbind, rows)
  print(res, row.names = FALSE, digits = 3)
  md <- c("# R functions at scale", "",
          sprintf("Run on %s with `make bench` (bench/functions.R): %s. Milliseconds per call, medians of %d runs with the functions timed in turn; ratio to the bare entry point on the same data (`.Call` through the symbol the namespace binds). Target: each R function at most 1.1x its entry point.",
                  format(Sys.time(), "%Y-%m-%d %H:%M UTC", tz = "UTC"), R.version.string, if (quick) 3 else 9), "",
          "| work | size | how | ms | / entry point |", "|---|---|---|---:|---:|",
          sprintf("| %s | %s | %s | %.2f | %.2f |", res$what, res$size,
                  ifelse(res$how == "entry", "bare entry point",
                         ifelse(res$how %in% c("group_sums", "row_cumsums", "risk_sums", "cox_ngradient"),
                                sprintf("`%s()`", res$how), sprintf("`%s`", res$how))),
                  res$ms, res$ratio))
  if (!quick) writeLines(md, "bench/functions-results.md")
}

if (sys.nframe() == 0L) functions_main()

# The R functions on large inputs against their bare entry points on the same
# data (called through the symbols the namespace binds), and against what
# users would reach for instead: collapse's fsum(), data.table's grouped sum,
# base R's rowsum() and matrixStats' rowCumsums().  Medians of alternating
# runs; ratios to the bare entry point.  Writes bench/functions-results.md.
# Run through `make bench`.
suppressMessages(library(vrelkoDevel))
quick <- "--quick" %in% commandArgs(trailingOnly = TRUE)
ns <- asNamespace("vrelkoDevel")
now <- function() as.numeric(Sys.time())
# Medians of each function's seconds per call, the functions timed in turn.
timed <- function(fs, reps = if (quick) 3 else 9) {
  t <- replicate(reps, vapply(fs, function(f) { gc(FALSE); t0 <- now(); f(); now() - t0 }, 0))
  apply(t, 1, median)
}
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
add("grouped sums, 1000 integer codes", size, timed(fs), names(fs))

x <- matrix(rnorm(n), ncol = 10)
fs <- list(entry = function() .Call(ns$.mcumsum, x), row_cumsums = function() row_cumsums(x))
if (have("matrixStats")) fs$`matrixStats::rowCumsums` <- function() matrixStats::rowCumsums(x)
add("cumulative sums along rows, 10 columns", sprintf("%s values", size), timed(fs), names(fs))

time <- round(rexp(n) * 365)
values <- exp(rnorm(n, sd = 0.5))
fs <- list(entry = function() .Call(ns$.risk, time, values), risk_sums = function() risk_sums(time, values))
add("risk-set sums, times in days", size, timed(fs), names(fs))

m <- 20000
time <- round(rexp(m) * 365); event <- rbinom(m, 1, 0.6) == 1; eta <- rnorm(m, sd = 0.5)
ev <- as.integer(event); w <- rep(1, m)
fs <- list(entry = function() .Call(ns$.ngradient_cox, time, ev, eta + 0, w),
           cox_ngradient = function() cox_ngradient(time, event, eta))
add("Cox gradient, times in days", "2e4", timed(fs), names(fs))

res <- do.call(rbind, rows)
print(res, row.names = FALSE, digits = 3)
md <- c("# R functions at scale", "",
        sprintf("Run on %s with `make bench` (bench/functions.R): %s. Milliseconds per call, medians of %d runs with the functions timed in turn; ratio to the bare entry point on the same data (`.Call` through the symbol the namespace binds). Target: each R function at most 1.2x its entry point.",
                format(Sys.time(), "%Y-%m-%d %H:%M UTC", tz = "UTC"), R.version.string, if (quick) 3 else 9), "",
        "| work | size | how | ms | / entry point |", "|---|---|---|---:|---:|",
        sprintf("| %s | %s | %s | %.2f | %.2f |", res$what, res$size,
                ifelse(res$how == "entry", "bare entry point",
                       ifelse(res$how %in% c("group_sums", "row_cumsums", "risk_sums", "cox_ngradient"),
                              sprintf("`%s()`", res$how), sprintf("`%s`", res$how))),
                res$ms, res$ratio))
if (!quick) writeLines(md, "bench/functions-results.md")

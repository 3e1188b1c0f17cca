# The aggregation utilities' rows of the entry points' table (bench/run.R):
# grouped sums, cumulative sums along rows and the diagonal sum against the
# straightforward loops (a) and base R (b), the diagonal also with the
# matrix out of cache.  Their R functions at scale are in bench/functions.R.
source("bench/harness.R")

aggregate_entries <- function() {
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
  invisible()
}

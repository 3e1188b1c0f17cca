# P-spline learners built from the data (boost_l2(learners =)) against the
# same splines as dense spline_pair()s: n = 10^6, 5 splines of 24 basis
# functions each, 10^4 steps; the learner fit against a linear fit with 5
# columns on the same rows; a 5-fold cross-validation of the learner fit at
# n = 10^5 (each fold builds the learners again) against one fit; mgcv's
# bam() (fREML, one thread) on the same data beside.  Writes
# bench/learners-results.md.  Run through `make bench`.
source("bench/harness.R")

learners_main <- function() {
  quick <- "--quick" %in% commandArgs(trailingOnly = TRUE)
  n <- if (quick) 1e5 else 1e6
  mstop <- 1e4
  set.seed(42)
  Z <- matrix(runif(n * 5), n, dimnames = list(NULL, paste0("z", 1:5)))
  y <- drop(sin(4 * Z) %*% c(1, -0.8, 0.6, -0.4, 0.2)) + rnorm(n, sd = 0.5)
  learners <- function(Z) lapply(setNames(seq_len(ncol(Z)), colnames(Z)), function(j) learn_spline(Z[, j], df = 4))
  t_pairs <- elapsed(pairs <- lapply(seq_len(5), function(j) unclass(spline_pair(Z[, j], df = 4))[1:2]))
  t_dense <- best(function() boost_l2(y, NULL, pairs, mstop = mstop), 1)
  dense <- boost_l2(y, NULL, pairs, mstop = 10)
  rm(pairs); gc()
  t_learn <- best(function() boost_l2(y, mstop = mstop, learners = learners(Z)), 3)
  same <- identical(unname(boost_l2(y, mstop = 10, learners = learners(Z))$path), unname(dense$path))
  # The same fit without the degrees of freedom (the path's traces, O(K^2 w)
  # a step for K stacked columns of learners of width w, need no rows).
  ns <- asNamespace("vrelkoDevel")
  t_nodf <- best(function() ns$boost_l2_learners(y, NULL, NULL, learners(Z), as.integer(mstop), 0.1, NULL, NULL, NULL, NULL,
                                                 quote(boost_l2()), degrees = FALSE), 3)
  t_lin <- best(function() boost_l2(y, Z, mstop = mstop), 3)
  # A factor learner of 10^4 levels alone, 100 steps: held by its levels
  # (each step O(levels)), against one grouped sum of the same codes; and
  # the library's path alone, on the learner built once.
  gf <- factor(sample(1e4, n, TRUE))
  yf <- rnorm(1e4)[gf] + rnorm(n)
  t_factor <- timeit(function() boost_l2(yf, mstop = 100, learners = list(g = learn_factor(gf))))
  t_gsum <- timeit(function() group_sums(yf, gf))
  built <- ns$build_learners(list(learn_factor(gf)), n, NULL)
  held <- list(bases = lapply(built, function(l) unclass(l$rows)), solves = lapply(built, `[[`, "M"))
  my <- mean(yf)
  t_factor_lib <- timeit(function() ns$levels_path(NULL, held, yf, my, NULL, 0.1, 100L))
  # The same in a fresh R process: there glibc maps a new block for each
  # fit's 8 MB of coefficients (the kernel zeroes its pages) until a larger
  # block has been freed, which raises its threshold; in this process the
  # fits above have done so.
  fresh <- peak_run(c('source("bench/harness.R")', "set.seed(42); n <- 1e6",
                      "gf <- factor(sample(1e4, n, TRUE)); yf <- rnorm(1e4)[gf] + rnorm(n)",
                      "a <- timeit(function() boost_l2(yf, mstop = 100, learners = list(g = learn_factor(gf))))",
                      "cat(a, timeit(function() group_sums(yf, gf)), '\\n')"))
  # The cross-validation at n = 10^5.
  m <- 1e5
  Zs <- Z[seq_len(m), ]; ys <- y[seq_len(m)]
  folds <- rep_len(1:5, m)
  t_one <- best(function() boost_l2(ys, mstop = mstop, learners = learners(Zs)), 3)
  t_cv <- best(function() cross_validate(folds, boost_l2_fold(ys, mstop = mstop, learners = learners(Zs))), 1)
  t_bam <- if (requireNamespace("mgcv", quietly = TRUE)) {
    d <- data.frame(y = y, Z)
    best(function() mgcv::bam(y ~ s(z1, bs = "ps", k = 24) + s(z2, bs = "ps", k = 24) + s(z3, bs = "ps", k = 24) +
                                s(z4, bs = "ps", k = 24) + s(z5, bs = "ps", k = 24), data = d, method = "fREML",
                              nthreads = 1), 1)
  } else NA
  md <- c("# P-spline learners built from the data", "",
          run_line("bench/learners.R", sprintf("n = %d, 5 uniform variables, 5 P-spline learners (20 knots, degree 3, df 4: 24 basis functions each), %d steps, nu = 0.1; times in seconds, best of 3 (1 for the dense fit, the cross-validation and bam; the factor rows' medians of batches).",
                                               n, mstop)), "",
          "| row | value | target |", "|---|---:|---|",
          sprintf("| dense `spline_pair()`s: building the 5 pairs, s | %s | |", fmt(t_pairs)),
          sprintf("| dense pairs: the fit, s | %s | |", fmt(t_dense)),
          sprintf("| learners: building them and the fit, s | %s | |", fmt(t_learn)),
          sprintf("| dense (pairs built and the fit) / learners (same path: %s) | %sx | >= 30 |", if (same) "yes" else "no",
                  fmt((t_pairs + t_dense) / t_learn)),
          sprintf("| dense fit alone / learners | %sx | |", fmt(t_dense / t_learn)),
          sprintf("| learners / a linear fit of the 5 columns (%s s) | %sx | <= 10 |", fmt(t_lin), fmt(t_learn / t_lin)),
          sprintf("| the learner fit without its df (%s s: the df's traces take the rest) / the linear fit | %sx | |",
                  fmt(t_nodf), fmt(t_nodf / t_lin)),
          sprintf("| a factor learner of 10^4 levels alone, n = %d, 100 steps (%s s) / one `group_sums()` of the same codes (%s s) | %sx | <= 5 |",
                  n, fmt(t_factor), fmt(t_gsum), fmt(t_factor / t_gsum)),
          sprintf("| same in a fresh R process, where each fit's 8 MB of coefficients take pages mapped anew (%s s) / `group_sums()` (%s s) | %sx | |",
                  fmt(fresh[1]), fmt(fresh[2]), fmt(fresh[1] / fresh[2])),
          sprintf("| same, the library's path alone (the learner built once; y - offset formed in it, %s s) / `group_sums()` | %sx | |",
                  fmt(t_factor_lib), fmt(t_factor_lib / t_gsum)),
          sprintf("| 5-fold cross-validation at n = 10^5 (learners rebuilt per fold, serial) / one fit (%s s) | %sx | <= 6 |",
                  fmt(t_one), fmt(t_cv / t_one)),
          sprintf("| mgcv `bam()` (fREML, one thread), same 5 smooths, s | %s | beside |", fmt(t_bam)))
  cat(md, sep = "\n")
  if (!quick) writeLines(md, "bench/learners-results.md")
}

if (sys.nframe() == 0L) learners_main()

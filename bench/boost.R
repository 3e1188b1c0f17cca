# Benchmark of component-wise L2 boosting in the library (boost_l2) at
# scale: the whole path with its degrees of freedom and corrected AIC, the
# textbook R loop and glmnet's lasso path on the same data, P-spline
# base-learners, p far above n, the factored hat path without its right
# factor, and the cross-product kernel against the machine's mul+add
# ceiling (bench/cross.cpp).  One R process per BLAS (reference and
# OpenBLAS), pinned by R_LD_LIBRARY_PATH as in bench/hat.R; ratios divide
# two times of the same process.  Writes bench/boost-results.md.  Run
# through `make bench`; `--quick` for small sizes.
source("bench/harness.R")

# L2 boosting at scale, once per BLAS, and the cross-product kernel against
# the mul+add ceiling.
boost_main <- function() {
  args <- commandArgs(trailingOnly = TRUE)
  quick <- "--quick" %in% args

  if ("--child" %in% args) {
    out <- args[which(args == "--child") + 1L]
    big <- if (quick) 1e5 else 1e6
    design <- function(n, p = 50) {
      set.seed(p + n %% 97)
      x <- matrix(rnorm(n * p), n, p)
      y <- drop(x[, 1:10] %*% seq(1, 0.1, length.out = 10)) + rnorm(n)
      list(x = x, y = y)
    }
    textbook <- function(y, x, mstop, nu = 0.1) {
      n <- nrow(x); f <- mean(y); path <- integer(mstop)
      xtx <- colSums(x^2)
      for (m in seq_len(mstop)) {
        r <- y - f; b <- drop(crossprod(x, r)) / xtx
        path[m] <- k <- which.max(b^2 * xtx)
        f <- f + nu * b[k] * x[, k]
      }
      path
    }
    res <- list(blas = sessionInfo()$BLAS)

    d <- design(big)
    res$lin_big <- best(function() boost_l2(d$y, d$x, mstop = 1e4))
    if (requireNamespace("glmnet", quietly = TRUE))
      res$glmnet_big <- best(function() glmnet::glmnet(d$x, d$y, type.gaussian = "covariance"), 1)
    rm(d); invisible(gc())

    d <- design(1e5)
    res$lin_1e5 <- best(function() boost_l2(d$y, d$x, mstop = 1000))
    res$textbook_1e5 <- elapsed(ref <- textbook(d$y, d$x, 1000))
    res$same_path_1e5 <- identical(unname(boost_l2(d$y, d$x, mstop = 1000)$path), ref)
    rm(d); invisible(gc())

    set.seed(4)
    x <- matrix(rnorm(big * 50), big, 50)
    v <- 0.1 * x / rep(colSums(x^2), each = big)
    path <- sample.int(50, 1000, TRUE)
    res$hat_df_big <- best(function() hat_linear(x, v, path, exact = FALSE, hat = FALSE, factors = FALSE))
    res$hat_factors_big <- best(function() hat_linear(x, v, path, exact = FALSE, hat = FALSE), 1)
    rm(x, v); invisible(gc())

    set.seed(5)
    z <- matrix(runif(big * 5), big, 5)
    pairs <- lapply(1:5, function(j) spline_pair(z[, j], df = 4, knots = 16))  # rank 20
    y <- rowSums(sin(3 * z)) + rnorm(big)
    res$splines_big <- best(function() boost_l2(y, smoothers = pairs, mstop = 1e4))
    rm(z, pairs, y); invisible(gc())

    set.seed(6)
    n <- 500; p <- if (quick) 2e4 else 1e5
    x <- matrix(rnorm(n * p), n, p)
    y <- drop(x[, 1:5] %*% c(3, -2, 2, -1, 1)) + rnorm(n)
    res$wide <- best(function() fit <<- boost_l2(y, x, mstop = 1000))
    res$wide_selected <- length(unique(fit$path))
    saveRDS(res, out)
    quit(save = "no")
  }

  ## Parent: the kernel against the peak, then one child per BLAS.
  dir.create("build", showWarnings = FALSE)
  core <- Sys.glob("src/core/*.cpp")
  status <- system2("g++", c("-std=gnu++17", "-O2", "-Isrc/core", "bench/cross.cpp", core,
                             "-o", "build/bench-cross"))
  if (status != 0) stop("building bench/cross.cpp failed")
  kernel <- read.table(text = system2("build/bench-cross", stdout = TRUE),
                       col.names = c("path", "gflops", "peak", "check"))
  kernel$percent <- 100 * kernel$gflops / kernel$peak

  runs <- run_per_blas("bench/boost.R", function(b) if (quick) "--quick")

  row <- function(what, f, target)
    sprintf("| %s | %s | %s |", what, paste(vapply(runs, function(r) fmt(f(r)), ""), collapse = " | "), target)
  big <- if (quick) "10^5" else "10^6"
  tab <- c(
    sprintf("| row | %s | target |", paste(sprintf("%s BLAS", names(runs)), collapse = " | ")),
    paste0("|---|", strrep("---:|", length(runs)), "---|"),
    row(sprintf("linear, n = %s, p = 50, mstop = 10^4, path + df + AIC, s", big), function(r) r$lin_big, "<= 0.3 s"),
    row("same data: glmnet's lasso path (`type.gaussian = \"covariance\"`), s", function(r) r$glmnet_big, ""),
    row("same data: glmnet / `boost_l2`", function(r) r$glmnet_big / r$lin_big, ">= 5x"),
    row("linear, n = 10^5, p = 50, mstop = 1000: `boost_l2`, s", function(r) r$lin_1e5, ""),
    row("same: textbook R loop, s", function(r) r$textbook_1e5, ""),
    row("same: textbook R loop / `boost_l2` (same path: yes/no)", function(r)
      paste0(fmt(r$textbook_1e5 / r$lin_1e5, 4), "x (", if (isTRUE(r$same_path_1e5)) "yes" else "no", ")"), ">= 300x"),
    row(sprintf("`hat_linear(exact = FALSE, hat = FALSE, factors = FALSE)`, n = %s, 50 columns, 1000 steps, s", big),
        function(r) r$hat_df_big, "<= 0.2 s"),
    row("same with the right factor (`factors = TRUE`), s", function(r) r$hat_factors_big, ""),
    row(sprintf("5 P-splines of rank 20 (pairs), n = %s, mstop = 10^4, s", big), function(r) r$splines_big, "<= 1 s"),
    row(sprintf("p = %s, n = 500, mstop = 1000, s (distinct columns selected)", if (quick) "2 x 10^4" else "10^5"),
        function(r) paste0(fmt(r$wide), " (", r$wide_selected, ")"), "<= 0.5 s"))
  ktab <- c("| path | kernel GFLOPS | measured mul+add peak GFLOPS | % of peak | target |", "|---|---:|---:|---:|---|",
            sprintf("| %s | %s | %s | %s | >= 70 %% |", kernel$path, vapply(kernel$gflops, fmt, ""),
                    vapply(kernel$peak, fmt, ""), vapply(kernel$percent, fmt, "")))
  cat("\n", tab, "", ktab, sep = "\n")
  md <- c("# L2 boosting at scale", "",
          run_line("bench/boost.R", "Times in seconds, best of 3 calls (1 for glmnet and the right factor); a ratio divides two times of the same process. Each BLAS ran in its own process (OPENBLAS_NUM_THREADS=1), pinned by `R_LD_LIBRARY_PATH`; `boost_l2` itself uses no BLAS."), "",
          blas_lines(runs), "",
          "Linear designs: 50 standard normal columns, y from 10 of them plus unit noise. Splines: `spline_pair(df = 4, knots = 16)` on five uniform covariates. Wide: 5 active of the p columns.", "",
          tab, "",
          sprintf("The cross-product kernel (bench/cross.cpp, g++ -O2): n = 10^6, K = 50 columns on each side, 2 n K^2 flops per call, best of 9 calls alternating with the peak's; the peak is an independent loop of 12 vector multiplies and 12 vector adds per round from registers, on the same path. Paths this CPU has: %s.",
                  paste(kernel$path, collapse = ", ")), "", ktab)
  if (!quick) writeLines(md, "bench/boost-results.md")
}

if (sys.nframe() == 0L) boost_main()

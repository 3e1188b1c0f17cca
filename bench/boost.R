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
    ns <- asNamespace("vrelkoDevel")
    res$lin_big <- best(function() boost_l2(d$y, d$x, mstop = 1e4))
    # The fit's cross products alone (its entry point for them, on the same
    # columns: x, ones and the residual) and the BLAS's crossprod of the same.
    res$kernel_big <- best(function() .Call(ns$.boost_cross, d$x, list(), d$y - mean(d$y), NULL, TRUE))
    res$blas_cross_big <- best(function() crossprod(cbind(d$x, 1, d$y)))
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
    res$hat_kernel_big <- best(function() .Call(asNamespace("vrelkoDevel")$.boost_cross, x, list(), x[, 1], NULL, TRUE))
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
    if (requireNamespace("glmnet", quietly = TRUE))
      res$glmnet_wide <- best(function() glmnet::glmnet(x, y), 1)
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
                       col.names = c("path", "K", "gflops", "peak"))
  kernel <- kernel[kernel$path != "check", ]
  kernel$percent <- 100 * kernel$gflops / kernel$peak
  limits <- machine_limits()

  runs <- run_per_blas("bench/boost.R", function(b) if (quick) "--quick")

  row <- function(what, f, target)
    sprintf("| %s | %s | %s |", what, paste(vapply(runs, function(r) fmt(f(r)), ""), collapse = " | "), target)
  big <- if (quick) "10^5" else "10^6"
  tab <- c(
    sprintf("| row | %s | target |", paste(sprintf("%s BLAS", names(runs)), collapse = " | ")),
    paste0("|---|", strrep("---:|", length(runs)), "---|"),
    row(sprintf("linear, n = %s, p = 50, mstop = 10^4, path + df + AIC (`boost_l2`), s", big), function(r) r$lin_big, ""),
    row("same data: the fit's cross products alone (x, ones and the residual: its kernel), s", function(r) r$kernel_big, ""),
    row("same: `boost_l2` / its kernel", function(r) r$lin_big / r$kernel_big, "<= 1.25"),
    row("same columns: the BLAS's `crossprod(cbind(x, 1, y))` / the library's kernel", function(r) r$blas_cross_big / r$kernel_big, ">= 1.5 (OpenBLAS)"),
    row("same data: glmnet's lasso path (`type.gaussian = \"covariance\"`), s", function(r) r$glmnet_big, ""),
    row("same data: glmnet / `boost_l2`", function(r) r$glmnet_big / r$lin_big, ">= 8"),
    row("linear, n = 10^5, p = 50, mstop = 1000: `boost_l2`, s", function(r) r$lin_1e5, ""),
    row("same: textbook R loop, s", function(r) r$textbook_1e5, ""),
    row("same: textbook R loop / `boost_l2` (same path: yes/no)", function(r)
      paste0(fmt(r$textbook_1e5 / r$lin_1e5, 4), "x (", if (isTRUE(r$same_path_1e5)) "yes" else "no", ")"), ">= 300"),
    row(sprintf("`hat_linear(exact = FALSE, hat = FALSE, factors = FALSE)`, n = %s, 50 columns, 1000 steps, s", big),
        function(r) r$hat_df_big, ""),
    row("same x: boost_l2's kernel on it, s", function(r) r$hat_kernel_big, ""),
    row("same: `hat_linear` / that kernel", function(r) r$hat_df_big / r$hat_kernel_big, "<= 1.3"),
    row("same with the right factor (`factors = TRUE`), s", function(r) r$hat_factors_big, ""),
    row(sprintf("5 P-splines of rank 20 (pairs), n = %s, mstop = 10^4, s", big), function(r) r$splines_big, ""),
    row(sprintf("p = %s, n = 500, mstop = 1000 (the lazy mode), s (distinct columns selected)", if (quick) "2 x 10^4" else "10^5"),
        function(r) paste0(fmt(r$wide), " (", r$wide_selected, ")"), ""),
    row("same: glmnet's lasso path (its default, `type.gaussian = \"naive\"` for p > 500), s", function(r) r$glmnet_wide, ""),
    row("same: glmnet / `boost_l2`", function(r) r$glmnet_wide / r$wide, ">= 3"))
  peak_of <- function(path) limits[[paste0("peak_", path)]]
  ratio_512 <- function(k) {
    g <- setNames(kernel$gflops[kernel$K == k], kernel$path[kernel$K == k])
    if (all(c("avx2", "avx512") %in% names(g))) fmt(g[["avx512"]] / g[["avx2"]]) else "-"
  }
  ktab <- c("| path | K | kernel GFLOPS (the triangle's flops) | mul+add peak, same run | % of peak | peak in bench/limits.cpp | AVX-512 / AVX2 | target |",
            "|---|---:|---:|---:|---:|---:|---:|---|",
            sprintf("| %s | %d | %s | %s | %s | %s | %s | >= 70 %%; AVX-512 >= 1.6x AVX2 |", kernel$path, kernel$K,
                    vapply(kernel$gflops, fmt, ""), vapply(kernel$peak, fmt, ""), vapply(kernel$percent, fmt, ""),
                    vapply(kernel$path, function(pth) fmt(peak_of(pth)), ""),
                    vapply(kernel$K, ratio_512, "")))
  cat("\n", tab, "", ktab, sep = "\n")
  md <- c("# L2 boosting at scale", "",
          run_line("bench/boost.R", "Times in seconds, best of 3 calls (1 for glmnet and the right factor); a ratio divides two times of the same process. Each BLAS ran in its own process (OPENBLAS_NUM_THREADS=1), pinned by `R_LD_LIBRARY_PATH`; `boost_l2` itself uses no BLAS."), "",
          limits_line(limits), "",
          blas_lines(runs), "",
          "Linear designs: 50 standard normal columns, y from 10 of them plus unit noise. Splines: `spline_pair(df = 4, knots = 16)` on five uniform covariates. Wide: 5 active of the p columns.", "",
          tab, "",
          sprintf("The cross-product kernel (bench/cross.cpp, g++ -O2): n = 10^6, the symmetric form of K = 52 and K = 100 columns, counting the flops the triangle needs (K (K + 1) per row), best of 9 calls alternating with the peak's loop on the same path (independent vector multiplies and adds from registers). Paths this CPU has and ran: %s.",
                  paste(unique(kernel$path), collapse = ", ")), "", ktab)
  if (!quick) writeLines(md, "bench/boost-results.md")
}

if (sys.nframe() == 0L) boost_main()

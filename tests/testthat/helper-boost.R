# The textbook component-wise L2 boosting loop over all rows, with weights,
# a fixed or estimated offset and smoother pairs: what boost_l2() must match.
textbook_l2 <- function(y, x = NULL, smoothers = list(), mstop = 100, nu = 0.1, w = NULL,
                        offset = NULL) {
  n <- length(y)
  if (is.null(w)) w <- rep(1, n)
  f <- if (is.null(offset)) rep(sum(w * y) / sum(w), n) else rep_len(offset, n)
  p <- if (is.null(x)) 0L else ncol(x)
  path <- integer(mstop); risk <- numeric(mstop)
  for (m in seq_len(mstop)) {
    r <- y - f
    fits <- list(); rss <- numeric(0)
    if (p) {
      xtx <- colSums(w * x^2)
      b <- drop(crossprod(x, w * r)) / xtx
      fl <- x * rep(b, each = n)
      rss <- colSums(w * (r - fl)^2)
      rss[xtx == 0] <- Inf
      fits <- lapply(seq_len(p), function(j) fl[, j])
    }
    for (s in smoothers) {
      fs <- drop(s[[1]] %*% crossprod(s[[2]], r))
      fits <- c(fits, list(fs)); rss <- c(rss, sum(w * (r - fs)^2))
    }
    path[m] <- k <- which.min(rss)
    f <- f + nu * fits[[k]]
    risk[m] <- sum(w * (y - f)^2)
  }
  list(path = path, risk = risk, fitted = f)
}

rel_err <- function(a, b) max(abs(a - b)) / max(abs(b))

# Data for chunked fits (test-chunks.R, test-methods.R): rows with six
# columns, weights, an offset and a spline pair.
chunk_data <- function(n = 900) {
  set.seed(5)
  X <- matrix(rnorm(n * 6), n, dimnames = list(NULL, paste0("v", 1:6)))
  z <- runif(n)
  w <- rexp(n)
  list(X = X, y = 20 + drop(X %*% c(1, -2, 0, 0, 0.5, 0)) + sin(6 * z) + rnorm(n), w = w,
       sp = unclass(spline_pair(z, df = 5, knots = 10, weights = w))[1:2], off = rnorm(n))
}

# Row chunks of the data: rows split by `at` (chunk sizes may differ).
chunks_of <- function(d, at, weights = TRUE, offset = FALSE) {
  lapply(split(seq_along(d$y), at), function(i) {
    c(list(y = d$y[i], x = d$X[i, , drop = FALSE],
           smoothers = list(z = list(d$sp[[1]][i, , drop = FALSE], d$sp[[2]][i, , drop = FALSE]))),
      if (weights) list(weights = d$w[i]), if (offset) list(offset = d$off[i]))
  })
}

# A learner's penalty solve as a matrix: a factor's diagonal solve is held
# as its values.
as_solve_matrix <- function(M) if (is.matrix(M)) M else diag(M, length(M))

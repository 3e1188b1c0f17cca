# Call an entry point of the library by name.
vc <- function(name, ...) .Call(name, ..., PACKAGE = "vrelkoDevel")

# Straightforward R transcriptions of the library's loops, in the same order
# of operations, to compare with bit for bit.
ref_glv <- function(X, V, sel) {
  n <- nrow(X)
  B <- matrix(0, n, n)
  tr <- numeric(length(sel))
  if (n == 0) return(list(B, tr))
  for (m in seq_along(sel)) {
    k <- sel[m]
    v <- V[(k - 1) * n + seq_len(n)]
    x <- X[, k]
    u <- numeric(n)
    for (j in seq_len(n)) {
      acc <- 0
      for (c in seq_len(n)) {
        acc <- if (c == j) ((1 - B[j, j]) * v[j]) + acc else acc - v[c] * B[c, j]
      }
      u[j] <- acc
    }
    B <- outer(x, u) + B
    t <- 0
    for (d in seq_len(n)) t <- t + B[d, d]
    tr[m] <- t
  }
  list(B, tr)
}

ref_gav <- function(n, smoothers, sel) {
  B <- matrix(0, n, n)
  tr <- numeric(length(sel))
  for (i in seq_along(sel)) {
    S <- matrix(smoothers[[sel[i]]], n, n)
    B <- (S - S %*% B) + B
    t <- 0
    for (d in seq_len(n)) t <- t + B[d, d]
    tr[i] <- t
  }
  list(B, tr)
}

in_risk_set <- function(tj, tk) !isTRUE(tj > tk)

ref_risk <- function(time, values) {
  n <- length(time)
  out <- numeric(n)
  for (i in seq_len(n)) {
    s <- 0
    for (j in seq_len(n)) if (in_risk_set(time[i], time[j])) s <- s + values[j]
    out[i] <- s
  }
  out
}

ref_cox <- function(time, event, linpred, weights) {
  n <- length(time)
  e <- exp(linpred[seq_len(n)])
  S <- numeric(n)
  for (j in seq_len(n)) for (k in seq_len(n))
    if (in_risk_set(time[j], time[k])) S[j] <- (weights[k] * e[k]) + S[j]
  out <- numeric(n)
  for (k in seq_len(n)) {
    A <- 0
    for (l in seq_len(n)) {
      if (bitwAnd(event[l], 1L) == 1L && in_risk_set(time[l], time[k])) {
        D <- if (isTRUE(S[l] == 0)) 1 else S[l]
        A <- A + (weights[l] * e[k]) / D
      }
    }
    out[k] <- event[k] - A
  }
  out
}

ref_ysum <- function(y, g) {
  out <- numeric(max(0L, g, na.rm = TRUE))
  for (i in seq_along(y)) if (!is.na(g[i])) out[g[i]] <- out[g[i]] + y[i]
  out
}

# The quadratic loop order: every source column k added into every target
# column j >= k.
ref_mcumsum <- function(x) {
  n <- nrow(x)
  p <- ncol(x)
  out <- matrix(0, n, p)
  for (k in seq_len(p)) for (j in k:p) if (j >= k) out[, j] <- out[, j] + x[, k]
  out
}

# Digits that identify a double exactly.
bits <- function(x) sprintf("%.17g", x)

# The shared library as built and loaded.
library_path <- function() getLoadedDLLs()[["vrelkoDevel"]][["path"]]

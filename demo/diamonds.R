## AIC-stopped boosting on ggplot2's diamonds data: 53940 rows, more than
## the exact hat path can hold (46340).  Log price is boosted twice, with
## linear base-learners (one per standardised covariate) and with penalised
## spline base-learners (mgcv's cubic regression splines, 4 degrees of freedom each); the
## degrees of freedom along each path come from hat_linear() and
## hat_smoother() with exact = FALSE, and the corrected AIC picks the step.
## Plots go to the current graphics device.
if (!requireNamespace("ggplot2", quietly = TRUE) || !requireNamespace("mgcv", quietly = TRUE))
  stop("this demo needs the packages ggplot2 (for its data) and mgcv (for the splines)")
dia <- as.data.frame(ggplot2::diamonds)
vars <- c("carat", "depth", "table", "x", "y", "z")
y <- log(dia$price)
y <- y - mean(y)
n <- length(y)
nu <- 0.1
steps <- 20000
aicc <- function(rss, df) log(rss / n) + (1 + df / n) / (1 - (df + 2) / n)

## Boosting in the span of the base-learners.  Learner j fits the residual
## r by L_j (M_j L_j' r), with L the stacked bases: with C = L'L and
## z = L'r, the best learner's fit and the new residual sum of squares need
## only z and C, and z follows the fit through C, so a step costs O(K^2)
## and no pass over the n rows.
boost <- function(L, width, M, steps, nu) {
  col <- split(seq_len(ncol(L)), rep(seq_along(width), width))
  C <- crossprod(L)
  z <- drop(crossprod(L, y))
  rss <- sum(y^2)
  coef <- numeric(ncol(L))
  path <- integer(steps)
  trace_rss <- numeric(steps)
  for (m in seq_len(steps)) {
    best <- NA; gain <- -Inf
    for (j in seq_along(col)) {
      b <- drop(M[[j]] %*% z[col[[j]]])
      g <- 2 * sum(b * z[col[[j]]]) - nu * drop(crossprod(b, C[col[[j]], col[[j]]] %*% b))
      if (g > gain) { gain <- g; best <- j; bb <- b }
    }
    k <- col[[best]]
    rss <- rss - nu * gain
    z <- z - nu * drop(C[, k, drop = FALSE] %*% bb)
    coef[k] <- coef[k] + nu * bb
    path[m] <- best
    trace_rss[m] <- rss
  }
  list(path = path, rss = trace_rss, coef = coef)
}

## Linear base-learners: least squares on one standardised covariate.
X <- scale(as.matrix(dia[vars]))
lin <- boost(X, rep(1L, length(vars)), lapply(colSums(X^2), function(s) matrix(1 / s)), steps, nu)
t_lin <- system.time(
  hl <- hat_linear(X, nu * X / rep(colSums(X^2), each = n), lin$path, exact = FALSE, hat = FALSE)
)[["elapsed"]]
aic_lin <- aicc(lin$rss, hl$df)
stop_lin <- which.min(aic_lin)

## Cubic regression spline base-learners of 20 columns each, with the penalty that gives
## 4 degrees of freedom: S_j = B_j M_j B_j', M_j = (B_j'B_j + lambda P_j)^-1.
basis <- lapply(vars, function(v) {
  sm <- mgcv::smoothCon(mgcv::s(x, k = 20, bs = "cr"), data.frame(x = dia[[v]]),
                        absorb.cons = FALSE)[[1L]]
  BtB <- crossprod(sm$X)
  edf <- function(l) sum(diag(solve(BtB + exp(l) * sm$S[[1L]], BtB)))
  l <- uniroot(function(l) edf(l) - 4, c(-5, 20))$root
  list(B = sm$X, M = solve(BtB + exp(l) * sm$S[[1L]]))
})
B <- do.call(cbind, lapply(basis, `[[`, "B"))
spl <- boost(B, rep(20L, length(vars)), lapply(basis, `[[`, "M"), steps, nu)
pairs <- setNames(lapply(basis, function(b) list(nu * b$B, b$B %*% b$M)), vars)
t_spl <- system.time(
  hs <- hat_smoother(pairs, spl$path, exact = FALSE, hat = FALSE)
)[["elapsed"]]
aic_spl <- aicc(spl$rss, hs$df)
stop_spl <- which.min(aic_spl)

## The factored hat matrix at the chosen step reproduces the fitted values.
fit_at <- function(f, stop) {
  h <- f(stop)
  drop(h$left %*% crossprod(h$right, y))
}
check_lin <- fit_at(function(s) hat_linear(X, nu * X / rep(colSums(X^2), each = n),
                                           lin$path[seq_len(s)], exact = FALSE, hat = FALSE), stop_lin)
rss_lin <- sum((y - check_lin)^2)
check_spl <- fit_at(function(s) hat_smoother(pairs, spl$path[seq_len(s)], exact = FALSE, hat = FALSE),
                    stop_spl)
rss_spl <- sum((y - check_spl)^2)

cat(sprintf("diamonds: n = %d observations (the exact hat path holds at most 46340), log price, %d steps of length %.1f\n",
            n, steps, nu))
cat(sprintf("  linear base-learners (%d covariates): df along the path in %.2f s; corrected AIC stops at step %d, df %.2f, R^2 %.3f\n",
            length(vars), t_lin, stop_lin, hl$df[stop_lin], 1 - lin$rss[stop_lin] / sum(y^2)))
cat(sprintf("  spline base-learners (%d x 20 columns): df along the path in %.2f s; corrected AIC stops at step %d, df %.2f, R^2 %.3f\n",
            length(vars), t_spl, stop_spl, hs$df[stop_spl], 1 - spl$rss[stop_spl] / sum(y^2)))
cat(sprintf("  residual sum of squares at the stop, from the boosting loop and from the factored hat matrix: %.6f / %.6f (linear), %.6f / %.6f (splines)\n",
            lin$rss[stop_lin], rss_lin, spl$rss[stop_spl], rss_spl))
for (f in list(c("linear", stop_lin), c("spline", stop_spl)))
  if (as.integer(f[2]) == steps)
    cat(sprintf("  (%s: the corrected AIC still falls at the last step: with %d rows each step's gain outweighs its degrees of freedom)\n",
                f[1], n))
cat("  steps per spline base-learner up to the stop:\n")
print(table(factor(vars[spl$path[seq_len(stop_spl)]], levels = vars)))

op <- par(mfrow = c(2, 2), mar = c(4.2, 4.5, 2.5, 1))
for (f in list(list("linear", hl$df, aic_lin, stop_lin), list("spline", hs$df, aic_spl, stop_spl))) {
  plot(f[[2]], type = "l", lwd = 2, log = "x", xlab = "boosting step", ylab = "degrees of freedom",
       main = sprintf("diamonds, %s base-learners: df", f[[1]]))
  abline(v = f[[4]], lty = 2, col = "red")
  plot(f[[3]], type = "l", lwd = 2, log = "x", xlab = "boosting step", ylab = "corrected AIC",
       main = sprintf("corrected AIC: stop at step %d", f[[4]]))
  abline(v = f[[4]], lty = 2, col = "red")
  points(f[[4]], f[[3]][f[[4]]], pch = 19, col = "red")
}
par(op)

## AIC-stopped boosting on ggplot2's diamonds data: 53940 rows, more than
## the exact hat path can hold (46340).  Log price is boosted by boost_l2()
## twice, with linear base-learners (one per standardised covariate) and
## with P-spline base-learners (spline_pair(), 4 degrees of freedom each);
## boost_l2() gives the degrees of freedom along each path and the corrected
## AIC's stopping step.  Plots go to the current graphics device.
## vrelkoDevel from the library demo() found this demo in (its lib.loc).
library(vrelkoDevel, lib.loc = local({
  at <- Filter(function(e) exists("pkgpath", e, inherits = FALSE), sys.frames())
  if (length(at)) dirname(get("pkgpath", at[[1L]]))
}))
if (!requireNamespace("ggplot2", quietly = TRUE))
  stop("this demo needs the package ggplot2 (for its data)")
dia <- as.data.frame(ggplot2::diamonds)
vars <- c("carat", "depth", "table", "x", "y", "z")
y <- log(dia$price)
n <- length(y)
nu <- 0.1
steps <- 20000

## Linear base-learners: least squares on one standardised covariate.
X <- scale(as.matrix(dia[vars]))
t_lin <- system.time(lin <- boost_l2(y, X, mstop = steps, nu = nu))[["elapsed"]]

## P-spline base-learners of 24 columns each (20 interior knots, cubic),
## with the penalty that gives 4 degrees of freedom.
pairs <- setNames(lapply(vars, function(v) spline_pair(dia[[v]], df = 4)), vars)
t_spl <- system.time(spl <- boost_l2(y, smoothers = pairs, mstop = steps, nu = nu))[["elapsed"]]

## The factored hat path of the spline fit reproduces its degrees of freedom.
hs <- hat_smoother(c(list(list(matrix(1, n, 1), matrix(1 / n, n, 1))),
                     lapply(pairs, function(p) list(nu * p$left, p$right))),
                   c(1L, spl$path[seq_len(spl$stop)] + 1L), exact = FALSE, hat = FALSE, factors = FALSE)
tss <- sum((y - mean(y))^2)
cat(sprintf("diamonds: n = %d observations (the exact hat path holds at most 46340), log price, %d steps of length %.1f\n",
            n, steps, nu))
for (f in list(list("linear", lin, t_lin, length(vars)), list("spline", spl, t_spl, 24L * length(vars)))) {
  b <- f[[2]]
  cat(sprintf("  %s base-learners (%d columns): path, df and AIC in %.2f s; corrected AIC stops at step %d, df %.2f, R^2 %.3f\n",
              f[[1]], f[[4]], f[[3]], b$stop, b$df[b$stop], 1 - b$risk[b$stop + 1L] / tss))
  if (b$stop == steps)
    cat(sprintf("  (%s: the corrected AIC still falls at the last step: with %d rows each step's gain outweighs its degrees of freedom)\n",
                f[[1]], n))
}
cat(sprintf("  spline df at the stop, from boost_l2() and from hat_smoother(exact = FALSE): %.6f / %.6f\n",
            spl$df[spl$stop], hs$df[length(hs$df)]))
cat("  steps per spline base-learner up to the stop:\n")
print(table(factor(names(spl$path)[seq_len(spl$stop)], levels = vars)))

op <- par(mfrow = c(2, 2), mar = c(4.2, 4.5, 2.5, 1))
for (f in list(list("linear", lin), list("spline", spl))) {
  b <- f[[2]]
  plot(b$df, type = "l", lwd = 2, log = "x", xlab = "boosting step", ylab = "degrees of freedom",
       main = sprintf("diamonds, %s base-learners: df", f[[1]]))
  abline(v = b$stop, lty = 2, col = "red")
  # Zoomed to the steps past the first tenth of the way to the stop, where
  # the AIC still changes but no longer dwarfs the rest.
  shown <- seq_along(b$aic) >= max(1L, b$stop %/% 10L)
  plot(b$aic, type = "l", lwd = 2, log = "x", xlab = "boosting step", ylab = "corrected AIC",
       ylim = range(b$aic[shown], finite = TRUE),
       main = sprintf("corrected AIC: stop at step %d%s", b$stop,
                      if (b$stop == steps) " (the step cap)" else ""))
  abline(v = b$stop, lty = 2, col = "red")
  points(b$stop, b$aic[b$stop], pch = 19, col = "red")
}
par(op)

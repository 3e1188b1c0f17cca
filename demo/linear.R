## Component-wise L2 boosting with linear base-learners on the swiss data,
## fitted in the library by boost_l2(): the path, the degrees of freedom
## along it (the trace of the hat matrix, the estimated offset counted) and
## the corrected AIC of Hurvich, Simonoff and Tsai, which picks the stopping
## step.  The exact hat matrix at that step maps y to the fitted values.
## vrelkoDevel from the library demo() found this demo in (its lib.loc).
library(vrelkoDevel, lib.loc = local({
  at <- Filter(function(e) exists("pkgpath", e, inherits = FALSE), sys.frames())
  if (length(at)) dirname(get("pkgpath", at[[1L]]))
}))
source(system.file("demo-plots.R", package = "vrelkoDevel"))
data(swiss)
X <- scale(as.matrix(swiss[, -1]))
y <- swiss$Fertility
n <- nrow(X); p <- ncol(X)
nu <- 0.1; steps <- 400

fit <- boost_l2(y, X, mstop = steps, nu = nu)
mstop <- fit$stop

## The exact n x n hat path of the same steps (centred y, so no offset):
## B y equals the boosting fit less its offset.
B <- hat_linear(X, nu * X / rep(colSums(X^2), each = n), fit$path[seq_len(mstop)])$hat
cat(sprintf("linear: n = %d, %d covariates, step length %.1f, %d steps\n", n, p, nu, steps))
cat(sprintf("  corrected AIC picks step %d: df = %.3f (offset included), AICc = %.4f\n",
            mstop, fit$df[mstop], fit$aic[mstop]))
cat(sprintf("  max |B (y - mean y) - (fitted - offset)| at that step: %.2e\n",
            max(abs(B %*% (y - mean(y)) - (fitted(fit, mstop = mstop) - fit$offset)))))
cat("  coefficients at that step:\n")
print(round(coef(fit, mstop = mstop), 3))

plot_df_aic(fit$df, fit$aic, mstop)
beta <- t(vapply(seq_len(steps), function(m) coef(fit, mstop = m), numeric(p)))
op <- par(mar = c(4.5, 4.5, 3, 1))
matplot(beta, type = "l", lty = 1, lwd = 2, col = seq_len(p), xlab = "boosting step",
        ylab = "coefficient (standardized covariates)", main = "Coefficient paths, swiss data")
abline(v = mstop, lty = 2, col = "red")
legend("topleft", legend = c(colnames(X), "chosen step"), col = c(seq_len(p), "red"),
       lty = c(rep(1, p), 2), lwd = c(rep(2, p), 1), bty = "n", cex = 0.9)
par(op)

## Component-wise L2 boosting with linear base-learners on the swiss data.
## The degrees of freedom along the path are the traces of the hat matrix
## from R_trace_glvrelko; the corrected AIC of Hurvich, Simonoff and Tsai
## picks the stopping step.
source(system.file("demo-plots.R", package = "vrelkoDevel"))
data(swiss)
X <- scale(as.matrix(swiss[, -1]))
y <- swiss$Fertility - mean(swiss$Fertility)
n <- nrow(X); p <- ncol(X)
nu <- 0.1; steps <- 400

## Each step fits every covariate to the residuals by least squares and
## takes nu times the best fit.
xtx <- colSums(X^2)
f <- numeric(n)
selected <- integer(steps)
rss <- numeric(steps)
beta <- matrix(0, steps, p, dimnames = list(NULL, colnames(X)))
b <- numeric(p)
for (m in seq_len(steps)) {
  r <- y - f
  coef <- drop(crossprod(X, r)) / xtx
  k <- which.min(colSums((r - X * rep(coef, each = n))^2))
  f <- f + nu * coef[k] * X[, k]
  b[k] <- b[k] + nu * coef[k]
  selected[m] <- k
  beta[m, ] <- b
  rss[m] <- sum((y - f)^2)
}

## Projection vectors: the step length times x_k / (x_k' x_k).
projections <- nu * X / rep(xtx, each = n)
path <- hat_linear(X, projections, selected)
df <- path$df
aic <- corrected_aic(rss, df, n)
mstop <- which.min(aic)

## The hat matrix at the chosen step maps y to the fitted values there.
B <- hat_linear(X, projections, selected[seq_len(mstop)])$hat
fitted_mstop <- drop(X %*% beta[mstop, ])
cat(sprintf("linear: n = %d, %d covariates, step length %.1f, %d steps\n", n, p, nu, steps))
cat(sprintf("  corrected AIC picks step %d: df = %.3f, AICc = %.4f\n", mstop, df[mstop], aic[mstop]))
cat(sprintf("  max |B y - fitted| at that step: %.2e\n", max(abs(B %*% y - fitted_mstop))))
cat("  coefficients at that step:\n")
print(round(beta[mstop, ], 3))

plot_df_aic(df, aic, mstop)
op <- par(mar = c(4.5, 4.5, 3, 1))
matplot(beta, type = "l", lty = 1, lwd = 2, col = seq_len(p), xlab = "boosting step",
        ylab = "coefficient (standardized covariates)", main = "Coefficient paths, swiss data")
abline(v = mstop, lty = 2, col = "red")
legend("topleft", legend = c(colnames(X), "chosen step"), col = c(seq_len(p), "red"),
       lty = c(rep(1, p), 2), lwd = c(rep(2, p), 1), bty = "n", cex = 0.9)
par(op)

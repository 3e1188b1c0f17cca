## Boosting with penalized regression-spline smoothers on the airquality
## data.  Each covariate has one smoother matrix (B-splines with a second-
## order difference penalty set to about 4 degrees of freedom); the degrees
## of freedom along the path come from R_trace_gavrelko.
## vrelkoDevel from the library demo() found this demo in (its lib.loc).
library(vrelkoDevel, lib.loc = local({
  at <- Filter(function(e) exists("pkgpath", e, inherits = FALSE), sys.frames())
  if (length(at)) dirname(get("pkgpath", at[[1L]]))
}))
source(system.file("demo-plots.R", package = "vrelkoDevel"))
aq <- na.omit(airquality[, c("Ozone", "Solar.R", "Wind", "Temp")])
y <- aq$Ozone - mean(aq$Ozone)
covariates <- c("Solar.R", "Wind", "Temp")
n <- length(y)
nu <- 0.1; steps <- 300

smoother <- function(x, target_df = 4) {
  Bx <- splines::bs(x, df = 12, intercept = TRUE)
  D <- diff(diag(ncol(Bx)), differences = 2)
  BtB <- crossprod(Bx); P <- crossprod(D)
  hat <- function(lambda) Bx %*% solve(BtB + lambda * P, t(Bx))
  lambda <- exp(uniroot(function(l) sum(diag(hat(exp(l)))) - target_df, c(-10, 15))$root)
  hat(lambda)
}
S <- lapply(aq[covariates], smoother)
smoothers <- lapply(S, function(s) nu * s)

f <- numeric(n)
parts <- matrix(0, n, length(covariates), dimnames = list(NULL, covariates))
selected <- integer(steps)
rss <- numeric(steps)
for (m in seq_len(steps)) {
  r <- y - f
  fits <- sapply(S, function(s) drop(s %*% r))
  k <- which.min(colSums((r - fits)^2))
  f <- f + nu * fits[, k]
  parts[, k] <- parts[, k] + nu * fits[, k]
  selected[m] <- k
  rss[m] <- sum((y - f)^2)
}

path <- hat_smoother(smoothers, selected)
df <- path$df
aic <- corrected_aic(rss, df, n)
mstop <- which.min(aic)
B <- hat_smoother(smoothers, selected[seq_len(mstop)])$hat
parts_mstop <- matrix(0, n, length(covariates))
for (m in seq_len(mstop)) {
  k <- selected[m]
  parts_mstop[, k] <- parts_mstop[, k] + drop(smoothers[[k]] %*% (y - rowSums(parts_mstop)))
}
cat(sprintf("smoother: n = %d, %d smoothers of about 4 df, step length %.1f, %d steps\n",
            n, length(covariates), nu, steps))
cat(sprintf("  corrected AIC picks step %d: df = %.3f, AICc = %.4f\n", mstop, df[mstop], aic[mstop]))
cat(sprintf("  max |B y - fitted| at that step: %.2e\n", max(abs(B %*% y - rowSums(parts_mstop)))))
cat("  steps per covariate up to that step: ",
    paste(sprintf("%s %d", covariates, tabulate(selected[seq_len(mstop)], length(covariates))),
          collapse = ", "), "\n", sep = "")

plot_df_aic(df, aic, mstop)
op <- par(mfrow = c(1, 3), mar = c(4.5, 4.5, 3, 1))
for (k in seq_along(covariates)) {
  o <- order(aq[[covariates[k]]])
  plot(aq[[covariates[k]]][o], parts_mstop[o, k], type = "l", lwd = 2, xlab = covariates[k],
       ylab = "partial effect on ozone (ppb)", main = sprintf("%s, at step %d", covariates[k], mstop))
  rug(aq[[covariates[k]]])
}
par(op)

## Plot shared by the demos: degrees of freedom and corrected AIC against the
## boosting step, with the chosen step marked, on the current device.
plot_df_aic <- function(df, aic, mstop) {
  op <- par(mfrow = c(1, 2), mar = c(4.5, 4.5, 3, 1))
  on.exit(par(op))
  plot(df, type = "l", lwd = 2, xlab = "boosting step", ylab = "degrees of freedom (trace of B)",
       main = "Degrees of freedom along the path")
  abline(v = mstop, lty = 2, col = "red")
  plot(aic, type = "l", lwd = 2, xlab = "boosting step", ylab = "corrected AIC",
       main = "Corrected AIC")
  abline(v = mstop, lty = 2, col = "red")
  points(mstop, aic[mstop], pch = 19, col = "red")
  legend("topright", legend = sprintf("chosen step %d", mstop), lty = 2, col = "red", bty = "n")
}

## The corrected AIC of Hurvich, Simonoff and Tsai from the residual sums of
## squares and the degrees of freedom along the path.
corrected_aic <- function(rss, df, n) log(rss / n) + (1 + df / n) / (1 - (df + 2) / n)

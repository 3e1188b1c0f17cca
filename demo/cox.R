## Cox boosting on the lung cancer data of the survival package: each step
## fits every standardized covariate by least squares to the negative
## gradient of the partial likelihood from cox_ngradient() and moves the
## best one by the step length.
## vrelkoDevel from the library demo() found this demo in (its lib.loc).
library(vrelkoDevel, lib.loc = local({
  at <- Filter(function(e) exists("pkgpath", e, inherits = FALSE), sys.frames())
  if (length(at)) dirname(get("pkgpath", at[[1L]]))
}))
lung <- na.omit(survival::lung[, c("time", "status", "age", "sex", "ph.ecog", "ph.karno",
                                  "pat.karno", "meal.cal", "wt.loss")])
time <- lung$time
event <- lung$status == 2
X <- scale(as.matrix(lung[, -(1:2)]))
n <- nrow(X); p <- ncol(X)
nu <- 0.1; steps <- 300

## Log partial likelihood (Breslow) from the risk-set sums of exp(eta).
loglik <- function(eta)
  sum(event * (eta - log(risk_sums(time, exp(eta)))))

xtx <- colSums(X^2)
eta <- numeric(n)
b <- numeric(p)
beta <- matrix(0, steps, p, dimnames = list(NULL, colnames(X)))
ll <- numeric(steps)
selected <- integer(steps)
for (m in seq_len(steps)) {
  u <- cox_ngradient(time, event, eta)
  coef <- drop(crossprod(X, u)) / xtx
  k <- which.min(colSums((u - X * rep(coef, each = n))^2))
  eta <- eta + nu * coef[k] * X[, k]
  b[k] <- b[k] + nu * coef[k]
  beta[m, ] <- b
  selected[m] <- k
  ll[m] <- loglik(eta)
}

full <- survival::coxph(survival::Surv(time, event) ~ X, ties = "breslow")
cat(sprintf("cox: n = %d (%d deaths), %d covariates, step length %.1f, %d steps\n",
            n, sum(event), p, nu, steps))
cat(sprintf("  log partial likelihood: %.3f at eta = 0, %.3f after 10 steps, %.3f after %d\n",
            loglik(numeric(n)), ll[10], ll[steps], steps))
cat(sprintf("  unpenalized maximum (coxph, Breslow): %.3f\n", full$loglik[2]))
first <- unique(selected)
cat("  covariates in the order first selected: ", paste(colnames(X)[first], collapse = ", "), "\n", sep = "")
shown <- c(10, 50, 100, steps)
cat("  coefficients along the path:\n")
table <- rbind(beta[shown, ], unname(coef(full)))
rownames(table) <- c(paste("step", shown), "coxph")
print(round(table, 3))

op <- par(mar = c(4.5, 4.5, 3, 1))
ylim <- range(beta, coef(full)) + c(0, 0.25)
matplot(beta, type = "l", lty = 1, lwd = 2, col = seq_len(p), ylim = ylim, xlab = "boosting step",
        ylab = "coefficient (standardized covariates)", main = "Cox boosting: coefficient paths, lung data")
points(rep(steps, p), coef(full), col = seq_len(p), pch = 4, lwd = 2)
legend("top", legend = c(colnames(X), "coxph maximum"), col = c(seq_len(p), "black"),
       lty = c(rep(1, p), NA), pch = c(rep(NA, p), 4), lwd = 2, bty = "n", cex = 0.85, ncol = 4)

# The y range holds the coxph maximum too, so its reference line is drawn
# inside the axes.
plot(ll, type = "l", lwd = 2, xlab = "boosting step", ylab = "log partial likelihood",
     ylim = range(ll, full$loglik[2]), main = "Partial likelihood along the path")
abline(h = full$loglik[2], lty = 2, col = "red")
legend("bottomright", legend = c("boosting", "coxph maximum"), lty = c(1, 2), col = c("black", "red"),
       lwd = c(2, 1), bty = "n")
par(op)

## The same path fitted in the library, and what it predicts: survival
## curves of three patients (the lowest, the median and the highest risk
## at the fit's stop) from Breslow's baseline hazard, and the concordance.
fit <- boost_cox(survival::Surv(time, event), X, mstop = steps, nu = nu)
risk <- predict(fit, X, type = "risk")
who <- order(risk)[c(1, ceiling(n / 2), n)]
curves <- survival_curves(fit, X[who, ])
cat(sprintf("  Harrell's concordance at step %d: %.3f (coxph's maximum: %.3f)\n", steps,
            concordance_index(fit)$concordance, survival::concordance(full)$concordance))
plot(curves, col = c("darkgreen", "black", "red"), lwd = 2, xlab = "days",
     main = "Predicted survival of three patients (boost_cox)")
legend("topright", legend = sprintf("%s risk (%.2f times the median)", c("lowest", "median", "highest"),
                                    risk[who] / median(risk)),
       col = c("darkgreen", "black", "red"), lwd = 2, bty = "n")

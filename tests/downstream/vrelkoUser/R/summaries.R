# Calls every R function of vrelkoDevel on a small fixed data set.
boosting_summaries <- function(nu = 0.1) {
  x <- cbind(a = c(1, 2, 3, 4), b = c(1, -1, 1, -1))
  v <- nu * x / rep(colSums(x^2), each = nrow(x))
  smoother <- nu * x %*% solve(crossprod(x), t(x))
  time <- c(2, 3, 1, 2)
  event <- c(TRUE, TRUE, TRUE, FALSE)
  eta <- c(log(2), -log(2), 0, 0)
  list(
    df_linear = hat_linear(x, v, c("a", "b", "a"))$df,
    df_smoother = hat_smoother(list(smoother), c(1, 1))$df,
    gradient = cox_ngradient(time, event, eta, weights = c(1, 1, 1, 2)),
    gradient_sorted = cox_ngradient(time, event, eta, weights = c(1, 1, 1, 2), exact = FALSE),
    risk = risk_sums(time, c(2, 0.5, 1, 2)),
    groups = group_sums(c(1.5, 2, 4, 8), factor(c("b", "a", "b", "c"))),
    cumulative = row_cumsums(x),
    trace = diag_sum(crossprod(x))
  )
}

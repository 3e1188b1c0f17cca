# vrelkoDevel's C interface, called from this package's compiled code.
risk_sums_compiled <- function(time, values) .Call(c_risk_sums, as.double(time), as.double(values))

largest_code_compiled <- function(g) .Call(c_largest_code, as.integer(g))

cox_gradient_compiled <- function(time, event, eta, weights = rep(1, length(time)))
  .Call(c_cox_gradient, as.double(time), as.integer(event), as.double(eta), as.double(weights))

group_sums_compiled <- function(y, g, m = max(0L, g, na.rm = TRUE))
  .Call(c_group_sums, as.double(y), as.integer(g), as.integer(m))

hat_factored_compiled <- function(left, right, width, path)
  .Call(c_hat_factored, left + 0, right + 0, as.integer(width), as.integer(path))

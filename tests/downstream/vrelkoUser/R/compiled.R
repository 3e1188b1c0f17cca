# vrelkoDevel's C interface, called from this package's compiled code.  reps
# = 0 calls the allocating form; reps = k > 0 the form with the caller's
# scratch, k times on one buffer.
risk_sums_compiled <- function(time, values, reps = 0L)
  .Call(c_risk_sums, as.double(time), as.double(values), as.integer(reps))

largest_code_compiled <- function(g) .Call(c_largest_code, as.integer(g))

cox_gradient_compiled <- function(time, event, eta, weights = rep(1, length(time)), reps = 0L)
  .Call(c_cox_gradient, as.double(time), as.integer(event), as.double(eta), as.double(weights),
        as.integer(reps))

group_sums_compiled <- function(y, g, m = max(0L, g, na.rm = TRUE))
  .Call(c_group_sums, as.double(y), as.integer(g), as.integer(m))

hat_factored_compiled <- function(left, right, width, path, reps = 0L)
  .Call(c_hat_factored, left + 0, right + 0, as.integer(width), as.integer(path), as.integer(reps))

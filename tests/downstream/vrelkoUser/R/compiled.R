# vrelkoDevel's C interface, called from this package's compiled code.
risk_sums_compiled <- function(time, values) .Call(c_risk_sums, as.double(time), as.double(values))

largest_code_compiled <- function(g) .Call(c_largest_code, as.integer(g))

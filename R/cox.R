# The Cox functions: the negative gradient of the partial likelihood and
# risk-set sums, by the library's exact method or (exact = FALSE, or a
# structure from cox_risk_sets()) on risk sets built once, in O(n).

# A right-censored Surv object as list(time, status); anything else as is.
surv_parts <- function(time) {
  if (!inherits(time, "Surv")) return(NULL)
  if (!identical(attr(time, "type"), "right"))
    abort("'time' is a Surv object of type '%s': give right-censored Surv(time, event) here, or build cox_risk_sets() from Surv(start, stop, event) data and pass that",
          attr(time, "type"))
  d <- surv_data(time, "time")
  list(time = d$stop, status = d$status)
}

# Event indicators (0/1 or FALSE/TRUE, NA allowed: the missing-value rule
# handles it) as a vector of n values.
as_event_values <- function(event, n) {
  if (is.data.frame(event) && length(event) == 1L) event <- event[[1L]]
  if (is.matrix(event) && ncol(event) == 1L) event <- event[, 1L]
  if (length(event) != n) abort("'event' must have the length of 'time'")
  ok <- is.logical(event) || (is.numeric(event) && !is.factor(event) &&
                                !any(event != 0 & event != 1, na.rm = TRUE))
  if (!ok)
    abort("'event' must hold only 0/1 or FALSE/TRUE; a status coded 1/2 (2 = event) goes in as 'status == 2'")
  event
}

# Weights of length 1 or n, finite and >= 0 (zero allowed), as n doubles.
as_weights <- function(weights, n) {
  weights <- as_doubles(weights, "weights")
  if (length(weights) == 1L) weights <- rep_len(weights, n)
  if (length(weights) != n) abort("'weights' must have length 1 or the length of 'time'")
  weights
}

# The result at every observation: NA at the rows left out.
with_excluded <- function(values, drop, n) {
  out <- rep(NA_real_, n)
  out[-drop] <- values
  out
}

cox_ngradient <- function(time, event, eta, weights = 1, exact = TRUE, na.action = na.fail) {
  if (inherits(time, "vrelko_risk_sets")) {
    # cox_ngradient(sets, eta): strata, ties and weights are the structure's.
    if (missing(eta) && !missing(event)) eta <- event
    else if (!missing(event)) abort("'event' must be left out when 'time' is a risk-set structure")
    if (!missing(weights)) abort("'weights' must be left out when 'time' is a risk-set structure: they are the structure's")
    eta <- sets_eta(time, eta)
    # The library tells where an eta or a residual is not finite; then the
    # checks name them.
    g <- .Call(.sets_gradient, time, eta)
    if (!is.null(attr(g, "nonfinite"))) {
      attr(g, "nonfinite") <- NULL
      check_finite_values(eta, "eta")
      g <- in_range(g)
    }
    if (!is.null(names(eta))) names(g) <- names(eta)
    return(g)
  }
  # Arguments that need no conversion pass each check without a call: these
  # functions run thousands of times on small inputs in fitting loops.
  if (inherits(time, "Surv")) {
    surv <- surv_parts(time)
    # cox_ngradient(Surv(time, status), eta): the event comes from the Surv.
    if (missing(eta) && !missing(event)) eta <- event
    else if (!missing(event)) abort("'event' must be left out when 'time' is a Surv object")
    event <- surv$status
    time <- surv$time
  }
  if (!is.double(time) || !is.null(dim(time))) time <- as_doubles(time, "time")
  n <- length(time)
  if (!is.logical(event) || length(event) != n) event <- as_event_values(event, n)
  if (!is.double(eta) || !is.null(dim(eta))) eta <- as_doubles(eta, "eta")
  obs <- if (is.null(names(eta))) names(time) else names(eta)
  if (length(eta) != n) abort("'eta' must have the length of 'time'")
  if (is.double(weights) && length(weights) == 1L) weights <- rep_len(weights, n)
  if (!is.double(weights) || length(weights) != n) weights <- as_weights(weights, n)
  if (!isTRUE(exact) && !isFALSE(exact)) check_exact(exact)
  drop <- if (!anyNA(time) && !anyNA(event) && !anyNA(eta) && !anyNA(weights) &&
              (missing(na.action) || is_na_action(na.action))) NULL else
    missing_rows(list(time = time, event = event, eta = eta, weights = weights), na.action)
  if (!is.null(drop)) {
    time <- time[-drop]; event <- event[-drop]; eta <- eta[-drop]; weights <- weights[-drop]
  }
  if (length(weights) && (min(weights) < 0 || max(weights) == Inf))
    abort("'weights' must be finite and >= 0 (found %s)",
          format(if (min(weights) < 0) min(weights) else Inf))
  event <- as.integer(event)
  eta <- shifted_eta(eta, weights)
  # Where an exponential falls below exp(-700) even so (eta spans more than
  # 700), the risk sets of the rows far below the largest would sum to 0 or
  # lose their precision.  The risk sets built once hold such data in sums
  # scaled by their own largest exponent, so both methods take them there.
  low <- if (length(eta)) min(eta) else 0
  wide <- is.finite(low) && low < -700 && is.finite(max(eta))
  # NaN times (kept by na.action = na.pass) have the exact method's rule
  # (in every risk set), which the structure does not hold; weights whose
  # products or sums overflow keep the exact method's value classes;
  # subnormal weights lose their precision in the structure's products and
  # quotients, so they keep the exact method's values too.
  if (wide) exact <- FALSE
  else if (!exact && (anyNA(time) || !finite_terms(weights, eta) || subnormal_weights(weights))) exact <- TRUE
  g <- if (!exact) {
    # The arguments are checked above: the same risk sets as the exact method.
    sets <- build_sets(list(stop = time, status = event), weights, list(), "breslow", FALSE)
    g <- .Call(.sets_gradient, sets, eta)
    attr(g, "nonfinite") <- NULL
    if (wide) in_range(g) else g
  } else {
    # The entry point leaves the exponentials in its third argument: give it
    # a copy of its own (eta + 0 is eta bit for bit but for -0, whose
    # exponential is the same).
    .Call(.ngradient_cox, time, event, eta + 0, weights)
  }
  if (!is.null(drop)) g <- with_excluded(g, drop, n)
  names(g) <- obs
  g
}

risk_sums <- function(time, values, exact = TRUE, na.action = na.fail) {
  if (inherits(time, "vrelko_risk_sets")) {
    values <- sets_values(time, values)
    r <- .Call(.sets_risk, time, values)
    if (!is.null(names(values))) names(r) <- names(values)
    return(r)
  }
  if (inherits(time, "Surv")) time <- surv_parts(time)$time
  if (!is.double(time) || !is.null(dim(time))) time <- as_doubles(time, "time")
  if (!is.double(values) || !is.null(dim(values))) values <- as_doubles(values, "values")
  obs <- if (is.null(names(time))) names(values) else names(time)
  n <- length(time)
  if (length(values) != n) abort("'values' must have the length of 'time'")
  if (!isTRUE(exact) && !isFALSE(exact)) check_exact(exact)
  drop <- if (!anyNA(time) && !anyNA(values) && (missing(na.action) || is_na_action(na.action))) NULL else
    missing_rows(list(time = time, values = values), na.action)
  if (!is.null(drop)) {
    time <- time[-drop]; values <- values[-drop]
  }
  # Sums whose terms could overflow in some order (sum(abs(values)) not
  # finite) are left to the exact method, whose order fixes their value
  # class; the sorted form adds in another order.
  if (!exact && (anyNA(time) || !is.finite(sum(abs(values))))) exact <- TRUE
  r <- if (!exact) {
    .Call(.sets_risk, build_sets(list(stop = time, status = integer(length(time))), NULL, list(),
                                 "breslow", FALSE), values)
  } else .Call(.risk, time, values)
  if (!is.null(drop)) r <- with_excluded(r, drop, n)
  names(r) <- obs
  r
}

# The gradient from risk sets built once, where every input is finite: a
# value that is not finite is one beyond the double range, refused.
in_range <- function(g) {
  if (.Call(.finite_columns, g, 1L) > 0L) {
    at <- which(!is.finite(g))
    abort_classed("vrelko_range_error", list(rows = at),
                  "the gradient at row%s %s lies beyond the double range: there eta is more than 709 above every eta of positive weight in a risk set it belongs to (rows of weight 0 count in no risk-set sum), or the weights' products overflow; narrow 'eta' or leave such rows out",
                  if (length(at) > 1L) "s" else "", positions_text(at))
  }
  g
}

# eta minus its largest value where the sum of weights * exp(eta) overflows
# or is 0, or where an exponential would fall below exp(-700) (subnormal,
# or 0) while the shift keeps them all above it (the gradient is the same in
# exact arithmetic); eta itself, bit for bit, everywhere else.
shifted_eta <- function(eta, weights) {
  if (!length(eta)) return(eta)
  top <- max(eta)
  low <- min(eta)
  if (is.na(top) || is.na(low) || (top < 700 && low >= -700) || !is.finite(top)) return(eta)
  if (low < -700 && top - low <= 700) return(eta - top)
  s <- sum(weights * exp(eta))
  if (is.finite(s) && s != 0) eta else eta - top
}

# Whether a weight lies strictly between 0 and the smallest normal double
# (one pass when every weight is at least that).
subnormal_weights <- function(weights)
  length(weights) && min(weights) < .Machine$double.xmin && any(weights > 0 & weights < .Machine$double.xmin)

# Whether every product weights * exp(eta) and their sum are finite: the
# sum of n terms is at most n times the largest product, so the terms are
# formed only where that bound overflows.
finite_terms <- function(weights, eta) {
  if (!length(eta)) return(TRUE)
  top <- max(weights) * exp(max(eta))
  is.finite(top) && (is.finite(top * length(eta)) || is.finite(sum(weights * exp(eta))))
}

# The Cox functions: the negative gradient of the partial likelihood and
# risk-set sums, by the library's exact method or (exact = FALSE) by one sort
# and cumulative sums.

# A right-censored Surv object as list(time, status); anything else as is.
surv_parts <- function(time) {
  if (!inherits(time, "Surv")) return(NULL)
  if (!identical(attr(time, "type"), "right"))
    abort("'time' must be a right-censored Surv object (Surv(time, status))")
  m <- unclass(time)
  list(time = m[, "time"], status = m[, "status"])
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
  if (!exact) {
    # Where the exact method's products w_l e_k or its risk-set sums
    # overflow (a linear predictor near exp's limit, weights near the double
    # range), the sorted form's w_l / S_l would give other value classes
    # (finite for Inf, 1 for NaN): the exact method runs instead.
    e <- exp(eta)
    if (length(e) && !(is.finite(max(weights) * max(e)) && is.finite(sum(weights * e)))) exact <- TRUE
  }
  g <- if (!exact) cox_ngradient_sorted(time, event, eta, weights, e) else
    # The entry point leaves the exponentials in its third argument: give it
    # a copy of its own (eta + 0 is eta bit for bit but for -0, whose
    # exponential is the same).
    .Call(.ngradient_cox, time, event, eta + 0, weights)
  if (!is.null(drop)) g <- with_excluded(g, drop, n)
  names(g) <- obs
  g
}

risk_sums <- function(time, values, exact = TRUE, na.action = na.fail) {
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
  if (!exact && !is.finite(sum(abs(values)))) exact <- TRUE
  r <- if (!exact) risk_sums_sorted(time, values) else .Call(.risk, time, values)
  if (!is.null(drop)) r <- with_excluded(r, drop, n)
  names(r) <- obs
  r
}

# The O(n log n) forms behind `exact = FALSE`: one sort by time and
# cumulative sums, in vectorised R.  Same risk sets as the entry points (an
# observation with a NaN time is in every risk set, and its own risk set holds
# everyone; ties belong), but the sums are formed in another order, so the
# results agree with the exact ones up to rounding, not bit for bit.

# The observations with a time, sorted by it (at: their positions), and for
# each sorted place the first and the last place of its run of equal times.
time_runs <- function(time) {
  at <- which(!is.na(time))
  at <- at[order(time[at])]
  s <- time[at]
  m <- length(s)
  place <- seq_len(m)
  if (m == 0L) return(list(at = at, first = place, last = place))
  change <- s[-1L] != s[-m]
  first <- cummax(place * c(TRUE, change))
  ends <- c(change, TRUE)
  last <- rep(m, m)
  last[ends] <- place[ends]
  last <- rev(cummin(rev(last)))
  list(at = at, first = first, last = last)
}

# Sum of values over each risk set, from the runs of the sorted times.
risk_from_runs <- function(runs, values) {
  out <- rep(sum(values), length(values))  # a NaN time: everyone
  if (length(runs$at)) {
    in_all <- sum(values[-runs$at])
    suffix <- rev(cumsum(rev(values[runs$at])))  # from the largest time down
    out[runs$at] <- suffix[runs$first] + in_all
  }
  out
}

risk_sums_sorted <- function(time, values) risk_from_runs(time_runs(time), values)

# Negative gradient of the Cox partial likelihood (Breslow ties), with the
# exact method's rules: events are code 1, a zero risk-set sum divides as 1.
cox_ngradient_sorted <- function(time, event, eta, weights, e = exp(eta)) {
  runs <- time_runs(time)
  S <- risk_from_runs(runs, weights * e)
  S[!is.na(S) & S == 0] <- 1
  # Hazard increments w / S of the events, summed from the smallest time up;
  # an event with a NaN time reaches everyone, and every event reaches an
  # observation with a NaN time.
  ev <- event == 1L
  inc <- numeric(length(e))
  inc[ev] <- weights[ev] / S[ev]
  hazard <- rep(sum(inc[ev]), length(e))
  if (length(runs$at)) {
    cum <- cumsum(inc[runs$at])
    hazard[runs$at] <- cum[runs$last] + sum(inc[-runs$at][ev[-runs$at]])
  }
  event - e * hazard
}

# The O(n log n) forms behind `exact = FALSE`: one sort by time and
# cumulative sums, in vectorised R.  Same risk sets as the entry points (an
# observation with a NaN time is in every risk set, and its own risk set holds
# everyone; ties belong), but the sums are formed in another order, so the
# results agree with the exact ones up to rounding, not bit for bit.

# Sum of values over the risk set of each observation.
risk_sums_sorted <- function(time, values) {
  n <- length(time)
  if (n == 0L) return(numeric(0))
  nan <- is.na(time)
  in_all <- sum(values[nan])
  out <- rep(sum(values), n)  # the NaN-time observations: everyone
  if (any(!nan)) {
    tf <- time[!nan]
    o <- order(tf)
    sorted <- tf[o]
    # Sums from the largest time down: suffix[i] holds values of sorted
    # positions i .. m.
    suffix <- rev(cumsum(rev(values[!nan][o])))
    # Observations with a time equal or later start after those strictly
    # earlier.
    first <- findInterval(tf, sorted, left.open = TRUE) + 1L
    out[!nan] <- suffix[first] + in_all
  }
  out
}

# Negative gradient of the Cox partial likelihood (Breslow ties), with the
# exact method's rules: events are code 1, a zero risk-set sum divides as 1.
cox_ngradient_sorted <- function(time, event, eta, weights) {
  n <- length(time)
  if (n == 0L) return(numeric(0))
  e <- exp(eta)
  S <- risk_sums_sorted(time, weights * e)
  S[!is.na(S) & S == 0] <- 1
  ev <- event == 1L
  # Hazard increments w_l / S_l of the events, summed from the smallest time
  # up; an event with a NaN time reaches every observation, and every event
  # reaches an observation with a NaN time.
  inc <- weights[ev] / S[ev]
  tev <- time[ev]
  nan_ev <- is.na(tev)
  hazard <- rep(sum(inc), n)
  fin <- !is.na(time)
  if (any(fin)) {
    o <- order(tev[!nan_ev])
    cum <- c(0, cumsum(inc[!nan_ev][o]))
    upto <- findInterval(time[fin], tev[!nan_ev][o])
    hazard[fin] <- cum[upto + 1L] + sum(inc[nan_ev])
  }
  event - e * hazard
}

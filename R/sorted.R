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
cox_ngradient_sorted <- function(time, event, eta, weights) {
  e <- exp(eta)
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

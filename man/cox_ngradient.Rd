\name{cox_ngradient}
\alias{cox_ngradient}
\title{Negative Gradient of the Cox Partial Likelihood}
\description{
  For every observation, the derivative of the log partial likelihood of a
  Cox model (Breslow ties) with respect to that observation's linear
  predictor: the martingale residuals at \code{eta}.
}
\usage{
cox_ngradient(time, event, eta, weights = 1, exact = TRUE, na.action = na.fail)
}
\arguments{
  \item{time}{numeric vector of observed times (integer or double), in any
    order, ties allowed; or a right-censored \code{survival::Surv} object,
    whose status is then the event (leave \code{event} out:
    \code{cox_ngradient(Surv(time, status), eta)}); or risk sets from
    \code{\link{cox_risk_sets}} (strata, Efron's ties, (start, stop] data),
    as \code{cox_ngradient(sets, eta)}, with the structure's weights and
    ties (leave \code{event}, \code{weights} and \code{exact} out).}
  \item{event}{event indicator of the same length: 0/1 or
    \code{FALSE}/\code{TRUE}.  A status coded 1/2 with 2 for an event (as
    in \code{survival::lung}) goes in as \code{status == 2}.}
  \item{eta}{numeric linear predictor, of the same length (an n x 1 matrix
    such as \code{X \%*\% beta} or a one-column data frame is taken too); it
    is not modified.  Its names (else those of \code{time}) name the
    result.}
  \item{weights}{case weights, finite and >= 0 (zero allowed): length 1
    (recycled) or the length of \code{time}.}
  \item{exact}{\code{TRUE} for the library's exact method, \code{FALSE} for
    risk sets built in the library (O(n) after one sort); see Details.}
  \item{na.action}{\code{na.fail} (the default): an NA or NaN in
    \code{time}, \code{event}, \code{eta} or \code{weights} is an error that
    says how many there are and where.  \code{na.exclude}: those rows are
    left out of every risk set and get NA in the result, as \pkg{survival}'s
    \code{na.exclude} does.}
}
\details{
  Observation k is in the risk set of j when its time is equal or later.
  Result k is \code{event[k] - sum(weights[l] * exp(eta[k]) / S[l])} over
  the events l with \code{time[l] <= time[k]}, with S[l] the sum of
  \code{weights * exp(eta)} over the risk set of l (1 in place of a zero
  sum).  With weights other than 1, \code{weights * result} is the
  gradient of the weighted log partial likelihood.

  \code{exact = TRUE} (the default) visits every pair of observations in a
  fixed order, so results repeat bit for bit on every run and processor; the
  work grows with n^2.  \code{exact = FALSE} builds the risk sets of
  \code{\link{cox_risk_sets}} (Breslow, no strata, \code{timefix = FALSE}, so
  the same risk sets) and forms the sums in their order: the results agree
  with the exact ones to about 1e-12 relative to their largest magnitude,
  and are the same bit for bit on every processor (the library's own
  exponential).  The exact method runs instead where the products
  \code{weights * exp(eta)} or their sum overflow (weights near the double
  range) and where a weight is subnormal (below about 2.2e-308, where
  products lose their precision), so that the value classes stay the same.  Inside a fitting
  loop, build \code{cox_risk_sets()} once and pass it: the sort is then not
  repeated.  The benchmarks of the package's source repository (\code{make
  bench}, bench/cox-results.md there; not part of the installed package)
  time both.

  A finite \code{eta} never gives NaN or Inf through overflow, nor a wrong
  value through underflow.  Where the sum of \code{weights * exp(eta)}
  overflows or is 0, or an exponential would fall below \code{exp(-700)}
  while \code{eta} spans at most 700, \code{eta} minus its largest value is
  used (the same gradient in exact arithmetic); every other \code{eta} is
  used as it is, bit for bit.  Where \code{eta} spans more than that (no
  one shift keeps every exponential in the double range), both methods run
  on the risk sets built once, whose sums are then scaled by their own
  largest exponent (see \code{\link{cox_risk_sets}}): every gradient is
  right within 1e-10 however wide \code{eta} is.  A gradient that lies
  beyond the double range (a row of weight 0 whose \code{eta} is more than
  about 709 above every \code{eta} of positive weight in its risk sets) is
  an error of class \code{"vrelko_range_error"}.
}
\value{A double vector: the negative gradient for every observation (NA
  at the rows that \code{na.exclude} left out), named as \code{eta} or
  \code{time} is.  Errors are conditions of class \code{"vrelko_error"}.}
\seealso{\code{\link{risk_sums}}}
\examples{
time <- c(2, 3, 1, 2)
event <- c(TRUE, TRUE, TRUE, FALSE)
eta <- c(log(2), -log(2), 0, 0)
cox_ngradient(time, event, eta, weights = c(1, 1, 1, 2))  # 19/99 -20/99 9/11 -40/99
cox_ngradient(time, event, eta, weights = c(1, 1, 1, 2), exact = FALSE)
cox_ngradient(time, event, eta + 1000)   # shifted: the same gradient
cox_ngradient(time, event, c(800, 0, 0, 0))  # eta spans 800: scaled sums

## a missing time: an error by default, or an NA in its place
time[2] <- NA
try(cox_ngradient(time, event, eta))
cox_ngradient(time, event, eta, na.action = na.exclude)
}

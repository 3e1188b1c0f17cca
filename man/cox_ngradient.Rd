\name{cox_ngradient}
\alias{cox_ngradient}
\title{Negative Gradient of the Cox Partial Likelihood}
\description{
  For every observation, the derivative of the log partial likelihood of a
  Cox model (Breslow ties) with respect to that observation's linear
  predictor: the martingale residuals at \code{eta}.
}
\usage{
cox_ngradient(time, event, eta, weights = 1, exact = TRUE)
}
\arguments{
  \item{time}{numeric vector of observed times (integer or double), in any
    order; ties and NA times are allowed (an NA time is in every risk set).}
  \item{event}{event indicator of the same length: 0/1 or
    \code{FALSE}/\code{TRUE}, no NA.  A status coded 1/2 with 2 for an
    event (as in \code{survival::lung}) goes in as \code{status == 2}.}
  \item{eta}{numeric linear predictor, of the same length; it is not
    modified.}
  \item{weights}{case weights: length 1 (recycled) or the length of
    \code{time}.}
  \item{exact}{\code{TRUE} for the library's exact method, \code{FALSE} for
    the O(n log n) method; see Details.}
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
  work grows with n^2.  \code{exact = FALSE} sorts once and uses cumulative
  sums, O(n log n), in vectorised R: the results agree with the exact ones
  to about 1e-12 relative to their largest magnitude, but not bit for bit.
  Measured on the benchmark machine (\code{make bench}, bench/results.md):
  the sorted method overtakes the exact one at about n = 800 to 1100 (the
  point moves with the data and the machine); at n = 10^6 it takes 0.2 to
  0.8 seconds, about six to ten times faster than \pkg{survival}'s
  \code{coxph} with martingale residuals.

  The exponentials are those of the platform's \code{exp}: below about
  \code{eta = -708} they are subnormal and lose precision, below about -745
  they are 0, above about 709 they overflow.
}
\value{A double vector: the negative gradient for every observation.}
\seealso{\code{\link{risk_sums}}}
\examples{
time <- c(2, 3, 1, 2)
event <- c(TRUE, TRUE, TRUE, FALSE)
eta <- c(log(2), -log(2), 0, 0)
cox_ngradient(time, event, eta, weights = c(1, 1, 1, 2))  # 19/99 -20/99 9/11 -40/99
cox_ngradient(time, event, eta, weights = c(1, 1, 1, 2), exact = FALSE)
}

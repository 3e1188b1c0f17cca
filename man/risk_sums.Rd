\name{risk_sums}
\alias{risk_sums}
\title{Sums over Risk Sets}
\description{
  For every observation, the sum of a value over its risk set: all
  observations whose time is equal to or later than its own.
}
\usage{
risk_sums(time, values, exact = TRUE, na.action = na.fail)
}
\arguments{
  \item{time}{numeric vector of times, in any order (or a right-censored
    \code{Surv} object, whose times are used).}
  \item{values}{numeric vector of the same length.}
  \item{exact}{\code{TRUE} for the exact method (every pair in a fixed
    order, bit-for-bit repeatable, O(n^2)); \code{FALSE} for one sort and
    cumulative sums (O(n log n), equal up to rounding; sums whose terms
    could overflow in another order go to the exact method).}
  \item{na.action}{\code{na.fail} (the default): an NA or NaN in
    \code{time} or \code{values} is an error saying how many and where;
    \code{na.exclude}: those rows are left out and get NA.  (The entry point
    \code{R_risk} itself puts an NA time in every risk set.)}
}
\details{
  With \code{values = weights * exp(eta)} these are the denominators of the
  Cox partial likelihood.  The exact method forms one sum per distinct
  time: with times in whole days (a few thousand distinct values) it was
  about as fast as the sorted method up to n = 5 x 10^4 to 10^5 in the last
  \code{make bench} runs, while with continuous times the sorted method was
  faster from about n = 1100 to 1300 (bench/results.md).
}
\value{A double vector of the same length as \code{time}.}
\seealso{\code{\link{cox_ngradient}}}
\examples{
risk_sums(c(2, 3, 1, 2), c(2, 0.5, 1, 2))   # 4.5 0.5 5.5 4.5
risk_sums(c(1, NA, 2), c(1, 10, 100), na.action = na.exclude)   # 101 NA 100
risk_sums(c(2, 3, 1, 2), c(2, 0.5, 1, 2), exact = FALSE)
}

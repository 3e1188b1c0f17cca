\name{risk_sums}
\alias{risk_sums}
\title{Sums over Risk Sets}
\description{
  For every observation, the sum of a value over its risk set: all
  observations whose time is equal to or later than its own.
}
\usage{
risk_sums(time, values, exact = TRUE)
}
\arguments{
  \item{time}{numeric vector of times, in any order; an NA time is in every
    risk set, and its own risk set holds every observation.}
  \item{values}{numeric vector of the same length.}
  \item{exact}{\code{TRUE} for the exact method (every pair in a fixed
    order, bit-for-bit repeatable, O(n^2)); \code{FALSE} for one sort and
    cumulative sums (O(n log n), equal up to rounding).}
}
\details{
  With \code{values = weights * exp(eta)} these are the denominators of the
  Cox partial likelihood.  The exact method forms one sum per distinct
  time: with times in whole days (a few thousand distinct values) it stays
  faster than the sorted method up to at least n = 10^5 on the benchmark
  machine, while with continuous times the sorted method is faster from
  about n = 2200 to 2600 (\code{make bench}, bench/results.md).
}
\value{A double vector of the same length as \code{time}.}
\seealso{\code{\link{cox_ngradient}}}
\examples{
risk_sums(c(2, 3, 1, 2), c(2, 0.5, 1, 2))   # 4.5 0.5 5.5 4.5
risk_sums(c(1, NA, 2), c(1, 10, 100))       # 111 111 110
risk_sums(c(2, 3, 1, 2), c(2, 0.5, 1, 2), exact = FALSE)
}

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
    \code{Surv} object, whose times are used); or risk sets from
    \code{\link{cox_risk_sets}}, whose strata and entry times then hold.}
  \item{values}{numeric vector of the same length.}
  \item{exact}{\code{TRUE} for the exact method (every pair in a fixed
    order, bit-for-bit repeatable, O(n^2)); \code{FALSE} for risk sets built
    in the library (one sort, then O(n); equal up to rounding and the same
    bits on every processor; sums whose terms could overflow in another
    order go to the exact method).}
  \item{na.action}{\code{na.fail} (the default): an NA or NaN in
    \code{time} or \code{values} is an error saying how many and where;
    \code{na.exclude}: those rows are left out and get NA.  (The entry point
    \code{R_risk} itself puts an NA time in every risk set.)}
}
\details{
  With \code{values = weights * exp(eta)} these are the denominators of the
  Cox partial likelihood.  The exact method forms one sum per distinct
  time; the benchmarks of the package's source repository (\code{make
  bench}, bench/cox-results.md there) time it against the risk sets built
  once.
}
\value{A double vector of the same length as \code{time}.}
\seealso{\code{\link{cox_ngradient}}}
\examples{
risk_sums(c(2, 3, 1, 2), c(2, 0.5, 1, 2))   # 4.5 0.5 5.5 4.5
risk_sums(c(1, NA, 2), c(1, 10, 100), na.action = na.exclude)   # 101 NA 100
risk_sums(c(2, 3, 1, 2), c(2, 0.5, 1, 2), exact = FALSE)
}

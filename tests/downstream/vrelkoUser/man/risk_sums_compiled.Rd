\name{risk_sums_compiled}
\alias{risk_sums_compiled}
\alias{largest_code_compiled}
\title{vrelkoDevel's C Interface from Compiled Code}
\description{
  Risk-set sums and the largest group code computed by this package's C
  code through the functions that \pkg{vrelkoDevel} offers with
  \code{R_GetCCallable} (header \file{vrelkoDevel.h}, \code{LinkingTo}).
}
\usage{
risk_sums_compiled(time, values)
largest_code_compiled(g)
}
\arguments{
  \item{time, values}{numeric vectors of the same length.}
  \item{g}{integer group codes; \code{NA} is left out.}
}
\value{
  \code{risk_sums_compiled}: the same as \code{vrelkoDevel::risk_sums(time,
  values)}.  \code{largest_code_compiled}: the largest code, at least 0.
}
\examples{
risk_sums_compiled(c(2, 3, 1, 2), c(2, 0.5, 1, 2))
largest_code_compiled(c(3L, NA, 7L))
}

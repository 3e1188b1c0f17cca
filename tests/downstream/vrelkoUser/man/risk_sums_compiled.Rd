\name{risk_sums_compiled}
\alias{risk_sums_compiled}
\alias{largest_code_compiled}
\alias{cox_gradient_compiled}
\alias{group_sums_compiled}
\alias{hat_factored_compiled}
\title{vrelkoDevel's C Interface from Compiled Code}
\description{
  Risk-set sums, the largest group code, the Cox gradient, grouped sums and
  the factored hat path computed by this package's C code through the
  functions that \pkg{vrelkoDevel} offers with
  \code{R_GetCCallable} (header \file{vrelkoDevel.h}, \code{LinkingTo}).
}
\usage{
risk_sums_compiled(time, values, reps = 0L)
largest_code_compiled(g)
cox_gradient_compiled(time, event, eta, weights = rep(1, length(time)), reps = 0L)
group_sums_compiled(y, g, m = max(0L, g, na.rm = TRUE))
hat_factored_compiled(left, right, width, path, reps = 0L)
}
\arguments{
  \item{time, values}{numeric vectors of the same length.}
  \item{g}{integer group codes; \code{NA} is left out.}
  \item{event, eta, weights}{event codes (0 or 1), the linear predictor and
    the weights, one per \code{time}.}
  \item{y, m}{values to sum by \code{g}, and the number of groups.}
  \item{left, right, width, path}{the factors (n x K matrices), the widths
    of the base-learners (summing to K) and the path (positions in
    \code{width}).}
  \item{reps}{0 to call the allocating form; a count k > 0 to call the
    form that takes the caller's scratch k times on one buffer.}
}
\value{
  \code{risk_sums_compiled}: the same as \code{vrelkoDevel::risk_sums(time,
  values)}.  \code{largest_code_compiled}: the largest code, at least 0.
  \code{cox_gradient_compiled}: as \code{vrelkoDevel::cox_ngradient()}.
  \code{group_sums_compiled}: the \code{m} sums.
  \code{hat_factored_compiled}: a list of the traces and the right factor,
  as \code{hat_smoother(exact = FALSE)} gives them.
}
\examples{
risk_sums_compiled(c(2, 3, 1, 2), c(2, 0.5, 1, 2))
largest_code_compiled(c(3L, NA, 7L))
cox_gradient_compiled(c(5, 2, 7), c(1L, 0L, 1L), c(0.3, -1, 2))
group_sums_compiled(c(1, 2, 3), c(2L, 1L, 2L))
}

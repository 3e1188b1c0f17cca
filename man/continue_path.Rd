\name{continue_path}
\alias{continue_path}
\title{More steps of a boosting fit}
\description{
  Runs a fit's path for more steps from what the fit holds, giving the fit
  of the longer path bit for bit: the squared-error path again from its
  base-learners' cross products (no pass over the rows), Cox boosting and
  the library's families from the linear predictor after the last step.
}
\usage{
continue_path(fit, steps)
}
\arguments{
  \item{fit}{a fit of \code{\link{boost_l2}} (also from row chunks),
    \code{\link{boost_cox}} or \code{\link{boost}}.}
  \item{steps}{how many steps to add, a whole number from 0.}
}
\details{
  A squared-error fit whose learners have more columns than rows (the
  library then forms cross products only for the columns it selects)
  holds no cross products, and a family from \code{\link{boost_family}}
  runs in R: refit those with \code{update(fit, mstop = )}.  A fit cut to
  its first steps with \code{fit[m]} carries a linear predictor formed from
  its coefficients, equal to the library's running one to rounding, so a
  path continued from it agrees with the longer fit to rounding.  A stop
  chosen by \code{\link{cv_boost}} is dropped (it belongs to the shorter
  path); squared-error fits take the corrected AIC's stop of the longer
  path, the others its last step.
}
\value{The fit of \code{fit$mstop + steps} steps.}
\seealso{\code{\link{boost_l2}}, \code{\link{boost}}}
\examples{
x <- scale(as.matrix(swiss[, -1]))
short <- boost_l2(swiss$Fertility, x, mstop = 100)
longer <- continue_path(short, 200)
identical(longer$risk, boost_l2(swiss$Fertility, x, mstop = 300)$risk)
}

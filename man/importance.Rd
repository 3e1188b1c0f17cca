\name{importance}
\alias{importance}
\alias{coef_paths}
\alias{print.vrelko_importance}
\alias{plot.vrelko_importance}
\title{Importance of the base-learners and coefficient paths of a boosting fit}
\description{
  \code{importance()} gives how much each base-learner's steps lowered the
  fit's risk; \code{coef_paths()} the linear base-learners' coefficients
  after every step.
}
\usage{
importance(fit, mstop = NULL)
coef_paths(fit)
\method{print}{vrelko_importance}(x, ...)
\method{plot}{vrelko_importance}(x, ...)
}
\arguments{
  \item{fit}{a boosting fit (\code{\link{boost_l2}}, \code{\link{boost}},
    \code{\link{boost_cox}}).}
  \item{mstop}{the steps counted: \code{NULL} for the fit's stop.}
  \item{x}{importances from \code{importance()}.}
  \item{...}{for \code{plot}, graphics arguments for
    \code{\link[graphics]{barplot}} (\code{col}, \code{main}, ...); for
    \code{print}, passed to \code{print()}.}
}
\details{
  The importance of a base-learner is the sum, over the steps that
  selected it, of the decrease of the risk at that step (the weighted
  residual sum of squares, the negative log partial likelihood, or the
  family's weighted loss); the importances add up to the decrease of the
  risk over the steps counted.  Learner terms of a formula fit are shown
  by their variable in the plot.
}
\value{
  \code{importance()}: the importances, named by the base-learners and
  sorted from the largest (class \code{"vrelko_importance"}).
  \code{coef_paths()}: a matrix of steps by linear base-learners.
}
\seealso{\code{\link{boost_l2}}, whose \code{plot(fit, what = )} draws
  these.}
\examples{
x <- scale(as.matrix(swiss[, -1]))
fit <- boost_l2(swiss$Fertility, x, mstop = 300)
importance(fit)
plot(importance(fit), col = "grey")
matplot(coef_paths(fit), type = "l", lty = 1)
}

\name{cv_boost}
\alias{cv_boost}
\title{Cross-validated stopping of a boosting fit in one call}
\description{
  Cross-validates a fit of \code{\link{boost_l2}}, \code{\link{boost_cox}} or
  \code{\link{boost}} with the fold fits of its own call
  (\code{\link{boost_l2_fold}}, \code{\link{boost_cox_fold}},
  \code{\link{boost_fold}}) and returns the fit with its stop at the
  chosen step.
}
\usage{
cv_boost(fit, folds = NULL, cluster = NULL, rule = c("min", "1se"),
         se = c("folds", "paired"), envir = parent.frame())
}
\arguments{
  \item{fit}{a fit from \code{boost_l2()}, \code{boost_cox()} or
    \code{boost()} (not from row chunks, and without a given offset, which
    the fold fits do not take).}
  \item{folds}{folds as \code{\link{cross_validate}} takes them;
    \code{NULL} for \code{cv_folds(n, 10)}.}
  \item{cluster}{as for \code{\link{cross_validate}}: \code{NULL} (serial),
    a cluster from \code{parallel::makeCluster()}, or a number of forked
    processes.}
  \item{rule}{\code{"min"}: the step of the least mean out-of-fold risk;
    \code{"1se"}: the fewest steps within one standard error of it.}
  \item{se}{the standard errors of the one-SE rule, as for
    \code{\link{cross_validate}}.}
  \item{envir}{where the fit's call is evaluated again to build the fold
    fits (as \code{update()} does): the caller's frame by default.}
}
\details{
  The fold fits take the fit's call with the same arguments: its data are
  those the call's arguments name, evaluated again in \code{envir}.  A
  fit of \code{\link{boost.formula}} on a data frame is fitted again on
  every fold's training rows of that data frame (those its model frame
  held, after \code{subset} and \code{na.action}): each learner is built
  there, the numeric columns centred by the training rows' means, the
  levels, the spline knots over the training rows' range and the penalty
  found for the same \code{df} on those rows, so that nothing of the
  held-out rows enters the fit; the held-out rows' learners come from the
  fold fit as \code{predict()} builds them (values beyond the training
  range without the warning).  The same \code{df} rather than the same
  lambda keeps every fold's smoother as flexible as the fit asked for.
  Without a data frame (variables from the formula's environment) the
  linear columns are taken as the formula centred them on all rows and
  the smooth, factor and multi-column learners are built again on each
  fold's training rows.  For
  Cox fits the fold risk is the cross-validated partial likelihood (see
  \code{\link{boost_cox_fold}}).  When the chosen step is the fit's last,
  the risk may still fall after it, and a warning of class
  \code{"vrelko_warning"} says so.
}
\value{
  The fit, with \code{stop} the chosen step (so \code{coef()},
  \code{fitted()}, \code{predict()} and \code{residuals()} use it),
  \code{stop_rule} saying how it was chosen, and \code{cv} the
  \code{\link{cross_validate}} result (\code{plot(fit$cv)} draws the
  curve).
}
\seealso{\code{\link{cross_validate}}, \code{\link{cv_folds}}}
\examples{
x <- scale(as.matrix(swiss[, -1]))
fit <- boost_l2(swiss$Fertility, x, mstop = 300)
set.seed(1)
cvfit <- cv_boost(fit, folds = cv_folds(nrow(x), 5))
cvfit
coef(cvfit)
plot(cvfit$cv)
}

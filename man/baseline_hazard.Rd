\name{baseline_hazard}
\alias{baseline_hazard}
\alias{survival_curves}
\alias{concordance_index}
\alias{print.vrelko_survival_curves}
\alias{plot.vrelko_survival_curves}
\title{Baseline hazard, survival curves and concordance of a Cox boosting fit}
\description{
  The cumulative baseline hazard of a \code{\link{boost_cox}} fit at a step,
  from the fit's own risk sets; survival curves of new rows from it; and
  Harrell's concordance of the fit's linear predictor on its training rows.
}
\usage{
baseline_hazard(fit, mstop = NULL)
survival_curves(fit, newx, mstop = NULL, offset = NULL, strata = NULL,
                newsmoothers = NULL)
concordance_index(fit, mstop = NULL, newx = NULL, newy = NULL)
\method{print}{vrelko_survival_curves}(x, ...)
\method{plot}{vrelko_survival_curves}(x, ...)
}
\arguments{
  \item{fit}{a fit from \code{\link{boost_cox}}.}
  \item{mstop}{the step: \code{NULL} for the fit's stop (its last step).}
  \item{newx}{the new rows' columns of \code{x}, as for \code{predict()}
    (matched by name where both have column names; \code{NULL} for a fit
    of learners alone); for \code{concordance_index}, with \code{newy}.}
  \item{newsmoothers}{for a fit with learners (\code{boost_cox(learners
    =)}), each learner's new values of its variables, as for
    \code{predict()}.}
  \item{offset}{\code{NULL} (the fit's offset where it is one number) or the
    new rows' offsets.}
  \item{strata}{for a stratified fit, the stratum of every new row (values
    of the fit's \code{strata}); \code{NULL} otherwise.}
  \item{newy}{for \code{concordance_index}: \code{NULL} for the training
    rows, or the new rows' \code{Surv(time, event)} (with \code{newx}):
    the concordance of the fit's predictor on held-out data.}
  \item{x}{survival curves from \code{survival_curves()}.}
  \item{...}{for \code{plot}, graphics arguments passed on to
    \code{\link[graphics]{matplot}} (\code{main}, \code{col}, \code{lty},
    \code{xlim}, ...); not used by \code{print}.}
}
\details{
  The hazard increment of a tie group of deaths at a time is the weighted
  number of deaths over the risk-set sum of \eqn{w \exp(\eta)} at that time
  (Breslow's estimator), or with Efron's ties the mean over the group's
  deaths of the same quotient with the deaths' own sum taken away by
  steps of \eqn{1/d} (as \code{survfit()} does for a fit with Efron's ties).
  The hazard is that of a linear predictor of 0, where the linear
  predictor includes the offset; with (start, stop] data the risk sets are
  those of the intervals.  A stratified fit has one hazard per stratum.
  Each stratum's exponentials are taken at the linear predictor minus its
  largest value, so they stay finite; a hazard whose size lies beyond the
  double range then comes out as \code{Inf} or 0.

  A survival curve is \eqn{\exp(-H_0(t) \exp(\mathrm{lp}))} at every
  distinct time of the fit's risk sets; in a stratified fit each row takes
  its stratum's hazard, held from one of that stratum's times to the next
  (1 before its first).

  The concordance counts the pairs of a stratum whose shorter time ends in
  an event, the other row's time later or censored at that time (rows dying
  at the same time are not compared), each pair weighted by the product of
  the two weights: concordant where the row dying first has the higher
  linear predictor, tied where the two are equal (counting one half).  It
  is computed in the library in \eqn{O(n \log n)}.  (start, stop] data are
  refused.
}
\value{
  \code{baseline_hazard}: a data frame with \code{time} and \code{hazard}
  (the cumulative hazard) at every distinct time of each stratum, and
  \code{strata} for a stratified fit: as \code{survival::basehaz(centered =
  FALSE)} gives for a \code{coxph} fit with the same coefficients.
  \code{survival_curves}: an object of class
  \code{"vrelko_survival_curves"}, a list of \code{time} and \code{surv} (a
  matrix of times by new rows).  \code{concordance_index}: a list of
  \code{concordance} and \code{counts} (the weighted concordant, discordant
  and tied pairs).
}
\seealso{\code{\link{boost_cox}}}
\examples{
library(survival)
lung2 <- na.omit(lung[, c("time", "status", "age", "sex", "ph.ecog")])
x <- scale(as.matrix(lung2[, 3:5]))
fit <- boost_cox(Surv(lung2$time, lung2$status == 2), x, mstop = 100)
head(baseline_hazard(fit))
concordance_index(fit)$concordance
curves <- survival_curves(fit, x[c(1, 20, 60), ])
curves
plot(curves, col = 1:3)
}

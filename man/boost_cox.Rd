\name{boost_cox}
\alias{boost_cox}
\title{Component-Wise Cox Boosting}
\description{
  Fits a Cox model by component-wise gradient boosting with linear
  base-learners, in the library: the risk sets are built once, then each
  step forms the negative gradient, one cross product with the columns of
  \code{x}, and moves the column whose least-squares fit to the gradient
  is best by \code{nu} times that fit.
}
\usage{
boost_cox(y, x = NULL, mstop = 100, nu = 0.1, weights = NULL, strata = NULL,
          ties = "breslow", offset = NULL, learners = NULL)
}
\arguments{
  \item{y}{a \code{survival::Surv} object, right-censored or
    \code{Surv(start, stop, event)}, as for \code{\link{cox_risk_sets}}.}
  \item{x}{a numeric matrix (or data frame of numeric columns) with one row
    per observation, finite: each column is a base-learner (no intercept;
    centre or scale the columns as the application needs).}
  \item{mstop}{the number of steps, from 0.}
  \item{nu}{the step length, a finite number above 0.}
  \item{weights, strata, ties}{as for \code{\link{cox_risk_sets}}
    (\code{timefix} is on, as in \pkg{survival}).}
  \item{offset}{\code{NULL} (0), a number or one value per observation: the
    linear predictor the path starts from.}
  \item{learners}{\code{NULL} or a (named) list of base-learners built from
    the data beside \code{x} (or instead of it): \code{\link{learn_spline}},
    \code{learn_varying}, \code{learn_surface}, \code{learn_factor} and
    \code{learn_random} terms as \code{\link{boost_l2}} takes them, their
    penalties solved on \code{weights}.  Each step fits the residuals u by
    every learner's penalised weighted least squares (from its nonzero basis
    values) and takes the largest decrease of the weighted RSS, as for the
    columns.  \code{predict()} then takes each learner's new values in
    \code{newsmoothers}.}
}
\details{
  Step m forms the martingale residuals u at the current linear predictor
  \code{eta}, \code{b[j] = sum(w * x[, j] * u) / sum(w * x[, j]^2)} for every
  column, takes the column with the largest \code{b[j]^2 * sum(w * x[, j]^2)}
  (the largest decrease of the weighted residual sum of squares; ties go to
  the first column) and adds \code{nu * b[j] * x[, j]} to \code{eta}.  This is
  the loop of the README in the package's source repository, written in R
  there, with no R code inside the step loop.
  With \code{learners}, the columns and the learners are fitted and
  selected by the same step loop of the library (the path of the linear
  columns alone may then differ from the one without learners in the last
  bits of \code{b[j]}).  Columns that are zero at every positive weight are
  never selected.
  Where no column can be selected, the error (class \code{"vrelko_error"})
  says why: a column whose weighted sum of squares overflows or underflows
  to 0, or every column zero at the positive weights.  The partial
  likelihood's sums hold for any finite \code{offset} and \code{eta} (see
  \code{\link{cox_risk_sets}}); a risk that is not finite ends the fit with
  an error of class \code{"vrelko_range_error"} naming the step.  Rows of
  weight 0 take no part in the steps.
}
\value{
  An object of class \code{"vrelko_boost"} with \code{path} (the selected
  columns, named), \code{inc} (each step's coefficient increment),
  \code{risk} (the negative log partial likelihood at the offset and after
  every step: \code{mstop + 1} values), \code{eta} (the linear predictor
  after the last step), \code{excluded} and the risk sets (\code{sets}).
  \code{coef(fit, mstop)}, \code{fitted(fit, mstop)} (the linear
  predictor), \code{predict(fit, newx, mstop, type = "lp")} (the linear
  predictor at new rows, without the offset unless given; \code{type =
  "risk"} its exponential), \code{print}, \code{summary} and \code{plot}
  work as for \code{\link{boost_l2}}; \code{\link{baseline_hazard}},
  \code{\link{survival_curves}} and \code{\link{concordance_index}} give
  the baseline hazard, survival curves of new rows and the concordance.
}
\seealso{\code{\link{boost_cox_fold}}, \code{\link{cox_risk_sets}},
  \code{\link{baseline_hazard}},
  \code{\link{boost_l2}}}
\examples{
library(survival)
lung2 <- na.omit(lung[, c("time", "status", "age", "sex", "ph.ecog", "wt.loss")])
x <- scale(as.matrix(lung2[, -(1:2)]))
fit <- boost_cox(Surv(lung2$time, lung2$status == 2), x, mstop = 300)
fit
coef(fit)
coef(fit, mstop = 50)
head(predict(fit, newx = x[1:3, ]))
}

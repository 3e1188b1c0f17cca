\name{boost_cox_fold}
\alias{boost_cox_fold}
\title{A Fold Fit of Cox Boosting for Cross-Validation}
\description{
  Returns a function \code{function(train, test)} for
  \code{\link{cross_validate}}: it fits \code{\link{boost_cox}} on the
  training rows and gives, after every step, the negative cross-validated
  partial likelihood of the held-out rows divided by their number, or the
  held-out rows' own negative log partial likelihood.
}
\usage{
boost_cox_fold(y, x = NULL, mstop = 100, nu = 0.1, weights = NULL, strata = NULL,
               ties = "breslow", risk = c("cvpl", "heldout"), learners = NULL)
}
\arguments{
  \item{y, x, mstop, nu, weights, strata, ties, learners}{as for
    \code{\link{boost_cox}}, on all rows; the learners are built again on
    each fold's training rows, their bases at the other rows from those
    knots.}
  \item{risk}{\code{"cvpl"}: the cross-validated partial likelihood (Verweij
    and van Houwelingen, 1993), the log partial likelihood of all rows at
    the training fit's coefficients minus that of the training rows, with
    the sign turned; \code{"heldout"}: the log partial likelihood of the
    held-out rows in risk sets of their own, with the sign turned.}
}
\details{
  The held-out rows' own partial likelihood compares each held-out death
  only with the few held-out rows at risk with it, so its size follows the
  size of those risk sets more than the fit, and the curve over the steps
  is flat and noisy: its one-SE step is often the first.  The
  cross-validated partial likelihood compares each held-out death with
  every row at risk in the full data, which gives a curve with a clear
  minimum; it is the default.  With bootstrap folds (rows drawn more than
  once) the training rows' likelihood is that of the distinct rows drawn.
  The fold-to-fold spread of either risk holds a level that each fold's
  deaths give every step alike; \code{cross_validate(se = "paired")}
  leaves it out of the one-SE rule (\code{demo(cv)} prints both one-SE
  steps on lung).


  The times and events of \code{y} are taken out of the \code{Surv} object
  once, so the fold function needs no \pkg{survival} method on a cluster
  worker; it calls the package's functions only.
}
\value{
  A function of the training and test row numbers returning \code{mstop}
  held-out risks.
}
\examples{
library(survival)
lung2 <- na.omit(lung[, c("time", "status", "age", "sex", "ph.ecog", "wt.loss")])
x <- scale(as.matrix(lung2[, -(1:2)]))
y <- Surv(lung2$time, lung2$status == 2)
folds <- rep_len(1:5, nrow(x))
cv <- cross_validate(folds, boost_cox_fold(y, x, mstop = 200))
cv$best
}

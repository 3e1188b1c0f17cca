\name{boost_cox_fold}
\alias{boost_cox_fold}
\title{A Fold Fit of Cox Boosting for Cross-Validation}
\description{
  Returns a function \code{function(train, test)} for
  \code{\link{cross_validate}}: it fits \code{\link{boost_cox}} on the
  training rows and gives, after every step, the negative log partial
  likelihood of the held-out rows (their own risk sets, within their
  strata) divided by their number.
}
\usage{
boost_cox_fold(y, x, mstop = 100, nu = 0.1, weights = NULL, strata = NULL,
               ties = "breslow")
}
\arguments{
  \item{y, x, mstop, nu, weights, strata, ties}{as for
    \code{\link{boost_cox}}, on all rows.}
}
\details{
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

\name{boost_fold}
\alias{boost_fold}
\title{A Fold Fit of Gradient Boosting with a Family for Cross-Validation}
\description{
  Returns a function \code{function(train, test)} for
  \code{\link{cross_validate}}: it fits \code{\link{boost}} on the training
  rows and gives the family's weighted loss per unit of held-out weight
  after every step.
}
\usage{
boost_fold(y, x = NULL, smoothers = NULL, family = "gaussian", mstop = 100,
           nu = 0.1, weights = NULL, tau = 0.5, delta = NULL, learners = NULL)
}
\arguments{
  \item{y, x, smoothers, family, mstop, nu, weights, tau, delta, learners}{as for
    \code{\link{boost}}, on all rows; the offset is the family's on each
    fold's training rows.}
}
\details{
  \code{"gaussian"} gives \code{\link{boost_l2_fold}}'s function and
  \code{"cox"} \code{\link{boost_cox_fold}}'s.  Smoother pairs are taken
  row by row as given; learners are built again on each fold's training
  rows (knots over their range, the penalty for the same df on their
  weights), and their bases at the test rows come from those knots (0, with
  a warning, beyond them).
}
\value{
  A function of the training and test row numbers returning \code{mstop}
  held-out risks.
}
\examples{
x <- scale(as.matrix(mtcars[, c("wt", "hp", "qsec")]), scale = FALSE)
cv <- cross_validate(rep_len(1:4, 32), boost_fold(mtcars$am, x, family = "binomial", mstop = 100))
cv$best
}

\name{boost_l2_fold}
\alias{boost_l2_fold}
\title{A Fold Fit of L2 Boosting for Cross-Validation}
\description{
  Returns a function \code{function(train, test)} for
  \code{\link{cross_validate}}: it fits \code{\link{boost_l2}} on the
  training rows and gives the held-out weighted mean squared error after
  every step.
}
\usage{
boost_l2_fold(y, x = NULL, smoothers = NULL, mstop = 100, nu = 0.1, weights = NULL,
              learners = NULL)
}
\arguments{
  \item{y, x, smoothers, mstop, nu, weights, learners}{as for
    \code{\link{boost_l2}}, on all rows; the offset is estimated on each
    fold's training rows.}
}
\details{
  Smoother pairs are taken row by row as given: their right factors are not
  rebuilt for the training rows, so a fold's smoother is the full-data
  smoother restricted to those rows.  Learners (\code{\link{learn_spline}}
  terms) are built again on each fold's training rows: their knots over the
  training values' range and the penalty that gives their \code{df} on the
  training rows' weights, so nothing of the held-out rows enters the fold's
  smoother (the same df rather than the same lambda: a fold's smoother is
  then as flexible as the full fit's); a held-out value beyond the training
  range gets the basis 0 there, without a warning.  The function calls the package's
  exported functions only, so it runs on any cluster worker that has the
  package installed.
}
\value{
  A function of the training and test row numbers returning \code{mstop}
  held-out errors.
}
\examples{
x <- scale(as.matrix(swiss[, -1]))
folds <- rep_len(1:5, nrow(x))
cv <- cross_validate(folds, boost_l2_fold(swiss$Fertility, x, mstop = 200))
cv$best

# P-spline learners rebuilt in every fold
cv2 <- cross_validate(folds, boost_l2_fold(swiss$Fertility, x[, -3], mstop = 200,
                      learners = list(education = learn_spline(swiss$Education, df = 4))))
cv2$best
}

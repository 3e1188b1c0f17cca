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
boost_l2_fold(y, x = NULL, smoothers = NULL, mstop = 100, nu = 0.1, weights = NULL)
}
\arguments{
  \item{y, x, smoothers, mstop, nu, weights}{as for \code{\link{boost_l2}},
    on all rows; the offset is estimated on each fold's training rows.}
}
\details{
  Smoother pairs are taken row by row as given: their right factors are not
  rebuilt for the training rows, so a fold's smoother is the full-data
  smoother restricted to those rows.  The function calls the package's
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
}

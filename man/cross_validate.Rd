\name{cross_validate}
\alias{cross_validate}
\title{Cross-Validated Risk along a Boosting Path, on One Machine or Many}
\description{
  Fits every fold of a cross-validation (or any resampling) of a boosting
  path and collects the out-of-fold risk after every step: serially, on a
  cluster of \pkg{parallel} (PSOCK workers on this machine or on many), or
  in forked processes.  The chosen stopping step is where the mean risk is
  least.
}
\usage{
cross_validate(folds, fit_fold, cluster = NULL)
}
\arguments{
  \item{folds}{the fold of every row (a vector of fold numbers or a factor,
    at least two folds), or a list of the test rows of each fold (row
    numbers; bootstrap resamples may repeat rows).}
  \item{fit_fold}{a \code{function(train, test)} that fits the boosting path
    on the rows \code{train} and returns the out-of-fold risk on the rows
    \code{test} after every step: a numeric vector of the same length for
    every fold.  It runs on the workers, so it must carry its data (a
    closure) and call packages by \code{pkg::} or load them itself.}
  \item{cluster}{\code{NULL} to fit the folds in this process, a cluster
    from \code{parallel::makeCluster()}, or a number of cores for
    \code{parallel::mclapply()} (forked processes; not on Windows).}
}
\details{
  The library keeps no state between calls and gives the same bits on every
  path and processor it was tested on, so a fold's risks do not depend on
  where it ran: the result on a cluster is \code{identical()} to the serial
  one.  They can differ between machines only where the fold's own code
  does: R's BLAS (\code{crossprod()} in the fold fit, the exact smoother
  path), the platform's \code{exp} (the Cox gradient), and other packages'
  code.  Every worker needs \pkg{vrelkoDevel} installed; a PSOCK cluster over
  several machines needs R on each, password-less ssh to each host name,
  and the same versions of R and the packages for identical results.
}
\value{
  A list with \code{risk}, a matrix with one row per step and one column per
  fold, \code{mean}, the mean risk over the folds after every step, and
  \code{best}, the step where it is least.
}
\seealso{\code{demo(cv)}, which runs the folds of Cox and L2 boosting on a
  PSOCK cluster and compares them with a serial run.}
\examples{
## L2 boosting on the swiss data: out-of-fold mean squared error
X <- scale(as.matrix(swiss[, -1]))
y <- swiss$Fertility - mean(swiss$Fertility)
fit_fold <- function(train, test) {
  r <- y[train]; rv <- y[test]; xtx <- colSums(X[train, ]^2)
  sapply(seq_len(200), function(m) {
    coef <- drop(crossprod(X[train, ], r)) / xtx
    k <- which.max(coef^2 * xtx)
    r <<- r - 0.1 * coef[k] * X[train, k]
    rv <<- rv - 0.1 * coef[k] * X[test, k]
    mean(rv^2)
  })
}
folds <- rep_len(1:5, nrow(X))
cv <- cross_validate(folds, fit_fold)
cv$best
\donttest{
cl <- parallel::makeCluster(2)
identical(cross_validate(folds, fit_fold, cluster = cl), cv)
parallel::stopCluster(cl)
}
}

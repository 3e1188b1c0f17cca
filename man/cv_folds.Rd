\name{cv_folds}
\alias{cv_folds}
\title{Folds for Cross-Validation: k-Fold, Bootstrap or Subsampling}
\description{
  Makes the folds of a k-fold cross-validation, or \code{k} bootstrap or
  subsampling resamples, as the matrix of counts that
  \code{\link{cross_validate}} takes, optionally within strata.
}
\usage{
cv_folds(n, k = 10, type = c("kfold", "bootstrap", "subsample"), strata = NULL)
}
\arguments{
  \item{n}{the number of rows, at least 2.}
  \item{k}{the number of folds or resamples, at least 2 (for k-fold, at most
    \code{n}).}
  \item{type}{\code{"kfold"}: each row is held out in exactly one fold, the
    folds as equal in size as can be; \code{"bootstrap"}: each resample draws
    \code{n} rows with replacement and holds out the rows never drawn;
    \code{"subsample"}: each resample draws half the rows without
    replacement and holds out the rest.}
  \item{strata}{\code{NULL}, or one value per row (a factor, for example the
    event status of survival data): the rows of each stratum are dealt to
    the folds, or drawn, within their stratum, so every fold keeps the
    strata's shares.  A resample that would train on no row (subsampling
    strata of one row each) or hold none out (a bootstrap draw of every row)
    is an error of class \code{"vrelko_error"}.}
}
\value{
  An \code{n} x \code{k} integer matrix of counts: 0 for a held-out row, and
  for a training row how often it is drawn (1 for k-fold and subsampling).
  It uses R's random numbers: \code{set.seed()} first makes it reproducible.
}
\seealso{\code{\link{cross_validate}}}
\examples{
set.seed(3)
folds <- cv_folds(10, 5)
colSums(folds == 0)          # two held-out rows in each fold
boot <- cv_folds(10, 3, "bootstrap")
colSums(boot)                # 10 draws in each resample
}

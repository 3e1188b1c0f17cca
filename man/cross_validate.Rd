\name{cross_validate}
\alias{cross_validate}
\alias{print.vrelko_cv}
\alias{plot.vrelko_cv}
\title{Cross-Validated Risk along a Boosting Path, on One Machine or Many}
\description{
  Fits every fold of a cross-validation (or any resampling) of a boosting
  path and collects the out-of-fold risk after every step: serially, on a
  cluster of \pkg{parallel} (PSOCK workers on this machine or on many), or
  in forked processes.  It reports the step where the mean risk is least and
  the fewest steps whose mean risk is within one standard error of it.
}
\usage{
cross_validate(folds, fit_fold, cluster = NULL, n = NULL, se = c("folds", "paired"))

\method{print}{vrelko_cv}(x, ...)
\method{plot}{vrelko_cv}(x, main = "Cross-validated risk", ylab = "out-of-fold risk",
     xlab = "boosting step", ...)
}
\arguments{
  \item{folds}{the folds, in one of three forms:
    \itemize{
      \item a vector of fold ids, one per row (numbers, strings or a
        factor; at least two folds; \code{n} is its length).  A fold of a
        factor level that no row has is left out with a warning that names
        it;
      \item a list of the held-out rows of each fold (row numbers from 1 to
        \code{n}, which must then be given); each fold trains on the other
        rows;
      \item an \code{n} x \code{B} matrix of counts, one column per fold
        (whole numbers from 0): a row with count 0 is held out, a row with
        count \eqn{k \ge 1} is in the training rows \eqn{k} times, as a
        bootstrap resample has it.  \code{\link{cv_folds}} makes such
        matrices.
    }
    Every fold must hold out at least one row.}
  \item{fit_fold}{a \code{function(train, test)} that fits the boosting path
    on the rows \code{train} (each row as often as its count says) and
    returns the out-of-fold risk on the rows \code{test} after every step: a
    numeric vector of the same length, at least 1, for every fold.  It runs
    on the workers, so it must carry its data (a closure made by a function,
    as in the examples) and call packages by \code{pkg::} or load them
    itself.}
  \item{cluster}{\code{NULL} to fit the folds in this process, a cluster
    from \code{parallel::makeCluster()}, or a whole number of cores for
    \code{parallel::mclapply()} (forked processes; not on Windows).}
  \item{n}{the number of rows: needed with a list of held-out rows; with
    the other forms, a check of their length.}
  \item{se}{\code{"folds"}: the standard error of the mean risk at each
    step (the folds' standard deviation over the square root of their
    number), and the one-SE step against the least mean's; \code{"paired"}:
    the standard error, over the folds, of each step's risk minus the best
    step's, and the fewest steps whose mean exceeds the least by at most
    theirs.  The paired form leaves out a level that a fold's rows give
    every step alike (the held-out deaths' risk sets in Cox models), which
    can make the first form's band wider than the whole curve.}
  \item{x}{a result of \code{cross_validate()}.}
  \item{main, ylab, xlab, ...}{titles, and further arguments of
    \code{matplot()}.}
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

  On a PSOCK or fork cluster each fold goes to the next free worker, and
  every task carries a tag of its call: when an interrupt stops a call, the
  answers of the folds still running are dropped when they arrive, so a
  later call never returns an earlier call's risks.

  A fold that fails, on any backend, raises one error of class
  \code{"vrelko_fold_error"} (and \code{"vrelko_error"}) whose message names
  the fold and gives its error; its fields \code{fold} and \code{risks} (the
  risks of the folds that completed, by name) are there for the caller.  A
  worker that dies is reported with the fold it was running; on a cluster,
  later calls use the workers that are left, and
  \code{parallel::stopCluster()} still ends it.
}
\value{
  An object of class \code{"vrelko_cv"}: a list with \code{risk}, a matrix
  with one row per step and one column per fold; \code{mean}, the mean risk
  over the folds after every step; \code{best}, the step where it is least;
  \code{se}, the standard errors after every step (of the mean, or with
  \code{se = "paired"} of the difference from the best step); \code{se_type};
  and \code{best_1se}, the fewest steps whose mean risk is at most the least
  mean plus the standard error (its own with \code{se = "paired"}).  \code{print()} shows these in two lines;
  \code{plot()} draws every fold, the mean, a band of one standard error and
  both steps, on a y range that shows the minimum.
}
\seealso{\code{\link{cv_folds}}; \code{demo(cv)}, which runs the folds of Cox
  and L2 boosting on a PSOCK cluster and compares them with a serial run.}
\examples{
## L2 boosting on the swiss data: out-of-fold mean squared error.  The fold
## fit is made by a function, so it carries X and y to any worker.
make_fit <- function(X, y, steps = 200, nu = 0.1) function(train, test) {
  r <- y[train]; rv <- y[test]; xtx <- colSums(X[train, ]^2)
  vapply(seq_len(steps), function(m) {
    coef <- drop(crossprod(X[train, ], r)) / xtx
    k <- which.max(coef^2 * xtx)
    r <<- r - nu * coef[k] * X[train, k]
    rv <<- rv - nu * coef[k] * X[test, k]
    mean(rv^2)
  }, 0)
}
fit_fold <- make_fit(scale(as.matrix(swiss[, -1])), swiss$Fertility - mean(swiss$Fertility))
folds <- rep_len(1:5, nrow(swiss))
cv <- cross_validate(folds, fit_fold)
cv
plot(cv)
## 20 bootstrap resamples: each trains on its draws, tests on the rows left out
set.seed(1)
boot <- cross_validate(cv_folds(nrow(swiss), 20, "bootstrap"), fit_fold)
c(boot$best, boot$best_1se)
\donttest{
cl <- parallel::makeCluster(2)
identical(cross_validate(folds, fit_fold, cluster = cl), cv)
parallel::stopCluster(cl)
}
}

\name{spline_pair}
\alias{spline_pair}
\alias{predict.vrelko_spline_pair}
\alias{print.vrelko_spline_pair}
\title{A P-Spline Base-Learner as a Factor Pair}
\description{
  Turns a numeric covariate into a P-spline smoother in factored form,
  \code{list(left, right)}, whose trace equals \code{df}: the form in which
  \code{\link{boost_l2}} and \code{\link{hat_smoother}(exact = FALSE)} take
  smoothers.
}
\usage{
spline_pair(x, df = 4, knots = 20, degree = 3, weights = NULL,
            differences = 2)
\method{predict}{vrelko_spline_pair}(object, newx, ...)
\method{print}{vrelko_spline_pair}(x, ...)
}
\arguments{
  \item{x}{numeric covariate, finite, with at least two different values.
    For \code{print}, a pair.}
  \item{df}{the smoother's degrees of freedom (its trace), above
    \code{differences} and below the number of basis functions.}
  \item{differences}{the order of the differences of neighbouring
    coefficients that the penalty sums the squares of (2: the penalty's
    null space holds the straight lines).}
  \item{knots}{number of interior knots, equally spaced over the range of
    \code{x}: at most the number of distinct values of \code{x} (at positive
    weights) or 20, whichever is more.}
  \item{degree}{degree of the B-splines.}
  \item{weights}{\code{NULL} or non-negative weights of the observations,
    at least one above 0; they are carried in \code{right}.  \code{x} must
    take two different values at the positive weights, and its range must be
    a finite double.}
  \item{object}{a pair from \code{spline_pair()}.}
  \item{newx}{new values of the covariate.}
  \item{...}{not used.}
}
\details{
  With B the B-spline basis (knots + degree + 1 columns, the knots
  extended by \code{degree} steps beyond the range of \code{x}; computed in
  the library by de Boor's recursion in one fixed order, as
  \code{splines::splineDesign} gives it to within rounding, and B^T W B from
  its nonzero values alone), W the weights and P the second-order difference penalty, the
  smoother is S = B (B^T W B + lambda P)^(-1) B^T W: \code{left} is B and
  \code{right} is W B (B^T W B + lambda P)^(-1).  lambda is found by
  \code{uniroot} so that the trace of S equals \code{df}.
  \code{predict()} gives the basis, the smoother's \code{left}, at new
  values; outside the range of \code{x} the basis fades to zero (zero
  beyond the extended knots), so a fit does not continue there, and
  \code{predict()} warns (class \code{"vrelko_warning"}) with the number of
  such values.
}
\value{
  A list \code{list(left, right)} of class \code{"vrelko_spline_pair"} with
  attributes \code{knots}, \code{degree}, \code{lambda} and \code{df};
  \code{predict()} a matrix of \code{length(newx)} rows.
}
\examples{
sp <- spline_pair(swiss$Education, df = 4)
sp
sum(diag(tcrossprod(sp$left, sp$right)))   # 4
dim(predict(sp, c(5, 10, 20)))
}

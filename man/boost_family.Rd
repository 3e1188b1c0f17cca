\name{boost_family}
\alias{boost_family}
\alias{print.vrelko_family}
\title{A Boosting Family from R Functions}
\description{
  Defines a loss for \code{\link{boost}} by its negative gradient, its risk
  and its offset as R functions.  \code{boost()} calls the gradient and the
  risk once per step; the base-learners' least-squares fits and the
  selection run in the library.
}
\usage{
boost_family(ngradient, risk, offset, name = "custom")
\method{print}{vrelko_family}(x, ...)
}
\arguments{
  \item{ngradient}{\code{function(y, f, w)}: the negative gradient of the
    loss at the linear predictor \code{f}, one finite number per row.}
  \item{risk}{\code{function(y, f, w)}: the weighted loss, one number.}
  \item{offset}{\code{function(y, w)}: the constant linear predictor that
    minimises the weighted loss, one finite number.}
  \item{name}{a name for printing and messages.}
  \item{x}{a family.}
  \item{...}{unused.}
}
\value{An object of class \code{vrelko_family}.}
\examples{
logit <- boost_family(
  ngradient = function(y, f, w) y - plogis(f),
  risk = function(y, f, w) sum(w * (log1p(exp(f)) - y * f)),
  offset = function(y, w) qlogis(sum(w * y) / sum(w)),
  name = "logit")
x <- scale(as.matrix(mtcars[, c("wt", "hp")]), scale = FALSE)
fit <- boost(mtcars$am, x, family = logit, mstop = 200)
identical(fit$path, boost(mtcars$am, x, family = "binomial", mstop = 200)$path)
}

\name{hat_smoother}
\alias{hat_smoother}
\title{Hat Matrix and Degrees of Freedom along a Path of Smoother Base-Learners}
\description{
  The hat matrix of a component-wise boosting fit whose base-learners are
  smoothers, after a given path of selected smoothers, and its trace (the
  degrees of freedom) after every step.
}
\usage{
hat_smoother(smoothers, path)
}
\arguments{
  \item{smoothers}{a non-empty list of numeric n x n smoother matrices, all of
    the same n (at most 46340); apply a step length by scaling them.}
  \item{path}{the selected smoother of every step: whole numbers from 1 to
    \code{length(smoothers)}, or names of \code{smoothers}.}
}
\details{
  With B_0 = 0, step m with smoother S gives
  B_m = (S - S B_(m-1)) + B_(m-1), the product by R's BLAS (one
  \code{dgemm} per step, O(n^3)) and the update in a fixed order.  Results
  are exact for the products the BLAS returns; different BLAS libraries may
  differ in the last bits.
}
\value{
  A list with \code{hat}, the n x n hat matrix after the last step, and
  \code{df}, the trace after every step.
}
\seealso{\code{\link{hat_linear}}}
\examples{
n <- 20
x <- seq(0, 1, length.out = n)
## a ridge smoother on a cubic basis, scaled by the step length 0.1
X <- cbind(1, x, x^2, x^3)
S <- 0.1 * X \%*\% solve(crossprod(X) + diag(4), t(X))
fit <- hat_smoother(list(cubic = S), rep(1, 10))
fit$df
}

\name{hat_linear}
\alias{hat_linear}
\title{Hat Matrix and Degrees of Freedom along a Path of Linear Base-Learners}
\description{
  The hat matrix of a component-wise boosting fit with linear base-learners,
  after every step of a given path of selected columns, and its trace (the
  degrees of freedom) after each step.
}
\usage{
hat_linear(x, projections, path)
}
\arguments{
  \item{x}{numeric n x p design matrix (integer or double; a data frame of
    numeric columns is accepted); at most 46340 rows.}
  \item{projections}{numeric matrix of the same dimensions as \code{x}:
    column k holds the vector v_k of step length times the projection onto
    column k, so that a step on column k adds
    \code{x[, k] * sum(v_k * residual)} to the fit.  For least squares with
    step length \code{nu}: \code{nu * x[, k] / sum(x[, k]^2)}.}
  \item{path}{the selected column of every step: whole numbers from 1 to
    \code{ncol(x)} (integer or double), or column names of \code{x}.}
}
\details{
  With B_0 = 0, step m on column k gives
  B_m = B_(m-1) + x_k v_k^T (I - B_(m-1)).  Every sum runs in a fixed order
  with each product and sum rounded on its own, so the result is identical
  bit for bit on every run, path and processor.  The work is O(M n^2) for
  M steps; the n x n result takes 8 n^2 bytes.
}
\value{
  A list with \code{hat}, the n x n hat matrix after the last step, and
  \code{df}, the trace after every step (a double vector of length
  \code{length(path)}).
}
\seealso{\code{\link{hat_smoother}}}
\examples{
x <- cbind(a = c(1, 2, 3, 4), b = c(1, -1, 1, -1))
nu <- 0.1
v <- nu * x / rep(colSums(x^2), each = nrow(x))
fit <- hat_linear(x, v, c("a", "b", "a", "a"))
fit$df
## the fitted values after the path are fit$hat \%*\% y
y <- c(1, 3, 2, 5)
drop(fit$hat \%*\% y)
}

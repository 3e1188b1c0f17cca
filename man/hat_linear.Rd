\name{hat_linear}
\alias{hat_linear}
\alias{print.vrelko_hat}
\alias{summary.vrelko_hat}
\alias{print.summary.vrelko_hat}
\title{Hat Matrix and Degrees of Freedom along a Path of Linear Base-Learners}
\description{
  The hat matrix of a component-wise boosting fit with linear base-learners,
  after every step of a given path of selected columns, and its trace (the
  degrees of freedom) after each step.  With \code{exact = FALSE} the path
  is followed in the span of the selected columns, for any number of
  observations, and the hat matrix comes in factored form.
}
\usage{
hat_linear(x, projections, path, exact = TRUE, hat = TRUE, factors = TRUE)
\method{print}{vrelko_hat}(x, ...)
\method{summary}{vrelko_hat}(object, ...)
\method{print}{summary.vrelko_hat}(x, ...)
}
\arguments{
  \item{x}{numeric n x p design matrix (integer or double; a data frame of
    numeric columns is accepted); at most 46340 rows when \code{exact} is
    \code{TRUE}.}
  \item{projections}{numeric matrix of the same dimensions as \code{x}:
    column k holds the vector v_k of step length times the projection onto
    column k, so that a step on column k adds
    \code{x[, k] * sum(v_k * residual)} to the fit.  For least squares with
    step length \code{nu}: \code{nu * x[, k] / sum(x[, k]^2)}.}
  \item{path}{the selected column of every step: whole numbers from 1 to
    \code{ncol(x)} (integer or double), or column names of \code{x} (a
    character vector or a factor).}
  \item{exact}{\code{TRUE} for the n x n path in its fixed order;
    \code{FALSE} for the path in the span of the selected columns (see
    Details).}
  \item{hat}{\code{FALSE} to leave the n x n hat matrix out of the result
    (\code{hat} is then \code{NULL}); with \code{exact = FALSE} no n x n
    matrix is formed at all.}
  \item{factors}{with \code{exact = FALSE}: \code{FALSE} (with
    \code{hat = FALSE}) to leave out \code{left} and \code{right} as well,
    so that only the degrees of freedom are computed: the right factor,
    O(n q^2) work, is then never formed.  With \code{factors = FALSE} and
    more selected columns than rows (n at most 46340), the factored form
    would be the slow one, and the exact path runs instead: the result's
    attribute \code{"exact"} (shown by \code{print()}) says which ran.}
  \item{object}{a result of \code{hat_linear()} or \code{hat_smoother()}.}
  \item{...}{not used.}
}
\details{
  With B_0 = 0, step m on column k gives
  B_m = B_(m-1) + x_k v_k^T (I - B_(m-1)).

  \code{exact = TRUE} updates the n x n matrix step by step.  Every sum runs
  in a fixed order with each product and sum rounded on its own, so the
  result is identical bit for bit on every run, path and processor.  The
  work is O(M n^2) for M steps; the n x n result takes 8 n^2 bytes.

  \code{exact = FALSE} uses that B_m = X A_m^T V^T, with X and V the q
  distinct selected columns of \code{x} and \code{projections} and A_m a
  q x q matrix of coefficients: with G = X^T V, a step on column j forms
  a = e_j - A G[, j], adds G[j, ] a to the trace and a to A[, j].  The work
  is O(n q^2 + M q^2) and the memory O(n q), with no limit on n.  The result
  differs from the exact path by rounding only (the tests hold the traces
  within 1e-10 relative and the formed hat matrix within 1e-12), except near
  the ends of the double range: where products of the inputs overflow, the
  two paths sum them in other orders, so one can give a large finite value
  where the other gives \code{Inf}, or \code{-Inf} where the other gives
  \code{NaN}.  It too is computed in a fixed order, the same on
  every run and processor.  The selected columns of both matrices must be
  finite.
}
\value{
  A list of class \code{"vrelko_hat"} with \code{hat}, the n x n hat matrix
  after the last step (or \code{NULL} when \code{hat = FALSE}; with the
  rownames of \code{x} on both sides), and \code{df}, the trace after every
  step (a double vector of length \code{length(path)}, named by the
  columns of the path).  Its \code{print} method shows n, the number of
  steps, the final degrees of freedom and a few along the path, not the
  matrix; \code{summary} adds the spread of the df and the steps per
  base-learner.  With
  \code{exact = FALSE} also \code{left} and \code{right}, n x q matrices
  with \code{hat = left \%*\% t(right)}: the fitted values for a response
  \code{y} are \code{left \%*\% crossprod(right, y)} and the leverages
  \code{rowSums(left * right)}, both O(n q).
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

## the same path in factored form, with no n x n matrix
big <- matrix(rnorm(2e5), ncol = 4)
vb <- nu * big / rep(colSums(big^2), each = nrow(big))
fast <- hat_linear(big, vb, rep(1:4, 50), exact = FALSE, hat = FALSE)
tail(fast$df)
yb <- rnorm(nrow(big))
fitted <- fast$left \%*\% crossprod(fast$right, yb)
leverage <- rowSums(fast$left * fast$right)
summary(leverage)
}

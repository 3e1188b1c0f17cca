\name{hat_smoother}
\alias{hat_smoother}
\title{Hat Matrix and Degrees of Freedom along a Path of Smoother Base-Learners}
\description{
  The hat matrix of a component-wise boosting fit whose base-learners are
  smoothers, after a given path of selected smoothers, and its trace (the
  degrees of freedom) after every step.  With \code{exact = FALSE} the path
  is followed in the span of low-rank factors of the smoothers, for any
  number of observations.
}
\usage{
hat_smoother(smoothers, path, exact = TRUE, hat = TRUE, tol = 1e-13, factors = TRUE)
}
\arguments{
  \item{smoothers}{a non-empty list of smoothers, all of the same order n:
    each an n x n numeric matrix, or a factor pair \code{list(left, right)}
    of n x k matrices with S = \code{left \%*\% t(right)} (as penalised
    spline smoothers come: \code{left = X}, \code{right = X \%*\%
    solve(crossprod(X) + lambda * P)}).  Apply a step length by scaling
    them.  With \code{exact = TRUE}, n is at most 46340 and a pair is
    formed into its matrix first.}
  \item{path}{the selected smoother of every step: whole numbers from 1 to
    \code{length(smoothers)}, or names of \code{smoothers}.}
  \item{exact}{\code{TRUE} for the n x n path, one matrix product per step;
    \code{FALSE} for the path in the span of the factors (see Details).}
  \item{hat}{\code{FALSE} to leave the n x n hat matrix out of the result
    (\code{hat} is then \code{NULL}); with \code{exact = FALSE} no n x n
    matrix is formed at all.}
  \item{factors}{with \code{exact = FALSE}: \code{FALSE} (with
    \code{hat = FALSE}) to leave out \code{left} and \code{right} as well,
    so that only the degrees of freedom are computed: the right factor,
    O(n q^2) work, is then never formed.  With \code{factors = FALSE} and
    more stacked columns (a smoother given as a matrix counts n) than rows (n at most 46340), the factored form
    would be the slow one, and the exact path runs instead: the result's
    attribute \code{"exact"} (shown by \code{print()}) says which ran.}
  \item{tol}{with \code{exact = FALSE}, the relative tolerance of the
    factorisation of a smoother given as an n x n matrix: singular values
    below \code{tol} times the largest are dropped.}
}
\details{
  With B_0 = 0, step m with smoother S gives B_m = B_(m-1) + S (I - B_(m-1)).

  \code{exact = TRUE} forms B_m = (S - S B_(m-1)) + B_(m-1), the product by
  R's BLAS (one \code{dgemm} per step, O(n^3)) and the update in a fixed
  order.  Results are exact for the products the BLAS returns; different
  BLAS libraries may differ in the last bits.

  \code{exact = FALSE} stacks the factors of the selected smoothers into
  n x K matrices L and R (K the sum of their ranks; the library reads the
  pairs in place, and only a result that holds L, with \code{hat} or
  \code{factors}, gets a stacked copy of it) and follows
  B_m = L A_m^T R^T with a K x K matrix of coefficients: with G = L^T R, a
  step on a smoother with columns b of the stacks forms
  a = E_b - A G[, b], adds \code{sum(a * t(G[b, ]))} to the trace and a to
  A[, b].  The work is O(n K^2 + M K^2 k), the memory O(n K), with no limit
  on n and no BLAS: it runs in a fixed order, the same on every run and
  processor.  A smoother given as an n x n matrix is factored once by its
  singular value decomposition (O(n^3)), keeping the singular values above
  \code{tol} times the largest: the factored smoother then differs from the
  given one by at most \code{tol} times its largest singular value in the
  spectral norm, which bounds the error of every element, and the
  decomposition's own rounding adds about n times 2.2e-16 relative (keep
  \code{tol} above that).  A smoother of numerical full rank is accepted, but
  then K = n and the path costs what the exact one does; give penalised
  splines as factor pairs of their basis rank instead.  The selected
  smoothers must be finite.
}
\value{
  A list with \code{hat}, the n x n hat matrix after the last step (or
  \code{NULL} when \code{hat = FALSE}), and \code{df}, the trace after every
  step.  With \code{exact = FALSE} also \code{left} and \code{right}, n x K
  matrices with \code{hat = left \%*\% t(right)} (fitted values
  \code{left \%*\% crossprod(right, y)} and leverages
  \code{rowSums(left * right)}, both O(n K)), and \code{width}, the rank
  kept for each selected smoother, named by the smoothers' names.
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

## the same smoother as a factor pair, at a size the exact path cannot hold
n <- 1e5
x <- runif(n)
X <- cbind(1, x, x^2, x^3)
pair <- list(0.1 * X, X \%*\% solve(crossprod(X) + diag(4)))
fast <- hat_smoother(list(cubic = pair), rep(1, 10), exact = FALSE, hat = FALSE)
fast$df
fast$width
}

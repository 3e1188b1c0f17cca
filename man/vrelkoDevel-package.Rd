\name{vrelkoDevel-package}
\alias{vrelkoDevel-package}
\alias{vrelkoDevel}
\docType{package}
\title{Native Numerical Core for Component-Wise Gradient Boosting}
\description{
  Compiled loops for fitting models by component-wise gradient boosting.
  Other packages and R users call the R functions
  \code{\link{hat_linear}}, \code{\link{hat_smoother}},
  \code{\link{cox_ngradient}}, \code{\link{risk_sums}},
  \code{\link{group_sums}}, \code{\link{row_cumsums}} and
  \code{\link{diag_sum}}, which convert and check their arguments and never
  modify them.  The fits run in the library too: \code{\link{boost}} (a
  family, or a formula and a data frame), \code{\link{boost_l2}} and
  \code{\link{boost_cox}}, with linear columns, smoother pairs from
  \code{\link{spline_pair}} or learners built from the data
  (\code{\link{learn_spline}}, \code{learn_linear}, \code{learn_factor},
  \code{learn_random}, \code{learn_varying}, \code{learn_surface}), and
  \code{\link{cv_boost}} for a cross-validated stop.  The entry points
  below are the package's own lower layer, called as
  \code{.Call("sumdiag", x, PACKAGE = "vrelkoDevel")} with exact storage
  types.

  Every sum that the library forms starts at +0.0 and adds its terms in a
  fixed order, with every product, difference and sum rounded on its own, so
  results are identical bit for bit from run to run and on every processor
  tested; the exceptions are the BLAS products of the exact smoother path,
  the platform's \code{exp} in the Cox gradient, and the Cox functions'
  \code{exact = FALSE}.
}
\section{Loading}{
  Loading the library registers its \code{.Call} entry points with their
  argument counts and turns off the lookup of unregistered symbols; it keeps
  no state.  A call by name with the wrong number of arguments is an R error
  (\code{"Incorrect number of arguments"}), and the array and dimension
  functions, which take raw pointers, cannot be reached through
  \code{.Call} at all.
}
\section{C interface}{
  Compiled code of other packages can call \code{C_dvecImat},
  \code{C_updateB}, \code{C_matprod}, \code{C_intmax} and the risk-set sums
  on plain arrays through \code{R_GetCCallable}: add
  \code{LinkingTo: vrelkoDevel} and \code{Imports: vrelkoDevel} to
  DESCRIPTION, import from vrelkoDevel in NAMESPACE (so that it is loaded),
  and include \file{vrelkoDevel.h}, which wraps them as
  \code{vrelko_dvecImat}, \code{vrelko_updateB}, \code{vrelko_matprod},
  \code{vrelko_intmax} and \code{vrelko_risk_sums} and documents each.
}
\section{Entry points}{
  \describe{
    \item{\code{sumdiag(x)}}{Sum of the main diagonal of the double matrix
      \code{x} (at least as many columns as rows), as a double of length 1.}
    \item{\code{copymem(x)}}{A deep copy of any R object, with all its
      attributes.}
    \item{\code{R_trace_glvrelko(design, projections, selected)}}{Hat matrix
      of a boosting path with linear base-learners: \code{design} is an
      n x p double matrix, \code{projections} holds the projection vectors
      as columns of n doubles (a matrix or a plain vector), \code{selected}
      the integer path of 1-based column indices.  Returns an unnamed list of
      the n x n hat matrix after the last step and the vector of its traces
      after every step.}
    \item{\code{R_trace_gavrelko(nobs, smoothers, selected)}}{The same for
      smoother base-learners: \code{nobs} is the integer n, \code{smoothers}
      a list of n x n smoother matrices (double vectors of n^2 elements) and
      \code{selected} the integer path of 1-based positions in the list.}
    \item{\code{ngradientCoxPLik(time, event, linpred, weights)}}{Negative
      gradient of the Cox partial likelihood (Breslow ties): double
      \code{time}, integer \code{event} (odd codes are events), double
      \code{linpred} and \code{weights}.  \strong{Writes into
      \code{linpred}}: on return it holds the exponentials of the linear
      predictor.  Pass a double vector that nothing else refers to, for
      example \code{eta + 0}, never a variable you still need.}
    \item{\code{R_risk(time, values)}}{For every observation, the sum of
      \code{values} over its risk set (all observations with an equal or
      later time; a NaN time belongs to every risk set).}
    \item{\code{R_ysum(y, g)}}{Sums of the double vector \code{y} by the
      integer group codes \code{g} (1 upward, NA left out); the result has
      \code{max(g)} elements.}
    \item{\code{R_mcumsum(x)}}{Cumulative sums across the columns of the
      double matrix \code{x}, along each row.}
  }
  Two more entry points serve the hat paths' \code{exact = FALSE}:
  \code{R_hat_factored(left, right, columns, width, path)} and
  \code{R_finite_columns(x, columns)} (INTERNALS.md in the package's source
  repository lists every entry point).  The library also
  exports the C-level helpers \code{nrow}, \code{ncol}, \code{C_dvecImat},
  \code{C_updateB}, \code{C_matprod} and \code{C_intmax}; they do not take
  or return R objects, and \code{.Call} refuses them (see C interface).
}
\section{Errors}{
  Arguments of the wrong type, too short, or holding indices the call cannot
  use raise an R error with a fixed message that names the argument, before
  anything is allocated and before \code{linpred} is touched; INTERNALS.md in
  the package's source repository has the full list.  Lengths that differ in \code{R_ysum} give
  \code{"dimensions don't match"}.  Long calls can be interrupted.
}
\examples{
## The R functions
x <- matrix(c(1, 4, 2, 5, 3, 6), 2)
diag_sum(x)
row_cumsums(x)

## The entry points

.Call("sumdiag", x, PACKAGE = "vrelkoDevel")
.Call("R_mcumsum", x, PACKAGE = "vrelkoDevel")
.Call("R_ysum", c(1.5, 2, 4, 8), c(2L, NA, 2L, 4L), PACKAGE = "vrelkoDevel")

## Degrees of freedom along a path of two linear base-learners
X <- matrix(c(1, 2, -1, 1), 2)
V <- c(0.25, 0.5, 0.5, -0.25)
.Call("R_trace_glvrelko", X, V, c(2L, 1L), PACKAGE = "vrelkoDevel")

## Cox negative gradient; linpred is overwritten, so pass a fresh copy
eta <- c(log(2), -log(2), 0, 0)
.Call("ngradientCoxPLik", c(2, 3, 1, 2), c(1L, 1L, 1L, 0L), eta + 0,
      c(1, 1, 1, 2), PACKAGE = "vrelkoDevel")
}
\keyword{package}

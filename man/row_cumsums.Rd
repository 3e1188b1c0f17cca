\name{row_cumsums}
\alias{row_cumsums}
\title{Cumulative Sums along Each Row}
\description{
  The cumulative sums across the columns of a matrix, along each row: column
  j of the result is the sum of the first j columns.
}
\usage{
row_cumsums(x)
}
\arguments{
  \item{x}{numeric matrix (or a data frame of numeric columns).}
}
\value{A double matrix of the dimensions of \code{x}, with its dimnames.}
\examples{
x <- matrix(1:6, 2, dimnames = list(c("r1", "r2"), c("a", "b", "c")))
row_cumsums(x)
}

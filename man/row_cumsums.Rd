\name{row_cumsums}
\alias{row_cumsums}
\title{Cumulative Sums along Each Row}
\description{
  The cumulative sums across the columns of a matrix, along each row: column
  j of the result is the sum of the first j columns.
}
\usage{
row_cumsums(x, na.rm = FALSE)
}
\arguments{
  \item{x}{numeric matrix (or a data frame of numeric columns).}
  \item{na.rm}{\code{FALSE}: an NA makes the rest of its row NA, as
    \code{cumsum()} does; \code{TRUE}: an NA adds nothing (counts as 0).}
}
\value{A double matrix of the dimensions of \code{x}, with its dimnames.}
\examples{
x <- matrix(1:6, 2, dimnames = list(c("r1", "r2"), c("a", "b", "c")))
row_cumsums(x)
row_cumsums(matrix(c(1, NA, 2, 3), 1), na.rm = TRUE)   # 1 1 3 6
}

\name{diag_sum}
\alias{diag_sum}
\title{Sum of the Diagonal}
\description{
  The sum of the main diagonal of a matrix (its trace when square), added
  from the first row to the last.
}
\usage{
diag_sum(x)
}
\arguments{
  \item{x}{numeric matrix with at least as many columns as rows.}
}
\value{A double of length 1.}
\examples{
diag_sum(matrix(c(1, 4, 2, 5, 3, 6), 2))   # 1 + 5
}

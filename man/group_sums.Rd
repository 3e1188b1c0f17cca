\name{group_sums}
\alias{group_sums}
\title{Sums by Group}
\description{
  Sums of a numeric vector by integer group codes or by a factor, each
  group's values added in the order they come.
}
\usage{
group_sums(y, g, na.rm = FALSE)
}
\arguments{
  \item{y}{numeric vector.}
  \item{g}{a factor or a character vector (grouped as \code{factor(g)}
    would), or group codes: whole numbers from 1 upward (integer or
    double); an NA code leaves its value out.  Of the length of \code{y}.
    Integer codes and factors go to the library as they are, checked there
    in one pass.}
  \item{na.rm}{\code{FALSE}: an NA or NaN in \code{y} makes its group's sum
    NA, as \code{sum()} does; \code{TRUE}: such values are left out.}
}
\value{
  A double vector: with codes, of length \code{max(g)}, element k the sum of
  the \code{y} with code k (0 for absent codes); with a factor, one element
  per level, named by the levels.
}
\examples{
group_sums(c(1.5, 2, 4, 8), c(2, NA, 2, 4))                # 0 5.5 0 8
group_sums(c(1, 2, 3), factor(c("b", "a", "b"), levels = c("a", "b", "c")))
group_sums(c(1, NA, 3), c("x", "x", "y"), na.rm = TRUE)       # x 1, y 3
}

\name{boosting_summaries}
\alias{boosting_summaries}
\title{Every vrelkoDevel Function on a Small Data Set}
\description{
  Calls each R function of \pkg{vrelkoDevel} on a fixed data set of four
  observations and returns the results.
}
\usage{
boosting_summaries(nu = 0.1)
}
\arguments{
  \item{nu}{step length of the boosting path.}
}
\value{A named list with one result per function.}
\examples{
str(boosting_summaries())
}

\name{cox_risk_sets}
\alias{cox_risk_sets}
\alias{print.vrelko_risk_sets}
\title{Cox Risk Sets Built Once}
\description{
  Builds, once per data set, what the Cox partial likelihood needs at every
  linear predictor: the order of the times, the groups of tied times, the
  strata, the weights and, for \code{Surv(start, stop, event)} data, the
  order of the entry times.  \code{\link{cox_ngradient}} and
  \code{\link{risk_sums}} take the result in place of the times and then
  run in O(n) per call.
}
\usage{
cox_risk_sets(y, weights = NULL, strata = NULL, ties = c("breslow", "efron"),
              timefix = TRUE)
\method{print}{vrelko_risk_sets}(x, ...)
}
\arguments{
  \item{y}{a \code{survival::Surv} object: right-censored
    \code{Surv(time, event)} or counting-process
    \code{Surv(start, stop, event)} (time-varying covariates, delayed entry).
    Left- and interval-censored data are refused.  Missing values are
    refused; leave those rows out first.}
  \item{weights}{\code{NULL} or case weights, finite and >= 0: length 1 or
    one per observation.  A weight of 0 is the limit of a weight going to 0,
    as in \pkg{survival}: the row adds nothing to any risk-set sum, but with
    Efron's ties a death of weight 0 still counts in its tie group's size
    (which sets the group's divisors), so it is not the same as leaving the
    row out.  With Breslow's ties it is.}
  \item{strata}{\code{NULL}, or a vector or factor (or a list of them, whose
    interaction is taken) with one value per observation: each stratum has
    risk sets of its own, as \code{strata()} in \code{survival::coxph}.}
  \item{ties}{\code{"breslow"} (the first) or \code{"efron"}: how tied event
    times enter the partial likelihood.}
  \item{timefix}{\code{TRUE} (the default, as in \pkg{survival}): times that
    are equal up to rounding (by \code{all.equal}'s rule at tolerance
    \code{sqrt(.Machine$double.eps)}) are tied, each run replaced by its
    smallest value, start and stop times together.  \code{FALSE}: times are
    compared as they are.}
  \item{x}{risk sets from \code{cox_risk_sets()}.}
  \item{...}{not used.}
}
\details{
  The risk set of an event at time t in a stratum holds the stratum's
  observations with \code{stop >= t} and, with entry times, \code{start < t}.
  The negative gradient is the vector of martingale residuals, as
  \code{residuals(coxph(y ~ offset(eta), ..., ties, weights), "martingale")}
  gives them: with weights, \code{weights * result} is the gradient of the
  weighted log partial likelihood.  Every sum runs in an order fixed by the
  structure (each tie group's own sums first, in ascending observation;
  risk-set sums from the latest time down, cumulative hazards from the
  earliest up) with scalar code and an exponential of the
  library's own (\code{+ - * /} only, within one unit in the last place),
  so the results are the same bit for bit on every processor, compiler and
  kernel path.  A stratum whose sum of \code{weights * exp(eta)} overflows
  or is 0, or whose sums lose what the result needs, is computed at
  \code{eta} minus its largest value (the same gradient in exact
  arithmetic); nothing else is shifted.  Where that is not enough either
  (\code{eta} spans more than the exponent range within a stratum, so that
  risk sets far below its largest value would sum to 0; or, with entry
  times, a risk-set sum or a hazard since an entry would cancel more than
  16 bits), the stratum's sums are scaled by their own largest exponent
  (each risk set's sum of \code{w exp(eta - M)} with M its largest
  \code{eta} of positive weight, in O(n log n) with entry times): the
  gradient and log partial likelihood are then right within 1e-10 for
  every finite \code{eta}, with other bits than the plain sums'.  A row of
  weight 0 whose \code{eta} is more than about 709 above every
  \code{eta} of positive weight in its risk sets has a gradient beyond the
  double range: \code{cox_ngradient()} refuses it (class
  \code{"vrelko_range_error"}), and \code{boost_cox()} leaves it out, as
  it does every row of weight 0.

  The structure is an ordinary list (class \code{"vrelko_risk_sets"}), so it
  can be saved and sent to cluster workers; every call checks the indices
  it reads through, so a damaged structure gives an error or wrong numbers,
  never a read outside memory.  It takes about 7 integers and (with
  weights) one double per observation; without weights, where there are at
  most 2^17 distinct times, one integer more (two with entry times) lets
  the gradient run in the observations' own order.
}
\value{A list of class \code{"vrelko_risk_sets"}; \code{print} shows its
  size, events, distinct times, strata and ties.  Errors are conditions of
  class \code{"vrelko_error"}.}
\seealso{\code{\link{cox_ngradient}}, \code{\link{risk_sums}},
  \code{\link{boost_cox}}}
\examples{
library(survival)
rs <- cox_risk_sets(Surv(veteran$time, veteran$status), strata = veteran$celltype,
                    ties = "efron")
rs
eta <- 0.01 * (veteran$karno - 60)
g <- cox_ngradient(rs, eta)
fit <- coxph(Surv(time, status) ~ offset(eta) + strata(celltype), veteran, ties = "efron")
max(abs(g - residuals(fit, type = "martingale")))

## (start, stop] data
hs <- cox_risk_sets(Surv(heart$start, heart$stop, heart$event))
head(risk_sums(hs, rep(1, nrow(heart))))   # how many are at risk at each stop time
}

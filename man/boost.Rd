\name{boost}
\alias{boost}
\alias{boost.default}
\alias{print.vrelko_boost_family}
\alias{summary.vrelko_boost_family}
\alias{print.summary.vrelko_boost_family}
\alias{fitted.vrelko_boost_family}
\alias{predict.vrelko_boost_family}
\alias{plot.vrelko_boost_family}
\title{Component-Wise Gradient Boosting with a Family}
\description{
  Fits a component-wise gradient boosting path for a family of loss
  functions: squared error (\code{\link{boost_l2}}), the Cox partial
  likelihood (\code{\link{boost_cox}}), and the binomial, Poisson, Gamma,
  Huber, quantile and expectile losses, whose step loop runs in the library;
  or a family whose gradient and risk are R functions
  (\code{\link{boost_family}}), with the base-learners' fits and the
  selection in the library.  Each step fits every base-learner to the
  family's negative gradient by weighted least squares, takes the one with
  the largest decrease of the weighted residual sum of squares (ties: the
  lowest position) and adds \code{nu} times its fit to the linear
  predictor.
}
\usage{
boost(y, ...)
\method{boost}{default}(y, x = NULL, smoothers = NULL, family = "gaussian", mstop = 100,
      nu = 0.1, weights = NULL, offset = NULL, tau = 0.5, delta = NULL,
      learners = NULL, ...)
\method{fitted}{vrelko_boost_family}(object, mstop = NULL, ...)
\method{predict}{vrelko_boost_family}(object, newx = NULL, newsmoothers = NULL,
        mstop = NULL, offset = NULL, type = c("link", "response"), ...)
\method{print}{vrelko_boost_family}(x, ...)
\method{summary}{vrelko_boost_family}(object, ...)
\method{print}{summary.vrelko_boost_family}(x, ...)
\method{plot}{vrelko_boost_family}(x, what = "risk", ...)
}
\arguments{
  \item{y}{the response: for \code{"binomial"} 0/1 values, logical or a
    two-level factor (its second level is 1); for \code{"poisson"} counts;
    for \code{"gamma"} values above 0; for \code{"cox"} a
    \code{survival::Surv} object (as \code{\link{boost_cox}}); else numeric.
    A formula \code{response ~ terms} goes to the formula method
    (\code{\link{boost.formula}}).}
  \item{x}{\code{NULL} or a numeric n x p matrix of linear base-learners
    (least squares on a column, no intercept: centre the columns, or add a
    column of ones as an intercept learner).  For \code{print} and
    \code{plot}, the fit.}
  \item{smoothers}{\code{NULL} or a list of pairs \code{list(left, right)}
    as \code{\link{boost_l2}} takes them (from \code{\link{spline_pair}}).}
  \item{learners}{\code{NULL} or a (named) list of base-learners built
    from the data (\code{\link{learn_spline}}, \code{learn_varying},
    \code{learn_surface}, \code{learn_factor}, \code{learn_random} terms),
    as \code{\link{boost_l2}} takes them, instead of \code{smoothers}: for
    every family (\code{"cox"} through \code{\link{boost_cox}}) and a
    family from \code{\link{boost_family}}.  Each step's inner products and fit come
    from the learners' nonzero basis values; the path equals that of the
    same learners as dense pairs to rounding.  \code{predict()} takes each
    learner's new values of its variables in \code{newsmoothers} (a matrix
    of two columns for \code{learn_varying} and \code{learn_surface}).}
  \item{family}{one of \code{"gaussian"}, \code{"binomial"} (logit link),
    \code{"poisson"} (log), \code{"gamma"} (log), \code{"huber"},
    \code{"quantile"}, \code{"expectile"}, \code{"cox"}, or a family from
    \code{\link{boost_family}}.}
  \item{mstop}{number of steps, from 0.}
  \item{nu}{step length, above 0.  Gradient steps on a loss whose curvature
    is large (Poisson with large counts, say) need a small \code{nu}:
    where the linear predictor leaves the double range the fit stops with
    an error that says so, never with NaN.}
  \item{weights}{\code{NULL} or n weights, at least 0.}
  \item{offset}{\code{NULL} for the family's loss-minimising constant under
    the weights (the weighted mean's logit for binomial, its log for Poisson
    and Gamma, the weighted median for Huber with \code{delta = NULL}, the
    root of the clipped residuals' weighted sum for a fixed \code{delta},
    the weighted \code{tau}-quantile, the \code{tau}-expectile), or a
    number or one value per row: the linear predictor at step 0.}
  \item{tau}{for \code{"quantile"} and \code{"expectile"}: the level,
    strictly between 0 and 1.}
  \item{delta}{for \code{"huber"}: \code{NULL} (the default) chooses it at
    every step as the median of the absolute residuals (the lower median
    for an even count); a number above 0 fixes it.}
  \item{object}{a fit of \code{boost()}.}
  \item{what}{for \code{plot}: the view, as for \code{\link{boost_l2}}'s
    plot method.}
  \item{newx, newsmoothers}{as for \code{\link{predict.vrelko_boost}}; for
    \code{predict}, \code{offset} is the new rows' offset as there.}
  \item{type}{\code{"link"}: the linear predictor; \code{"response"}: the
    mean (the inverse logit for binomial, the exponential for Poisson and
    Gamma, the linear predictor itself otherwise).}
  \item{...}{for \code{plot}, graphics arguments that replace the defaults;
    for \code{boost}, the method's arguments (others are refused).}
}
\details{
  The losses, of the linear predictor \eqn{f} with \eqn{r = y - f}, and
  their negative gradients: binomial \eqn{\log(1 + e^f) - y f}, \eqn{y -
  1/(1 + e^{-f})}; Poisson \eqn{e^f - y f}, \eqn{y - e^f}; Gamma \eqn{y
  e^{-f} + f}, \eqn{y e^{-f} - 1}; Huber \eqn{r^2/2} for \eqn{|r| \le
  \delta}, \eqn{\delta(|r| - \delta/2)} beyond, \eqn{r} clipped to
  \eqn{[-\delta, \delta]}; quantile \eqn{r (\tau - [r < 0])}, \eqn{\tau -
  [r < 0]}; expectile \eqn{|\tau - [r < 0]| r^2}, \eqn{2 |\tau - [r < 0]|
  r}.  The risk after each step is the weighted sum of the loss.  The
  coefficients are on the link scale, so with centred columns and a column
  of ones they approach \code{glm()}'s as the path grows.  The exponentials
  and logarithms are the library's own, with the same bits on every CPU.
  Least-squares steps on the quantile loss's subgradient stop short of the
  linear program's optimum: a long path comes within a fraction of a
  percent of a linear quantile regression's risk, not to its solution.
  \code{"gaussian"} returns \code{\link{boost_l2}}'s fit (with its degrees
  of freedom and corrected AIC) and \code{"cox"} \code{\link{boost_cox}}'s.
}
\value{
  For the families run here, a fit of class \code{c("vrelko_boost_family",
  "vrelko_boost")}: \code{path} (the learner of every step), \code{inc}
  (each step's coefficients), \code{risk} (\code{mstop + 1} values, from
  step 0), \code{offset}, \code{family}, and what \code{\link{boost_l2}}'s
  fit holds for \code{coef()} and \code{predict()}.  \code{fitted()} gives
  the response scale, \code{predict()} the link scale unless \code{type =
  "response"}.  A response outside the family's support is an error of
  class \code{vrelko_support_error} whose field \code{rows} holds the rows.
}
\seealso{\code{\link{boost_family}}, \code{\link{boost_fold}}}
\examples{
x <- scale(as.matrix(mtcars[, c("wt", "hp")]), scale = FALSE)
fit <- boost(mtcars$am, cbind(one = 1, x), family = "binomial", mstop = 500, nu = 0.5)
fit
coef(fit)
head(fitted(fit))
q90 <- boost(swiss$Fertility, scale(as.matrix(swiss[, -1]), scale = FALSE),
             family = "quantile", tau = 0.9, mstop = 300)
summary(q90)
# Logistic boosting of a smooth effect and a factor, both built from the data
lf <- boost(mtcars$am, family = "binomial", mstop = 300,
            learners = list(wt = learn_spline(mtcars$wt, df = 3, knots = 8),
                            gear = learn_factor(mtcars$gear)))
lf
head(predict(lf, type = "response"))
}

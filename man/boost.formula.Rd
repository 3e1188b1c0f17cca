\name{boost.formula}
\alias{boost.formula}
\alias{learn_spline}
\alias{learn_linear}
\alias{learn_factor}
\alias{learn_random}
\alias{learn_varying}
\alias{learn_surface}
\alias{predict.vrelko_boost_formula}
\alias{formula.vrelko_boost_formula}
\alias{[.vrelko_learn}
\title{Boosting from a formula and a data frame}
\description{
  The formula interface of \code{\link{boost}}: a model frame as
  \code{lm()} and \code{survival::coxph()} build it, each term of the
  formula one base-learner, and \code{predict()} from new data with the
  fit's centring, levels and bases.
}
\usage{
\method{boost}{formula}(y, data = NULL, family = "gaussian", mstop = 100,
      nu = 0.1, weights, offset, subset, na.action, scale = FALSE,
      tau = 0.5, delta = NULL, ...)
learn_spline(x, df = 4, knots = 20, degree = 3, differences = 2,
             split_linear = FALSE, lambda = NULL)
learn_linear(x)
learn_factor(g, df = NULL)
learn_random(g, df = 4)
learn_varying(z, x, df = 4, knots = 20, degree = 3, lambda = NULL)
learn_surface(x1, x2, df = 6, knots = 10, degree = 3, lambda = NULL)
\method{predict}{vrelko_boost_formula}(object, newdata = NULL, mstop = NULL,
        type = NULL, ...)
\method{formula}{vrelko_boost_formula}(x, ...)
}
\arguments{
  \item{y}{a formula \code{response ~ terms}; the response a
    \code{survival::Surv()} object for \code{family = "cox"}.}
  \item{data}{a data frame (or list) holding the formula's variables;
    else they are taken from the formula's environment.}
  \item{family, mstop, nu, tau, delta}{as for \code{\link{boost}}.}
  \item{weights, offset, subset, na.action}{as \code{lm()} takes them:
    evaluated in \code{data}; \code{offset()} terms in the formula count
    too.}
  \item{scale}{\code{TRUE} to scale each numeric column, after centring,
    to standard deviation 1 (as \code{scale()} does; the weighted one with
    weights).}
  \item{x}{for \code{learn_spline} and \code{learn_linear}: a numeric
    variable (\code{learn_linear}: least squares on it centred by its
    weighted mean in the fit); for \code{formula}, a formula fit.}
  \item{df}{for \code{learn_spline}: the P-spline's degrees of freedom (as
    \code{\link{spline_pair}}); for \code{learn_factor}: \code{NULL} for
    least squares on the levels, or the degrees of freedom of a ridge
    penalty on them; for \code{learn_random}, those of the random
    intercept's ridge penalty; for \code{learn_varying} (above 2) and
    \code{learn_surface} (above 4), those of the penalised spline.}
  \item{knots, degree, differences}{as for \code{\link{spline_pair}}.}
  \item{lambda}{for the spline learners: \code{NULL} to choose the
    penalty's weight for \code{df} on the fit's weights, or the weight
    itself (from 0 upward; \code{df} is then ignored and the fit's
    \code{bases} give the df it yields).}
  \item{split_linear}{\code{TRUE} to fit the spline as two learners of
    their own: its linear part (\code{learn_linear(x)}) and its deviation
    from it, the P-spline restricted to fits that are orthogonal to the
    ones and to \code{x} under the weights (\code{df} is then the
    deviation's: \code{df = 1} makes it compete with the linear part on
    equal terms).  Named \code{"<name> (linear)"} and \code{"<name>
    (deviation)"}; \code{predict()} takes the variable's new values for
    each.}
  \item{g}{for \code{learn_factor} and \code{learn_random}: a factor (or
    values made one).}
  \item{z}{for \code{learn_varying}: the numeric variable whose
    coefficient varies smoothly with \code{x}.}
  \item{x1, x2}{for \code{learn_surface}: the two numeric variables of the
    surface.}
  \item{object}{a fit of the formula method.}
  \item{newdata}{a data frame with the formula's variables (not the
    response); \code{NULL} for the fitted values.}
  \item{type}{as for the fit's own \code{predict()} method (and
    \code{mstop} as there).}
  \item{...}{for \code{boost}: nothing (other arguments are refused); for
    \code{predict}, passed on.}
}
\details{
  Each term is one base-learner: a numeric term of one column is a linear
  learner on that column centred by its mean (the weighted mean with
  weights), so that the fit equals \code{boost(y, scale(x, scale =
  FALSE))} bit for bit; a factor, character or logical variable (or
  \code{learn_factor()}) is one learner on the indicators of its levels
  (least squares, or a ridge fit of the given degrees of freedom); a term
  of several columns (\code{poly(x, 2)}, interactions) is one learner of
  its centred columns by least squares; \code{learn_spline()} is a P-spline
  on the model frame's rows;
  \code{learn_random(g, df)} the ridge fit of the levels of \code{df}
  degrees of freedom; \code{learn_varying(z, x)} the P-spline of \code{x}
  with every row's basis times \code{z} (z times a smooth coefficient,
  second-difference penalty); \code{learn_surface(x1, x2)} the tensor
  product of the two variables' B-spline bases with a second-difference
  penalty in each direction (\eqn{P_1 \otimes I + I \otimes P_2}).  For
  every family but \code{"cox"} these are learners built from the data, as
  \code{boost(learners =)} takes them: the library computes their bases row
  by row and no n x k matrix is formed (the fit equals \code{boost(y, x,
  learners = )} on the same terms).  The
  offset is estimated as \code{boost()} does unless an offset is given.
  For \code{family = "cox"} every term must be one numeric column.

  \code{predict(fit, newdata)} builds each learner at the new rows with the
  fit's centring, scaling, levels (a level the fit did not see is an
  error) and spline bases (values outside the fit's range give a warning:
  the spline's basis is 0 there), and keeps \code{newdata}'s row names.
  \code{\link{cv_boost}} cross-validates such a fit, every learner built
  again on each fold's training rows.
}
\value{
  The fit of \code{\link{boost}} (class \code{"vrelko_boost_formula"}
  before the fit's own classes) with \code{terms}, \code{xlevels},
  \code{learners} (what each term became), \code{learner_terms} (the
  learner terms as the model frame holds them) and \code{bases} (each
  learner's knots, levels and penalty).  \code{learn_spline} and \code{learn_factor} return their
  variable marked with what the learner is to be.
}
\seealso{\code{\link{boost}}, \code{\link{cv_boost}}}
\examples{
mt <- mtcars
mt$cyl <- factor(mt$cyl)
fit <- boost(mpg ~ wt + cyl + learn_spline(hp, df = 3, knots = 8), data = mt, mstop = 200)
fit
predict(fit, mt[1:3, ])
logit <- boost(am ~ wt + hp, data = mtcars, family = "binomial", mstop = 100)
predict(logit, mtcars[1:3, ], type = "response")
}

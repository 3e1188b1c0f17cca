\name{boost_l2}
\alias{boost_l2}
\alias{print.vrelko_boost}
\alias{summary.vrelko_boost}
\alias{print.summary.vrelko_boost}
\alias{coef.vrelko_boost}
\alias{fitted.vrelko_boost}
\alias{predict.vrelko_boost}
\alias{plot.vrelko_boost}
\alias{[.vrelko_boost}
\alias{nobs.vrelko_boost}
\alias{residuals.vrelko_boost}
\alias{logLik.vrelko_boost}
\alias{deviance.vrelko_boost}
\alias{update.vrelko_boost}
\title{Component-Wise L2 Boosting with Degrees of Freedom and Corrected AIC}
\description{
  Fits a component-wise L2 boosting path with linear and smoother
  base-learners in the library, from one pass over the data: the cross
  products of the base-learners are formed once, and every step then costs
  work independent of the number of observations.  Gives the path, the
  weighted residual sum of squares, the degrees of freedom and the corrected
  AIC after every step, and the AIC's stopping step.
}
\usage{
boost_l2(y, x = NULL, smoothers = NULL, mstop = 100, nu = 0.1,
         weights = NULL, offset = NULL, chunks = NULL, cluster = NULL,
         learners = NULL)
\method{coef}{vrelko_boost}(object, mstop = NULL, ...)
\method{fitted}{vrelko_boost}(object, mstop = NULL, ...)
\method{predict}{vrelko_boost}(object, newx = NULL, newsmoothers = NULL,
        mstop = NULL, offset = NULL, type = NULL, ...)
\method{print}{vrelko_boost}(x, ...)
\method{summary}{vrelko_boost}(object, ...)
\method{print}{summary.vrelko_boost}(x, ...)
\method{plot}{vrelko_boost}(x, what = "risk", ...)
\method{[}{vrelko_boost}(x, i)
\method{nobs}{vrelko_boost}(object, ...)
\method{residuals}{vrelko_boost}(object, mstop = NULL, ...)
\method{logLik}{vrelko_boost}(object, mstop = NULL, ...)
\method{deviance}{vrelko_boost}(object, mstop = NULL, ...)
\method{update}{vrelko_boost}(object, formula., ..., evaluate = TRUE)
}
\arguments{
  \item{y}{numeric response, n values, finite.}
  \item{x}{\code{NULL} or a numeric n x p matrix: each column is a linear
    base-learner (least squares on that column with no intercept: centre
    the columns yourself).  For \code{print} and \code{plot}, the fit.}
  \item{smoothers}{\code{NULL} or a list of smoother base-learners, each a
    pair \code{list(left, right)} of n x k matrices: the fit of a residual
    r is \code{left \%*\% crossprod(right, r)} (as \code{hat_smoother(exact
    = FALSE)} takes them), for example from \code{\link{spline_pair}}.
    Pairs are used as given: a weighted smoother carries its weights in
    \code{right}.}
  \item{mstop}{number of steps, a whole number from 0.  For the methods:
    \code{NULL} for the fit's \code{stop}, or a step count up to the fit's.}
  \item{nu}{step length, a finite number above 0.}
  \item{weights}{\code{NULL} or n finite weights, at least 0 and not all
    0; they enter the residual sum of squares and the linear
    base-learners.}
  \item{offset}{\code{NULL} to start from the weighted mean of \code{y}
    (its degree of freedom is counted in \code{df}; its sums carry their
    rounding errors, so it is at least as exact as one from \code{sum()}),
    or a fixed start: a
    number or n values.  For \code{predict()}: the offset at the new data,
    needed when the fit's offset was a vector.  With \code{chunks}:
    \code{NULL} or one number (per-row offsets go in the chunks).}
  \item{chunks}{\code{NULL}, or the data as row chunks instead of
    \code{y}, \code{x}, \code{smoothers} and \code{weights}: a list
    whose elements are each a chunk \code{list(y = , x = , smoothers = ,
    weights = , offset = )} (\code{y} and at least one base-learner; the
    smoothers' \code{left} and \code{right} rows of that chunk; an
    \code{offset} per row in every chunk or in none), or a function of no
    arguments that returns one (it runs where the chunk is summarised: it
    can read a file or query a database there).  Every chunk must give the
    columns of the first (names included).  A chunk may carry learners
    built from the data instead of smoothers, \code{learners = list(...)}
    with the same terms and settings in every chunk (their rows of that
    chunk): each chunk is then loaded twice, first for the ranges of the
    learners' variables and the levels that hold weight (the knots cover the
    union of the ranges, the factors take every level with weight), then
    for its cross products on those bases; the penalties are solved for
    their df on the summed B^T W B, so the path is that of the same data in
    one piece.}
  \item{learners}{\code{NULL} or a (named) list of base-learners built
    from the data, instead of \code{smoothers}:
    \code{\link{learn_spline}(z, df, knots, degree, differences,
    split_linear)} P-splines
    (the library computes each one's B-spline basis row by row, its degree
    + 1 nonzero values; with \code{split_linear = TRUE} its linear part and
    its centred deviation, two learners), \code{learn_linear(x)} (x
    centred), \code{learn_varying(z, x)} (each row's basis of
    \code{x} times \code{z}), \code{learn_surface(x1, x2)} (the (degree +
    1)^2 products of the two variables' rows: their tensor product,
    penalised along both), and \code{learn_factor(g, df = NULL)} and
    \code{learn_random(g, df = 4)} factors (one indicator a row; the
    levels' weighted means, unpenalised or under the ridge penalty that
    gives \code{df}, on the levels that hold weight).  Each one's penalty
    for its \code{df} is solved on the fit's weights, and the cross
    products with the other learners and the columns of \code{x} are formed
    from the nonzero values alone, so no n x k factor is formed.  A
    factor's penalty solve is diagonal (k values); where the factors'
    levels make more than 2046 columns with the rest, the path is formed
    from their cross products by level, a step costing O(levels), and the
    fit has no degrees of freedom (\code{df} NaN, so no corrected AIC:
    choose \code{mstop} with \code{\link{cv_boost}}).  The path
    equals that of the same learners given as dense pairs (the same basis,
    penalty and lambda) to rounding.  With \code{chunks}, give them in the
    chunks (above).}
  \item{cluster}{with \code{chunks}: \code{NULL} to load and summarise
    the chunks one after the other in this process, a cluster from
    \code{parallel::makeCluster()} (its workers must have the package), or
    a whole number of forked processes, as \code{\link{cross_validate}}
    takes it.}
  \item{object}{a fit of \code{boost_l2()}.}
  \item{what}{for \code{plot}: \code{"risk"} (the risk and, for squared
    error, the corrected AIC along the path), \code{"coefficients"} (the
    linear base-learners' coefficient paths, \code{\link{coef_paths}}),
    \code{"importance"} (\code{\link{importance}}) or \code{"effects"}
    (each \code{learn_spline()} term's fitted effect against its variable,
    with a rug, for a fit of \code{\link{boost.formula}}).}
  \item{formula.}{for \code{update} of a formula fit: changes to the
    formula, as \code{update.formula()} takes them.}
  \item{evaluate}{for \code{update}: \code{FALSE} to return the call
    without fitting it.}
  \item{i}{for \code{fit[i]}: a step count, giving the fit after its first
    \code{i} steps, the fields of a fit of \code{i} steps (its corrected
    AIC's stop among them); names or flags pick fields, as on a list.}
  \item{newx}{the linear columns at new data: a matrix (or data frame) with
    the columns of \code{x}, matched by name where both have column names
    (a missing one is an error that names it), else by position.  The
    predictions carry \code{newx}'s row names.}
  \item{newsmoothers}{a list with each smoother's \code{left} at the new
    data (for a \code{\link{spline_pair}}, \code{predict(pair, newvalues)});
    for a fit with \code{learners}, each learner's new values of its
    variable (beyond the range of a spline's values, or at a level a factor
    did not see, the effect is 0 and a warning says so).}
  \item{type}{\code{NULL} or \code{"link"}: the linear predictor.  For a Cox
    fit (\code{\link{boost_cox}}) also \code{"lp"} (the same) or
    \code{"risk"} (its exponential).}
  \item{...}{not used.}
}
\details{
  Path positions count the columns of \code{x} first, then the elements of
  \code{smoothers}.  Each step fits every base-learner to the current
  residual, takes the one with the smallest weighted residual sum of
  squares (ties: the lowest position) and adds \code{nu} times its fit.  A
  base-learner whose fit is zero for every residual (a zero column, a pair
  with a zero factor) is never selected, and \code{summary()} lists it.

  The data enter through the cross products of the base-learners' columns,
  Z^T W Z and R^T Z (Z the columns of \code{x} and the left factors, R the
  right factors), each element summed over the rows in ascending order in
  the library's cross-product kernel: O(n K^2) work for K columns.  Every
  step then updates the inner products of the residual with the columns by
  one column of these products: O(K w) work, with no pass over the rows.
  With more columns than rows (or more than 2048 columns) the cross
  products of a linear base-learner are formed only when it is first
  selected, so memory grows with the selected columns, not with p^2.  The
  results are identical bit for bit on every run, path and processor; the
  path is that of the loop over all rows (tested on swiss, designs with
  weights, offsets and smoothers, and p > n), with risks and fitted values
  equal to its own to about 1e-12 relative.  The risks are formed from the
  cross products as rss0 - beta^T (c0 + c), so they carry the rounding of
  the first one (about sqrt(n) times the machine epsilon, relative to it);
  they do not build up errors over the steps.

  With \code{chunks}, each chunk is loaded and checked where it runs and
  its cross products (including those with the ones and the residual) are
  formed there by the same kernel; only these K x K summaries come back,
  and they are added in chunk order in this process.  The order is the
  definition: the same chunks give the same bits serially and on any
  number of workers.  One chunk gives the bits of the fit in one piece;
  several agree with it to about 1e-12 relative (the sums are split
  differently; with an estimated offset each chunk is centred on its own
  weighted mean, moved to the overall one when the summaries are added).
  The fit keeps no rows: \code{fitted()} refuses, and \code{predict()}
  gives the fitted values chunk by chunk.  A chunk that fails to load or
  to pass the checks, or whose columns differ from the first chunk's,
  raises an error of class \code{"vrelko_chunk_error"} (and
  \code{"vrelko_error"}) naming it, with field \code{chunk}; on a
  cluster no further chunk is started and the running ones are waited
  for, and a worker that dies is named (the cluster goes on with the
  others).  A chunk's cross products take K^2 doubles: data with many
  columns is better fitted in one piece, where the lazy form applies.

  The degrees of freedom after step m are the trace of the map from y to
  the fitted values, the estimated offset included, computed by the
  factored hat recursion of \code{\link{hat_linear}(exact = FALSE)} on the
  cross products already formed.  The corrected AIC is
  \code{log(risk / sum(w)) + (1 + df / n) / (1 - (df + 2) / n)} with n the
  number of positive weights, \code{Inf} once df + 2 >= n.

  A fit never comes back with a risk that is not finite: the fit runs, and
  where its risk is Inf or NaN at some step it stops with an error of class
  \code{"vrelko_range_error"} (field \code{step}) that names the step and
  the cause (at step 0: \code{y} or \code{offset} too large in scale, so
  that the weighted sum of squares overflows; later: the steps overflow,
  \code{nu} being too large for the data).  Where no base-learner can be
  selected, the error says why: a column whose weighted sum of squares
  overflows or underflows to 0 (rescale it), every column 0 at the positive
  weights, or residuals that left the double range.  Every error is of
  class \code{"vrelko_error"} and names the function.
}
\value{
  \code{boost_l2()}: a list of class \code{"vrelko_boost"} with
  \item{path}{the selected position of every step, named by the
    base-learners' labels (the column names of \code{x} and the names of
    \code{smoothers}).}
  \item{risk}{the weighted residual sum of squares after 0 to \code{mstop}
    steps.}
  \item{df}{the degrees of freedom after every step (NaN for a fit held
    by its factor learners' levels, above).}
  \item{aic}{the corrected AIC after every step (NaN likewise).}
  \item{stop}{the step with the smallest corrected AIC (0 when
    \code{mstop} is 0).}
  \item{offset, mstop, nu, excluded}{the offset used, the settings, and
    which base-learners can never be selected.}
  \item{n, chunks}{the number of rows, and of chunks for a chunked fit.}
  and what the methods need.  \code{coef()} gives the linear coefficients
  and each smoother's coefficients in the space of its \code{left} (a list
  of both when there are both); \code{fitted()} and \code{predict()} the
  fitted values, \code{residuals()} \code{y} minus them, after
  \code{mstop} steps: by default the fit's \code{stop} (the corrected
  AIC's step here; the last step for \code{\link{boost_cox}} and
  \code{\link{boost}}'s other families, whose residuals are the martingale
  residuals and the family's negative gradient).  \code{nobs()} counts the
  rows of positive weight.  \code{logLik()} (and so \code{AIC()}) where the
  loss is a likelihood: Gaussian with the variance estimated, its df the
  hat path's degrees of freedom plus one; Cox's log partial likelihood;
  binomial and Poisson; for the last three the df counts the base-learners
  selected (and the offset), not a trace.  Other families have none.
  \code{deviance()}: the weighted residual sum of squares for squared
  error, twice the negative log partial likelihood for Cox, and
  \code{glm()}'s deviance for binomial, Poisson and Gamma fits.
  \code{update()} evaluates the fit's call again with the arguments given
  (a formula fit's formula updated as \code{update.formula()} does), in
  the caller's frame, as \code{update()} does for \code{lm()}.
  \code{\link{cv_boost}} sets the stop by cross-validation.
}
\seealso{\code{\link{spline_pair}}, \code{\link{boost_l2_fold}},
  \code{\link{hat_linear}}, \code{\link{hat_smoother}}}
\examples{
x <- scale(as.matrix(swiss[, -1]))
fit <- boost_l2(swiss$Fertility, x, mstop = 300)
fit
fit$stop
coef(fit, mstop = fit$stop)
summary(fit)
plot(fit)

# A P-spline base-learner next to the linear ones
sp <- spline_pair(swiss$Education, df = 4)
fit2 <- boost_l2(swiss$Fertility, x[, -3], list(education = sp), mstop = 300)
table(names(fit2$path))
head(predict(fit2, x[1:3, -3], list(predict(sp, swiss$Education[1:3]))))

# The same spline built from the data in the library: no n x k factors
fit4 <- boost_l2(swiss$Fertility, x[, -3], mstop = 300,
                 learners = list(education = learn_spline(swiss$Education, df = 4)))
identical(unname(fit4$path), unname(fit2$path))
head(predict(fit4, x[1:3, -3], list(swiss$Education[1:3])))

# The same linear fit from three row chunks, two of them loaded by functions
rows <- split(seq_len(nrow(x)), rep(1:3, length.out = nrow(x)))
chunks <- lapply(rows, function(i) list(y = swiss$Fertility[i], x = x[i, ]))
chunks[2:3] <- lapply(chunks[2:3], function(ch) function() ch)
fit3 <- boost_l2(chunks = chunks, mstop = 300)
identical(fit3$path, fit$path)
max(abs(fit3$risk / fit$risk - 1))
}

# The generics R users reach for on a boosting fit beyond coef() and
# predict(): deviance(), update(), the risk reduction per base-learner
# (importance()), and plots of the coefficient paths and of smooth effects.

deviance.vrelko_boost <- function(object, mstop = NULL, ...) {
  m <- fit_steps(object, mstop)
  fam <- if (is.null(object$family)) "gaussian" else object$family
  if (fam == "gaussian") return(object$risk[m + 1L])
  if (fam == "cox") return(2 * object$risk[m + 1L])
  if (!fam %in% c("binomial", "poisson", "gamma") || !is.null(object$family_object))
    abort("family \"%s\" has no deviance: compare its fits by their risk", fam)
  need_rows(object, "its deviance needs the rows")
  y <- object$y
  w <- if (is.null(object$weights)) rep(1, object$n) else object$weights
  mu <- fitted(object, mstop = m)
  # glm()'s deviance residuals, summed; y log(y / mu) is 0 where y is.
  ylog <- function(a, b) ifelse(a == 0, 0, a * log(a / b))
  sum(w * switch(fam,
    binomial = 2 * (ylog(y, mu) + ylog(1 - y, 1 - mu)),
    poisson = 2 * (ylog(y, mu) - (y - mu)),
    gamma = 2 * (-log(y / mu) + (y - mu) / mu)))
}

# The fit of the call with some arguments replaced (and, for a formula fit,
# the formula updated as update.formula() does), as update() does for lm().
update.vrelko_boost <- function(object, formula., ..., evaluate = TRUE) {
  call <- object[["call"]]
  if (!is.call(call)) abort("'object' holds no call to update")
  if (!missing(formula.)) {
    if (!inherits(object, "vrelko_boost_formula")) abort("'formula.' updates the formula of a formula fit only")
    call$y <- stats::update.formula(stats::formula(object$terms), formula.)
  }
  extras <- match.call(expand.dots = FALSE)$...
  for (name in names(extras)) call[[name]] <- extras[[name]]
  if (evaluate) eval(call, parent.frame()) else call
}

formula.vrelko_boost_formula <- function(x, ...) stats::formula(x$terms)

# The decrease of the risk each base-learner's steps brought, over the
# first m steps.
importance <- function(fit, mstop = NULL) {
  if (!inherits(fit, "vrelko_boost")) abort("'fit' must be a boosting fit")
  m <- fit_steps(fit, mstop)
  steps <- seq_len(m)
  gain <- fit$risk[steps] - fit$risk[steps + 1L]
  by <- factor(fit$labels[fit$path[steps]], levels = fit$labels)
  out <- vapply(split(gain, by), sum, 0)
  structure(sort(out, decreasing = TRUE), steps = m, class = "vrelko_importance")
}

print.vrelko_importance <- function(x, ...) {
  cat(sprintf("Risk reduction per base-learner over %d steps:\n", attr(x, "steps")))
  print(unclass(x)[seq_along(x)], ...)
  invisible(x)
}

# A learner term's label as its variable, for the axes: learn_spline(Wind,
# df = 3) as "Wind".
short_label <- function(label)
  ifelse(grepl("^learn_[a-z]+\\(", label), vapply(label, function(l) all.vars(str2lang(l))[1L], ""), label)

plot.vrelko_importance <- function(x, ...) {
  shown <- rev(x[x > 0])
  plot_with(graphics::barplot, list(height = unclass(shown)[seq_along(shown)], horiz = TRUE, las = 1,
                                    names.arg = short_label(names(shown)),
                                    xlab = "risk reduction", main = "Importance of the base-learners"), list(...))
  invisible(x)
}

# The coefficients of the linear base-learners after every step (steps x p).
coef_paths <- function(fit) {
  p <- linear_count(fit)
  if (!p) abort("'fit' has no linear base-learner")
  b <- matrix(0, fit$mstop, p, dimnames = list(NULL, fit$labels[seq_len(p)]))
  if (!fit$mstop) return(b)
  # Each step's increments follow the earlier steps' in inc.
  starts <- c(0L, cumsum(fit$widths[fit$path]))[seq_len(fit$mstop)]
  step <- matrix(0, fit$mstop, p)
  lin <- which(fit$path <= p)
  step[cbind(lin, fit$path[lin])] <- fit$inc[starts[lin] + 1L]
  b[] <- apply(step, 2L, cumsum)
  b
}

plot_coef_paths <- function(fit, ...) {
  b <- coef_paths(fit)
  plot_with(graphics::matplot, list(x = seq_len(nrow(b)), y = b, type = "l", lty = 1, xlab = "boosting step",
                                    ylab = "coefficient", main = "Coefficient paths"), list(...))
  graphics::abline(v = fit$stop, lty = 3)
  invisible(b)
}

# The fitted contribution of every smooth term of a formula fit against its
# variable, with a rug of the data.
plot_effects <- function(fit, mstop = NULL, ...) {
  if (!inherits(fit, "vrelko_boost_formula")) abort("'fit' must be a formula fit: its terms carry their variables")
  co <- coef_steps(fit, fit_steps(fit, mstop))$smoothers
  splines <- names(fit$learners)[vapply(fit$learners, function(s) s$kind == "spline", FALSE)]
  if (!length(splines)) abort("'fit' has no learn_spline() term")
  for (label in splines) {
    s <- fit$learners[[label]]
    grid <- seq(min(s$values), max(s$values), length.out = 200)
    parts <- if (isTRUE(s$split)) paste(label, c("(linear)", "(deviation)")) else label
    effect <- Reduce(`+`, lapply(parts, function(l) basis_times(learner_rows_at(fit$bases[[l]], grid), co[[l]])))
    variable <- short_label(label)
    plot_with(graphics::plot, list(x = grid, y = effect, type = "l", xlab = variable, ylab = "partial effect",
                                   main = sprintf("Effect of %s", variable)), list(...))
    graphics::rug(s$values)
  }
  invisible(fit)
}

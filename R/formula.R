# The formula interface of boost(): a model frame as lm() and coxph() build
# it (data, weights, offset, subset, na.action), each term one base-learner
# (a numeric column, centred; a factor, a term of several columns and the
# learn_*() terms as learners built from the data), the fit of boost() on
# them, and predict() from new data with the same centring, levels and
# bases.

boost <- function(y, ...) UseMethod("boost")

# What a fit's methods use when no step is given: said by print().
print_stop_rule <- function(x) {
  if (!is.null(x[["stop_rule"]]))
    cat(sprintf("%s stops at step %d: coef(), fitted(), predict() and residuals() use it unless given 'mstop'\n",
                x[["stop_rule"]], x$stop))
  else if (!is.null(x[["family"]]) && !identical(x$family, "gaussian"))
    cat("no stopping rule: coef(), fitted(), predict() and residuals() use the last step unless given 'mstop'; cv_boost() chooses one\n")
}

# A method's call as a call of the generic, so that update() and
# cv_boost() call boost() again.
generic_call <- function(call) {
  call[[1L]] <- as.name("boost")
  call
}

# Arguments that no method takes are refused, not dropped.
no_dots <- function(...) {
  if (...length()) {
    given <- names(list(...))
    if (is.null(given)) given <- rep("", ...length())
    given[!nzchar(given)] <- "(unnamed)"
    abort("unused argument%s: %s", if (length(given) > 1L) "s" else "", paste(given, collapse = ", "))
  }
}

# A term of a formula (or a value anywhere): x itself, marked with what the
# learner is to be.
learner_term <- function(x, kind, spec) structure(x, class = c(paste0("vrelko_learn_", kind), "vrelko_learn"),
                                                   spec = spec)

learn_spline <- function(x, df = 4, knots = 20, degree = 3, differences = 2, split_linear = FALSE, lambda = NULL) {
  x <- as_doubles(unclass(x), "x")
  differences <- check_count(differences, "differences")
  if (differences < 1L) abort("'differences' must be a whole number from 1 upward")
  check_flag(split_linear, "split_linear")
  learner_term(x, "spline", list(df = df, knots = knots, degree = degree, differences = differences,
                                 split_linear = split_linear, lambda = check_lambda(lambda)))
}

# A linear learner on x, centred by its weighted mean in the fit.
learn_linear <- function(x) learner_term(as_doubles(as.double(unclass(x)), "x"), "linear", list())

learn_factor <- function(g, df = NULL) {
  if (!is.null(df) && (!is.numeric(df) || length(df) != 1L || !is.finite(df) || df <= 0))
    abort("'df' must be NULL (no penalty) or a number above 0")
  learner_term(as.factor(g), "factor", list(df = df))
}

# A random intercept: the levels' ridge fit of df degrees of freedom.
learn_random <- function(g, df = 4) {
  if (!is.numeric(df) || length(df) != 1L || !is.finite(df) || df <= 0) abort("'df' must be a number above 0")
  learner_term(as.factor(g), "factor", list(df = df))
}

# Two numeric variables of one length as the columns of a marked matrix.
two_columns <- function(a, b, names) {
  a <- as_doubles(unclass(a), names[1L]); b <- as_doubles(unclass(b), names[2L])
  if (length(a) != length(b)) abort("'%s' and '%s' must have the same length", names[1L], names[2L])
  m <- cbind(a, b)
  colnames(m) <- names
  m
}

# z times a P-spline of x: a coefficient of z that varies smoothly with x.
learn_varying <- function(z, x, df = 4, knots = 20, degree = 3, lambda = NULL)
  learner_term(two_columns(z, x, c("z", "x")), "varying", list(df = df, knots = knots, degree = degree,
                                                              lambda = check_lambda(lambda)))

# A smooth surface in x1 and x2: the tensor product of their P-spline bases,
# penalised in both directions.
learn_surface <- function(x1, x2, df = 6, knots = 10, degree = 3, lambda = NULL)
  learner_term(two_columns(x1, x2, c("x1", "x2")), "surface", list(df = df, knots = knots, degree = degree,
                                                                  lambda = check_lambda(lambda)))

# A learner's fixed penalty weight: NULL (chosen for df) or a number from 0.
check_lambda <- function(lambda) {
  if (!is.null(lambda) && (!is.numeric(lambda) || length(lambda) != 1L || !is.finite(lambda) || lambda < 0))
    abort("'lambda' must be NULL (chosen for 'df') or a number from 0 upward")
  if (is.null(lambda)) NULL else as.double(lambda)
}

# The settings of a spline basis (spline_pair() and the learner terms),
# checked; k basis functions per variable, dims variables.
spline_settings <- function(s, dims, null = 2^dims) {
  knots <- check_count(s$knots, "knots")
  degree <- check_count(s$degree, "degree")
  if (knots < 1L) abort("'knots' must be at least 1")
  if (degree < 1L) abort("'degree' must be at least 1")
  k <- (knots + degree + 1L)^dims
  # A fixed lambda sets the penalty; df then follows from it.
  if (!is.null(s$lambda)) return(list(knots = knots, degree = degree, df = NA_real_, k = knots + degree + 1L))
  if (!is.numeric(s$df) || length(s$df) != 1L || !is.finite(s$df) || s$df <= null || s$df >= k)
    abort("'df' must lie above %d and below the %d basis functions", as.integer(null), as.integer(k))
  list(knots = knots, degree = degree, df = s$df, k = knots + degree + 1L)
}

# The values of a factor term as a factor (a learn_factor() term keeps its
# levels under its own class).
term_factor <- function(v) {
  if (inherits(v, "vrelko_learn_factor")) v <- structure(as.integer(unclass(v)), levels = attr(v, "levels"), class = "factor")
  # A factor as it is (a level no row holds carries no weight and is left
  # out by the learner); anything else as its levels.
  if (is.factor(v)) v else factor(v)
}

# Rows picked from a marked term keep its marks (model.frame() subsets).
`[.vrelko_learn` <- function(x, i, ...) {
  keep <- attributes(x)[c("class", "spec", "levels")]
  out <- if (is.matrix(x)) unclass(x)[i, , drop = FALSE] else unclass(x)[i]
  attributes(out) <- c(attributes(out), keep[!vapply(keep, is.null, FALSE)])
  out
}

boost.formula <- function(y, data = NULL, family = "gaussian", mstop = 100, nu = 0.1, weights, offset,
                          subset, na.action, scale = FALSE, tau = 0.5, delta = NULL, ...) {
  no_dots(...)
  check_flag(scale, "scale")
  mf <- match.call(expand.dots = FALSE)
  at <- match(c("y", "data", "subset", "weights", "na.action", "offset"), names(mf), 0L)
  mf <- mf[c(1L, at)]
  names(mf)[names(mf) == "y"] <- "formula"
  mf$drop.unused.levels <- TRUE
  mf[[1L]] <- quote(stats::model.frame)
  mf <- eval(mf, parent.frame())
  tt <- attr(mf, "terms")
  response <- stats::model.response(mf)
  if (is.null(response)) abort("'y' must be a formula with a response: y ~ terms")
  w <- stats::model.weights(mf)
  off <- stats::model.offset(mf)
  labels <- attr(tt, "term.labels")
  if (!length(labels)) abort("the formula has no term: give at least one base-learner")
  if (attr(tt, "intercept") == 0L && is.null(off))
    abort("the formula drops the intercept: give an offset instead (offset(...) or 'offset')")
  cox <- identical(family, "cox")
  if (cox && !inherits(response, "Surv")) abort("family \"cox\" needs a Surv() response")
  x <- NULL
  specs <- list()
  # The smooth, factor and multi-column terms are learners built from the
  # data (basis rows, no n x k factor).
  terms <- list()
  for (label in labels) {
    v <- mf[[label]]
    what <- sprintf("term '%s'", label)
    if (!is.null(v) && inherits(v, c("vrelko_learn_spline", "vrelko_learn_varying", "vrelko_learn_surface"))) {
      terms[[label]] <- v
      specs[[label]] <- list(kind = sub("^vrelko_learn_", "", class(v)[1L]), values = unclass(v),
                             split = isTRUE(attr(v, "spec")$split_linear))
      next
    }
    if (!is.null(v) && (is.factor(v) || is.character(v) || is.logical(v) || inherits(v, "vrelko_learn_factor"))) {
      f <- droplevels(term_factor(v))
      if (nlevels(f) < 2L) abort("%s has fewer than two levels", what)
      terms[[label]] <- learner_term(f, "factor", list(df = if (inherits(v, "vrelko_learn_factor")) attr(v, "spec")$df))
      specs[[label]] <- list(kind = "factor", levels = levels(f))
      next
    }
    # Any other term: its model-matrix columns, centred (and scaled when
    # asked); one column is a linear learner, several one learner of all.
    mm <- term_columns(tt, label, mf)
    centre <- if (is.null(w)) colMeans(mm) else colSums(w * mm) / sum(w)
    mm <- sweep(mm, 2L, centre)
    sc <- NULL
    if (scale) {
      sc <- sqrt(if (is.null(w)) colSums(mm^2) / (nrow(mm) - 1) else colSums(w * mm^2) / sum(w))
      sc[!(sc > 0)] <- 1
      mm <- sweep(mm, 2L, sc, "/")
    }
    if (ncol(mm) == 1L) {
      x <- cbind(x, mm)
      colnames(x)[ncol(x)] <- label
      specs[[label]] <- list(kind = "linear", centre = centre, scale = sc)
    } else {
      terms[[label]] <- learner_term(mm, "columns", list())
      specs[[label]] <- list(kind = "columns", centre = centre, scale = sc)
    }
  }
  fit <- boost.default(response, x, family = family, mstop = mstop, nu = nu, weights = w, offset = off, tau = tau,
                       delta = delta, learners = if (length(terms)) terms)
  fit$call <- generic_call(match.call())
  # The rows of data the model frame holds (after subset and na.action), so
  # that cross-validation can rebuild the learners on a fold's rows.
  fit$data_rows <- if (is.data.frame(data)) match(row.names(mf), row.names(data))
  fit$terms <- tt
  fit$xlevels <- stats::.getXlevels(tt, mf)
  fit$learners <- specs
  fit$formula_offset <- !is.null(off)
  fit$weights_given <- w
  fit["learner_terms"] <- list(if (length(terms)) terms)
  class(fit) <- c("vrelko_boost_formula", class(fit))
  fit
}

# The model-matrix columns of one term of the model frame, without the
# intercept.
term_columns <- function(tt, label, mf) {
  one <- stats::terms(stats::reformulate(label, intercept = TRUE), data = mf)
  mm <- stats::model.matrix(one, mf)
  mm[, colnames(mm) != "(Intercept)", drop = FALSE]
}

predict.vrelko_boost_formula <- function(object, newdata = NULL, mstop = NULL, type = NULL, ...) {
  # The method of the fit's own class.
  pred <- if (inherits(object, "vrelko_boost_family")) predict.vrelko_boost_family else predict.vrelko_boost
  if (is.null(newdata)) return(pred(object, mstop = mstop, type = type, ...))
  des <- formula_design(object, newdata)
  f <- pred(object, newx = des$x, newsmoothers = des$lefts, mstop = mstop, offset = des$offset, type = type, ...)
  if (!is.null(rownames(newdata))) names(f) <- rownames(newdata)
  f
}

# The learners of a formula fit at the rows of newdata: the linear columns
# (x), the smoothers' left factors (lefts) and the offset the formula gives
# there (NULL when the fit has none).
formula_design <- function(object, newdata) {
  if (!is.data.frame(newdata) && !is.list(newdata)) abort("'newdata' must be a data frame")
  tt <- stats::delete.response(object$terms)
  frame <- function(xlev) tryCatch(stats::model.frame(tt, newdata, na.action = stats::na.pass, xlev = xlev),
                                   error = function(e) abort("'newdata': %s", conditionMessage(e)))
  # Levels the fit did not see, named by their term before model.frame()
  # refuses them.
  mf <- frame(NULL)
  for (label in names(object$learners)) {
    s <- object$learners[[label]]
    if (s$kind != "factor") next
    f <- as.character(term_factor(mf[[label]]))
    unknown <- setdiff(unique(f[!is.na(f)]), s$levels)
    if (length(unknown))
      abort("'newdata': term '%s' has level%s %s that the fit did not see", label,
            if (length(unknown) > 1L) "s" else "", paste(sprintf("'%s'", unknown), collapse = ", "))
  }
  mf <- frame(object$xlevels)
  newx <- NULL
  news <- list()
  for (label in names(object$learners)) {
    s <- object$learners[[label]]
    v <- mf[[label]]
    # A learner built from the data takes its variables' values; the columns
    # of the others are centred and scaled as in the fit.
    if (s$kind %in% c("spline", "varying", "surface", "factor")) {
      # A split spline is two learners of the same variable.
      for (part in if (isTRUE(s$split)) paste(label, c("(linear)", "(deviation)")) else label)
        news[[part]] <- if (s$kind == "factor") term_factor(v) else unclass(v)
      next
    }
    mm <- sweep(term_columns(tt, label, mf), 2L, s$centre)
    if (!is.null(s$scale)) mm <- sweep(mm, 2L, s$scale, "/")
    if (s$kind == "linear") {
      newx <- cbind(newx, mm)
      colnames(newx)[ncol(newx)] <- label
    } else news[[label]] <- mm
  }
  offset <- if (object$formula_offset) {
    off <- stats::model.offset(mf)
    if (is.null(off)) abort("'newdata' must give the offset the fit was given through 'offset': add it to the formula as offset(...)")
    off
  }
  list(x = newx, lefts = if (length(news)) unname(news), offset = offset)
}

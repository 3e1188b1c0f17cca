# Component-wise gradient boosting with a family: squared error (boost_l2),
# the Cox partial likelihood (boost_cox), and binomial, Poisson, Gamma,
# Huber, quantile and expectile losses whose step loop runs in the library;
# a custom family whose gradient and risk come from R, the learners' fits
# and the selection in the library; the methods of a fit; a fold function.

family_codes <- c(gaussian = 0L, binomial = 1L, poisson = 2L, gamma = 3L, huber = 4L, quantile = 5L,
                  expectile = 6L)
family_names <- c(names(family_codes), "cox")

boost_family <- function(ngradient, risk, offset, name = "custom") {
  for (a in c("ngradient", "risk", "offset"))
    if (!is.function(get(a))) abort("'%s' must be a function", a)
  if (!is.character(name) || length(name) != 1L || is.na(name) || !nzchar(name))
    abort("'name' must be a non-empty string")
  structure(list(ngradient = ngradient, risk = risk, offset = offset, name = name), class = "vrelko_family")
}

print.vrelko_family <- function(x, ...) {
  cat(sprintf("Boosting family '%s' from R: ngradient(y, f, w), risk(y, f, w), offset(y, w)\n", x$name))
  invisible(x)
}

# The family argument: a built-in name or a boost_family() object.
match_family <- function(family) {
  if (inherits(family, "vrelko_family")) return(family)
  if (!is.character(family) || length(family) != 1L || is.na(family) || !(family %in% family_names))
    abort("'family' must be one of %s, or a family from boost_family()",
          paste(sprintf("\"%s\"", family_names), collapse = ", "))
  family
}

# y as the family needs it, or an error that names the family and the rows
# outside its support.
family_response <- function(y, family) {
  if (family == "binomial") {
    if (is.factor(y)) {
      if (nlevels(y) != 2L) abort("family \"binomial\": a factor 'y' must have two levels (found %d)", nlevels(y))
      if (anyNA(y)) abort("family \"binomial\": 'y' holds NA at %s", positions_text(which(is.na(y))))
      return(as.double(as.integer(y) - 1L))
    }
    y <- as_doubles(y, "y")
    bad <- which(!(y %in% c(0, 1)))
    if (length(bad)) abort_classed("vrelko_support_error", list(rows = bad),
                                   "family \"binomial\": 'y' must be 0 or 1 (or logical, or a two-level factor); not at %s",
                                   positions_text(bad))
    return(y)
  }
  y <- as_doubles(y, "y")
  check_finite_values(y, "y")
  bad <- switch(family,
                poisson = which(y < 0 | y != trunc(y)),
                gamma = which(y <= 0),
                integer(0))
  if (length(bad))
    abort_classed("vrelko_support_error", list(rows = bad), "family \"%s\": 'y' must be %s; not at %s", family,
                  if (family == "poisson") "a count (a whole number from 0 upward)" else "above 0",
                  positions_text(bad))
  y
}

check_tau <- function(tau) {
  if (!is.numeric(tau) || length(tau) != 1L || is.na(tau) || !(tau > 0 && tau < 1))
    abort("'tau' must be a number strictly between 0 and 1")
  as.double(tau)
}

boost.default <- function(y, x = NULL, smoothers = NULL, family = "gaussian", mstop = 100, nu = 0.1,
                          weights = NULL, offset = NULL, tau = 0.5, delta = NULL, learners = NULL, ...) {
  no_dots(...)
  family <- match_family(family)
  learners <- expand_learners(learners)
  if (!is.null(learners) && !is.null(smoothers)) abort("give 'smoothers' (pairs) or 'learners', not both")
  if (identical(family, "gaussian")) {
    fit <- boost_l2(y, x, smoothers, mstop = mstop, nu = nu, weights = weights, offset = offset, learners = learners)
    fit$family <- "gaussian"
    fit$call <- generic_call(match.call())
    return(fit)
  }
  if (identical(family, "cox")) {
    if (!is.null(smoothers)) abort("family \"cox\" takes linear columns in 'x' and learners built from the data in 'learners', not smoother pairs")
    fit <- boost_cox(y, x, mstop = mstop, nu = nu, weights = weights, offset = offset, learners = learners)
    fit$call <- generic_call(match.call())
    return(fit)
  }
  mstop <- check_count(mstop, "mstop")
  if (!is.numeric(nu) || length(nu) != 1L || !is.finite(nu) || nu <= 0)
    abort("'nu' must be a finite number above 0")
  custom <- inherits(family, "vrelko_family")
  name <- if (custom) family$name else family
  yv <- if (custom) as_doubles(y, "y") else family_response(y, family)
  if (!custom && family %in% c("quantile", "expectile")) tau <- check_tau(tau)
  if (!custom && family == "huber" && !is.null(delta) &&
      (!is.numeric(delta) || length(delta) != 1L || !is.finite(delta) || delta <= 0))
    abort("'delta' must be NULL (chosen at every step) or a finite number above 0")
  d <- boost_data(yv, x, smoothers, weights, if (is.null(offset)) 0 else offset, estimate = FALSE)
  p <- if (is.null(d$x)) 0L else ncol(d$x)
  if (d$n == 0L) abort("'y' has no element: a fit needs at least one row")
  if (!is.null(weights) && d$npos == 0L) abort("'weights' must have at least one value above 0")
  # Learners built from the data: their basis rows and penalty solves.
  L <- if (!is.null(learners)) build_learners(learners, d$n, d$w)
  held <- list(bases = lapply(L, function(l) unclass(l$rows)), solves = lapply(L, `[[`, "M"))
  nb <- length(d$pairs) + length(L)
  if (p + nb == 0L) abort("there is no base-learner: give 'x', 'smoothers', 'learners' or a combination")
  if (is.null(offset) && !custom) {
    m <- d$wy / d$wsum
    if ((family == "binomial" && (m <= 0 || m >= 1)) || (family %in% c("poisson", "gamma") && m <= 0))
      abort("family \"%s\": the loss-minimising offset is infinite (the weighted mean of 'y' is %s); give 'offset'",
            family, format(m))
  }
  off <- if (is.null(offset)) NULL else rep_len(as.double(d$offset), d$n)
  r <- if (custom) custom_path(family, d, held, off, nu, mstop)
       else library_call(.Call(.boost_family, d$x, d$pairs, held$bases, held$solves, d$y, d$w, off, family_codes[[family]],
                               c(if (family %in% c("quantile", "expectile")) tau else 0.5,
                                 if (is.null(delta)) NA_real_ else as.double(delta)),
                               as.double(nu), mstop),
                         function(message) family_trouble(message, name, nu))
  labels <- boost_labels(p, d$xnames, nb, if (length(L)) names(learners) else d$snames)
  widths <- c(rep.int(1L, p), vapply(d$pairs, function(pr) ncol(pr[[1L]]), 0L), vapply(L, function(l) l$rows$k, 0L))
  path <- r$path
  names(path) <- labels[path]
  structure(list(path = path, risk = r$risk, offset = if (is.null(offset)) r$offset else offset,
                 mstop = mstop, nu = as.double(nu), labels = labels, widths = widths,
                 inc = r$inc[seq_len(sum(widths[path]))], p = p, family = name,
                 family_object = if (custom) family, tau = if (!custom && family %in% c("quantile", "expectile")) tau,
                 delta = delta, x = d$x, lefts = c(lapply(d$pairs, `[[`, 1L), lapply(L, `[[`, "rows")), y = d$y,
                 weights = d$w, n = d$n, stop = mstop, call = generic_call(match.call()), f = r$f,
                 pairs = if (!custom) d$pairs, held = if (!custom && length(L)) held,
                 bases = if (length(L)) setNames(lapply(L, `[[`, "spec"), labels[p + seq_along(L)])),
            class = c("vrelko_boost_family", "vrelko_boost"))
}

# The message of a family fit whose library call failed: the step at which
# the gradient left the double range, and why.
family_trouble <- function(message, name, nu) {
  if (grepl("negative gradient is not finite", message, fixed = TRUE))
    return(sprintf("family \"%s\": %s: the linear predictor left the double range; 'nu' = %s is too large for the scale of 'y'",
                   name, message, format(nu)))
  NULL
}

# The path of a family from R: its gradient and risk each step, the fit
# and the selection in the library.
custom_path <- function(family, d, held, off, nu, mstop) {
  w1 <- if (is.null(d$w)) rep(1, d$n) else d$w
  if (is.null(off)) {
    c0 <- family$offset(d$y, w1)
    if (!is.numeric(c0) || length(c0) != 1L || !is.finite(c0))
      abort("family '%s': offset(y, w) must give one finite number", family$name)
    off_value <- as.double(c0)
    off <- rep(off_value, d$n)
  } else off_value <- NULL
  setup <- .Call(.family_setup, d$x, d$pairs, held$bases, held$solves, d$w)
  f <- off
  risk <- numeric(mstop + 1L)
  path <- integer(mstop)
  inc <- numeric(mstop * max(1L, vapply(d$pairs, function(pr) ncol(pr[[1L]]), 0L),
                             vapply(held$bases, `[[`, 0L, 3L)))
  at <- 0L
  risk_at <- function(f) {
    v <- family$risk(d$y, f, w1)
    if (!is.numeric(v) || length(v) != 1L || is.na(v))
      abort("family '%s': risk(y, f, w) must give one number", family$name)
    as.double(v)
  }
  risk[1L] <- risk_at(f)
  for (m in seq_len(mstop)) {
    u <- family$ngradient(d$y, f, w1)
    if (!is.numeric(u) || length(u) != d$n)
      abort("family '%s': ngradient(y, f, w) must give one number per row", family$name)
    # The selection, and f after the step; NA where u is not finite.
    s <- .Call(.family_select, d$x, d$pairs, held$bases, held$solves, d$w, setup, as.double(u), as.double(nu), f)
    if (is.na(s$best)) {
      if (!all(is.finite(u)))
        abort("family '%s': the negative gradient is not finite at step %d", family$name, m)
      abort("family '%s': no base-learner can be selected at step %d", family$name, m)
    }
    path[m] <- s$best
    inc[at + seq_along(s$coef)] <- s$coef
    at <- at + length(s$coef)
    f <- s$fit
    risk[m + 1L] <- risk_at(f)
  }
  list(path = path, inc = inc, risk = risk, f = f, offset = off_value)
}

# The family's negative gradient at the linear predictor f (its residuals).
family_gradient <- function(object, f) {
  if (!is.null(object$family_object))
    return(object$family_object$ngradient(object$y, f, if (is.null(object$weights)) rep(1, object$n) else object$weights))
  y <- object$y
  r <- y - f
  switch(object$family,
         binomial = y - 1 / (1 + exp(-f)),
         poisson = y - exp(f),
         gamma = y * exp(-f) - 1,
         huber = { d <- if (is.null(object$delta)) stats::quantile(abs(r), 0.5, type = 1, names = FALSE) else object$delta
                   pmin(pmax(r, -d), d) },
         quantile = ifelse(r < 0, object$tau - 1, object$tau),
         expectile = 2 * ifelse(r < 0, 1 - object$tau, object$tau) * r)
}

# The inverse link: the mean at the linear predictor.
family_mean <- function(object, f) {
  switch(object$family, binomial = 1 / (1 + exp(-f)), poisson = exp(f), gamma = exp(f), f)
}

predict.vrelko_boost_family <- function(object, newx = NULL, newsmoothers = NULL, mstop = NULL,
                                        offset = NULL, type = c("link", "response"), ...) {
  type <- match.arg(type)
  f <- if (is.null(newx) && is.null(newsmoothers))
    predict_steps(object, object$x, object$lefts, fit_steps(object, mstop), object$offset)
  else predict.vrelko_boost(object, newx = newx, newsmoothers = newsmoothers, mstop = mstop, offset = offset)
  if (length(f) != object$n && is.null(newx) && is.null(newsmoothers)) f <- rep_len(f, object$n)
  if (type == "response") family_mean(object, f) else f
}

fitted.vrelko_boost_family <- function(object, mstop = NULL, ...)
  predict(object, mstop = mstop, type = "response")

print.vrelko_boost_family <- function(x, ...) {
  p <- linear_count(x)
  nb <- length(x$widths) - p
  cat(sprintf("Component-wise gradient boosting, family \"%s\"%s: n = %d, %d step%s, nu = %s, %d linear and %d smoother base-learner%s\n",
              x$family, if (!is.null(x$tau)) sprintf(" (tau = %s)", format(x$tau)) else "", x$n, x$mstop,
              if (x$mstop == 1L) "" else "s", format(x$nu), p, nb, if (p + nb == 1L) "" else "s"))
  cat(sprintf("risk (the family's weighted loss): %s at the offset, %s after step %d\n",
              format(x$risk[1L], digits = 6), format(x$risk[x$mstop + 1L], digits = 6), x$mstop))
  print_stop_rule(x)
  invisible(x)
}

summary.vrelko_boost_family <- function(object, ...) {
  steps <- table(factor(names(object$path), levels = object$labels))
  structure(list(family = object$family, n = object$n, mstop = object$mstop, nu = object$nu,
                 risk = object$risk[c(1L, object$mstop + 1L)], coef = coef(object), steps = steps[steps > 0L],
                 stop = object$stop, stop_rule = object[["stop_rule"]]),
            class = "summary.vrelko_boost_family")
}

print.summary.vrelko_boost_family <- function(x, ...) {
  cat(sprintf("Component-wise gradient boosting, family \"%s\": n = %d, %d steps, nu = %s\n", x$family, x$n,
              x$mstop, format(x$nu)))
  cat(sprintf("risk: %s at the offset, %s after the last step\n", format(x$risk[1L], digits = 6),
              format(x$risk[2L], digits = 6)))
  co <- if (is.list(x$coef)) x$coef$linear else x$coef
  if (length(co)) { cat("linear coefficients (link scale, beside the offset):\n"); print(co) }
  if (length(x$steps)) { cat("steps per base-learner:\n"); print(x$steps) }
  print_stop_rule(x)
  invisible(x)
}

plot.vrelko_boost_family <- function(x, what = "risk", ...) {
  what <- check_what(what)
  if (what != "risk") return(plot_view(x, what, list(...)))
  plot_with(graphics::plot, list(x = c(0L, seq_len(x$mstop)), y = x$risk, type = "l", xlab = "boosting step",
                                 ylab = "weighted loss", main = sprintf("family \"%s\": risk", x$family)),
            list(...))
  invisible(x)
}

# The family's weighted loss on new rows after each step 1 .. mstop, per
# unit of weight: the fold function of cross_validate().
boost_fold <- function(y, x = NULL, smoothers = NULL, family = "gaussian", mstop = 100, nu = 0.1,
                       weights = NULL, tau = 0.5, delta = NULL, learners = NULL) {
  force(y); force(x); force(smoothers); force(family); force(mstop); force(nu); force(weights)
  force(tau); force(delta)
  learners <- expand_learners(learners)
  if (identical(family, "gaussian")) return(boost_l2_fold(y, x, smoothers, mstop, nu, weights, learners))
  if (identical(family, "cox")) return(boost_cox_fold(y, x, mstop, nu, weights, learners = learners))
  function(train, test) {
    # Through the namespace: a worker without the package says so.
    ns <- asNamespace("vrelkoDevel")
    rows <- function(m, i) if (is.null(m)) NULL else m[i, , drop = FALSE]
    sm <- lapply(smoothers, function(s) list(rows(s[[1L]], train), rows(s[[2L]], train)))
    # Learners built again on the training rows (knots, basis, the penalty
    # for the same df), evaluated at the test rows.
    fit <- ns$boost(if (is.factor(y)) y[train] else y[train], rows(x, train), if (length(sm)) sm,
                    family = family, mstop = mstop, nu = nu,
                    weights = if (!is.null(weights)) weights[train], tau = tau, delta = delta,
                    learners = if (!is.null(learners)) lapply(learners, function(v) v[train]))
    lefts <- if (is.null(learners)) lapply(smoothers, function(s) rows(s[[1L]], test))
             else lapply(seq_along(learners), function(b) ns$learner_rows_at(fit$bases[[b]], learners[[b]][test]))
    ns$family_path_risk(fit, rows(x, test), lefts, y[test], if (is.null(weights)) NULL else weights[test])
  }
}

# The weighted loss per unit of weight on new rows after each step.
family_path_risk <- function(fit, x, lefts, y, w) {
  yv <- if (inherits(fit$family_object, "vrelko_family")) as_doubles(y, "y") else family_response(y, fit$family)
  w1 <- if (is.null(w)) rep(1, length(yv)) else w
  vapply(seq_len(fit$mstop), function(m) {
    f <- predict_steps(fit, x, lefts, m, fit$offset)
    f <- rep_len(f, length(yv))
    family_loss(fit, yv, f, w1) / sum(w1)
  }, 0)
}

# The family's weighted loss (the risk the library reports), in R.
family_loss <- function(fit, y, f, w) {
  if (!is.null(fit$family_object)) return(fit$family_object$risk(y, f, w))
  r <- y - f
  l <- switch(fit$family,
              binomial = pmax(f, 0) + log1p(exp(-abs(f))) - y * f,
              poisson = exp(f) - y * f,
              gamma = y * exp(-f) + f,
              huber = { d <- if (is.null(fit$delta)) stats::quantile(abs(r), 0.5, type = 1, names = FALSE) else fit$delta
                        ifelse(abs(r) <= d, r^2 / 2, d * (abs(r) - d / 2)) },
              quantile = r * (fit$tau - (r < 0)),
              expectile = abs(fit$tau - (r < 0)) * r^2)
  sum(w * l)
}

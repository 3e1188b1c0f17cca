# Component-wise L2 boosting in the library: the path, its coefficients, the
# weighted residual sum of squares, the degrees of freedom and the corrected
# AIC after every step, from one pass over the data (the cross products of
# the base-learners); P-spline base-learners as factor pairs; the methods of
# a fit; a fold fit for cross_validate().

# A pair list(left, right) of element i of `smoothers`, both n x k doubles,
# finite (checked here unless `finite` is FALSE: see finite_after_cross()).
boost_pair <- function(s, i, n, labels, finite = TRUE) {
  what <- pair_label(i, labels)
  if (!is.list(s) || is.data.frame(s) || length(s) != 2L)
    abort("%s must be a pair list(left, right), as spline_pair() gives", what)
  lr <- pair_matrices(s, what, n)
  if (finite) check_finite_pair(lr, what)
  lr
}

pair_label <- function(i, labels)
  if (!is.null(labels) && nzchar(labels[i])) sprintf("element %d ('%s') of 'smoothers'", i, labels[i]) else
    sprintf("element %d of 'smoothers'", i)

check_finite_pair <- function(lr, what) {
  check_finite_matrix(lr[[1L]], sprintf("%s: 'left'", what), NULL)
  check_finite_matrix(lr[[2L]], sprintf("%s: 'right'", what), NULL)
}

# The finiteness of x and of the pairs, read off their cross products: a
# value that is NA, NaN or infinite makes its column's weighted square in G
# (x's, a left factor's: the terms are at least 0, so nothing cancels) or
# its right column's row of H (a product with every stacked column, ones
# or the residual among them) NA, NaN or infinite.  Only then is each
# matrix scanned, for the same message as the checks before the fit; a sum
# that overflows from finite values passes, as it does there.
finite_after_cross <- function(cr, d)
  if (!all(is.finite(diag(cr$G))) || !all(is.finite(cr$H))) finite_matrices(d)

finite_matrices <- function(d) {
  if (!is.null(d$x)) check_finite_matrix(d$x, "'x'")
  for (i in seq_along(d$pairs)) check_finite_pair(d$pairs[[i]], pair_label(i, d$snames))
}

# Refuses NA, NaN and infinities in a vector, saying how many and where.
check_finite_values <- function(v, name) {
  if (.Call(.finite_columns, v, 1L) > 0L) {
    at <- which(!is.finite(v))
    abort("'%s' holds %d value%s that %s NA, NaN or infinite, at %s", name, length(at),
          if (length(at) > 1L) "s" else "", if (length(at) > 1L) "are" else "is", positions_text(at))
  }
}

# nu checked: a finite number above 0, as a double.
check_nu_value <- function(nu) {
  if (!is.numeric(nu) || length(nu) != 1L || !is.finite(nu) || nu <= 0)
    abort("'nu' must be a finite number above 0")
  as.double(nu)
}

check_count <- function(x, name) {
  if (!is.numeric(x) || length(x) != 1L || is.na(x) || x < 0 || x != trunc(x) || x > .Machine$integer.max)
    abort("'%s' must be a whole number from 0 upward", name)
  as.integer(x)
}

# The checked data of one fit, or of one row chunk: y, x (NULL when it has
# no column), the pairs, the weights (NULL for all ones), n, the number and
# the sum of the positive weights, sum(w * y), and the offset: the weighted
# mean of y when `estimate`, else the given one.  finite = FALSE leaves the
# finiteness of x and the pairs to finite_after_cross().
boost_data <- function(y, x, smoothers, weights, offset, estimate, finite = TRUE) {
  y <- as_doubles(y, "y")
  n <- length(y)
  # y's finiteness and the sums in one pass of the library (its sums carry
  # their rounding errors: as exact as R's long double sum() or more); the
  # weights' own errors are raised below, in their order.
  wv <- if (is.numeric(weights) && length(weights) == n && is.null(dim(weights))) as_doubles(weights, "weights")
  totals <- .Call(.weighted_totals, y, wv)
  if (!totals[5L]) check_finite_values(y, "y")
  if (!is.null(x)) {
    x <- as_double_matrix(x, "x")
    if (nrow(x) != n) abort("'x' must have one row per element of 'y': %d rows, found %d", n, nrow(x))
    if (finite) check_finite_matrix(x, "'x'")
    if (ncol(x) == 0L) x <- NULL
  }
  if (is.null(smoothers)) smoothers <- list()
  if (!is.list(smoothers) || is.data.frame(smoothers))
    abort("'smoothers' must be NULL or a list of pairs list(left, right)")
  pairs <- lapply(seq_along(smoothers), function(i) boost_pair(smoothers[[i]], i, n, names(smoothers), finite))
  if (is.null(weights)) {
    w <- NULL
    npos <- n
    wsum <- n
    wy <- totals[1L]
  } else {
    w <- if (is.null(wv)) as_doubles(weights, "weights") else wv
    if (length(w) != n) abort("'weights' must have one value per element of 'y': %d, found %d", n, length(w))
    if (is.null(wv)) totals <- .Call(.weighted_totals, y, w)
    if (!totals[6L]) check_finite_values(w, "weights")
    if (totals[4L] > 0) abort("'weights' must be at least 0 (found %d below 0)", as.integer(totals[4L]))
    npos <- as.integer(totals[3L])
    wsum <- totals[2L]
    wy <- totals[1L]
  }
  if (estimate) {
    off <- if (n == 0L || wsum == 0) 0 else wy / wsum
  } else {
    off <- as_doubles(offset, "offset")
    if (length(off) != 1L && length(off) != n)
      abort("'offset' must be NULL, a number or one value per element of 'y'")
    check_finite_values(off, "offset")
  }
  # A pair with a factor of zeros fits zero to every residual (the library's
  # scan stops at the first value that is not 0).
  skip <- vapply(pairs, function(pr) as.integer(.Call(.all_zero, pr[[1L]]) || .Call(.all_zero, pr[[2L]])), 0L)
  list(y = y, x = x, pairs = pairs, w = w, n = n, npos = npos, wsum = wsum, wy = wy, offset = off,
       skip = skip, xnames = colnames(x), snames = names(smoothers))
}

# The labels of the base-learners: x's column names (x1, ... without), then
# the smoothers' names (s1, ... without).
boost_labels <- function(p, xnames, nb, snames) {
  c(if (p) (if (is.null(xnames)) paste0("x", seq_len(p)) else xnames),
    if (nb) (if (is.null(snames)) paste0("s", seq_len(nb))
             else ifelse(nzchar(snames), snames, paste0("s", seq_len(nb)))))
}

boost_l2 <- function(y, x = NULL, smoothers = NULL, mstop = 100, nu = 0.1, weights = NULL,
                     offset = NULL, chunks = NULL, cluster = NULL, learners = NULL) {
  mstop <- check_count(mstop, "mstop")
  nu <- check_nu_value(nu)
  if (!is.null(learners))
    return(boost_l2_learners(y, x, smoothers, expand_learners(learners), mstop, nu, weights, offset, chunks, cluster,
                             match.call()))
  if (!is.null(chunks))
    return(boost_chunks(chunks, cluster, mstop, nu, offset, match.call(),
                        given = !missing(y) || !is.null(x) || !is.null(smoothers) || !is.null(weights)))
  if (!is.null(cluster)) abort("'cluster' is for 'chunks': a fit of one piece runs in this process")
  # The finiteness of x and the pairs is read off their cross products
  # where they are formed at once (below), else scanned before the fit.
  d <- boost_data(y, x, smoothers, weights, offset, estimate = is.null(offset), finite = FALSE)
  p <- if (is.null(d$x)) 0L else ncol(d$x)
  nb <- length(d$pairs)
  if (p + nb == 0L) abort("there is no base-learner: give 'x', 'smoothers' or both")
  if (d$n == 0L) abort("'y' has no element: a fit needs at least one row")
  if (!is.null(weights) && d$npos == 0L) abort("'weights' must have at least one value above 0")
  widths <- vapply(d$pairs, function(pr) ncol(pr[[1L]]), 0L)
  explain <- function(message) no_learner(message, d, nu)
  # Where the library forms every cross product at once (not lazily, as it
  # does for more columns than rows), it does so in a call of its own and
  # the path runs from them: the same bits, and the fit keeps them, so that
  # continue_path() runs more steps without a pass over the rows.
  summaries <- NULL
  if (p + sum(widths) + 2 <= min(2048, d$n)) {
    cr <- library_call(.Call(.boost_cross, d$x, d$pairs, d$y - d$offset, d$w, is.null(offset)), explain)
    finite_after_cross(cr, d)
    summaries <- list(G = cr$G, H = cr$H, widths = widths, skip = d$skip, intercept = is.null(offset),
                      npos = d$npos, wsum = d$wsum)
    r <- path_from_summaries(summaries, nu, mstop, explain)
  } else {
    finite_matrices(d)
    r <- library_call(.Call(.boost_l2, d$x, d$pairs, d$y - d$offset, d$w, is.null(offset), nu, mstop, d$skip),
                      explain)
  }
  check_fit_risk(r$risk, nu, l2_scale(d$y, d$offset, d$w))
  fit <- boost_fit(r, p, widths, boost_labels(p, d$xnames, nb, d$snames), d$npos, d$wsum, d$offset, mstop, nu)
  fit[c("x", "lefts", "y", "weights", "n", "call", "intercept")] <-
    list(d$x, lapply(d$pairs, `[[`, 1L), d$y, d$w, d$n, match.call(), is.null(offset))
  fit["summaries"] <- list(summaries)
  fit
}

# The L2 path of mstop steps from the cross products of its learners.
path_from_summaries <- function(s, nu, mstop, explain = function(message) NULL, degrees = TRUE)
  library_call(.Call(.boost_l2_cross, s$G, s$H, s$widths, as.integer(s$skip), s$intercept, nu, mstop, degrees), explain)

# What sets the scale of an L2 fit's first risk, the weighted sum of squares
# of y - offset: the response's or the offset's size.
l2_scale <- function(y, offset, w) {
  big <- function(v) format(max(abs(v)), digits = 3)
  if (max(abs(offset)) > max(abs(y))) sprintf("'offset' is too large in scale (up to %s)", big(offset))
  else sprintf("'y' is too large in scale (up to %s): the weighted sum of squares of y - offset overflows", big(y))
}

# The message of a fit in which the library found no base-learner to select:
# the cause in the data, or the steps that diverged.
no_learner <- function(message, d, nu) {
  if (!grepl("no base-learner can be selected", message, fixed = TRUE)) return(NULL)
  # Every smoother fits zero, and x (where given) has a column fault.
  why <- column_trouble(d$x, d$w)
  if (all(d$skip != 0L) && (is.null(d$x) || !is.null(why)))
    return(sprintf("no base-learner can be selected: %s",
                   paste(c(why, if (length(d$skip)) "every smoother has a factor of zeros"), collapse = "; ")))
  r <- if (is.null(d$w)) sum((d$y - d$offset)^2) else sum(d$w * (d$y - d$offset)^2)
  if (!is.finite(r)) return(sprintf("no base-learner can be selected: %s", l2_scale(d$y, d$offset, d$w)))
  sprintf("no base-learner can be selected after the first steps: the residuals overflow the double range; 'nu' = %s is too large for this data",
          format(nu))
}

# The fit from the library's path r: p linear learners, then smoothers of the
# given widths; the corrected AIC from npos (the number of positive
# weights) and wsum.
boost_fit <- function(r, p, swidths, labels, npos, wsum, offset, mstop, nu) {
  widths <- c(rep.int(1L, p), swidths)
  path <- r$path
  df <- r$df
  # n counts the positive weights; the AIC is infinite once df + 2 >= n.
  aic <- log(r$risk[-1L] / wsum) + (1 + df / npos) / (1 - (df + 2) / npos)
  aic[!is.na(df) & df + 2 >= npos] <- Inf
  stop <- if (mstop) which.min(aic) else 0L
  if (length(stop) == 0L) stop <- mstop
  names(path) <- labels[path]
  used <- sum(widths[path])
  structure(list(path = path, risk = r$risk, df = df, aic = aic, stop = stop,
                 offset = offset, mstop = mstop, nu = nu, labels = labels, widths = widths,
                 inc = if (length(r$inc) == used) r$inc else r$inc[seq_len(used)], excluded = setNames(r$excluded, labels),
                 p = p),
            class = "vrelko_boost")
}

# The number of linear base-learners of a fit.
linear_count <- function(object)
  if (!is.null(object[["p"]])) object[["p"]] else if (is.null(object$x)) 0L else ncol(object$x)

# A chunked fit keeps no rows: the methods that need them say so.
need_rows <- function(object, what) {
  if (!is.null(object[["chunks"]]))
    abort("a fit from chunks keeps none of their rows: %s", what)
}

# The step count of a method's mstop argument: 0 .. the fit's mstop; by
# default the fit's stop (the corrected AIC's for squared error, the last
# step otherwise).
fit_steps <- function(object, mstop) {
  if (is.null(mstop)) return(if (is.null(object[["stop"]])) object$mstop else object[["stop"]])
  m <- check_count(mstop, "mstop")
  if (m > object$mstop) abort("'mstop' must be at most the fit's %d steps", object$mstop)
  m
}

# The fit after its first m steps: what a fit of m steps would hold (its
# corrected AIC's stop among them for squared error).  Names and flags pick
# the fit's fields, as on a list.
`[.vrelko_boost` <- function(x, i) {
  if (is.character(i) || is.logical(i)) return(unclass(x)[i])
  m <- fit_steps(x, i)
  keep <- seq_len(m)
  out <- unclass(x)
  out$inc <- x$inc[seq_len(sum(x$widths[x$path[keep]]))]
  out$path <- x$path[keep]
  out$risk <- x$risk[seq_len(m + 1L)]
  out$mstop <- m
  if (!is.null(x$df)) {
    out$df <- x$df[keep]
    out$aic <- x$aic[keep]
    out$stop <- if (m) which.min(out$aic) else 0L
    if (!length(out$stop)) out$stop <- m
  } else out$stop <- m
  # A cross-validated stop belongs to the longer path.
  out$stop_rule <- out$cv <- NULL
  class(out) <- class(x)
  # The linear predictor at step m, from the coefficients (the library's
  # running sums agree with it to rounding).
  if (!is.null(x[["eta"]])) out$eta <- rep_len(predict_steps(out, x$x, list(), m, x$offset), length(x$eta))
  if (!is.null(x[["f"]])) out$f <- rep_len(predict_steps(out, x$x, x$lefts, m, x$offset), length(x$f))
  out
}

nobs.vrelko_boost <- function(object, ...)
  if (is.null(object$weights)) object$n else sum(object$weights > 0)

# Residuals at the default stop or at mstop: y minus the fitted values for
# squared error, the martingale residuals for Cox, and the family's negative
# gradient for the others (y minus the mean for binomial and Poisson).
residuals.vrelko_boost <- function(object, mstop = NULL, ...) {
  need_rows(object, "its residuals need the rows")
  m <- fit_steps(object, mstop)
  if (identical(object$family, "cox")) {
    eta <- predict_steps(object, object$x, list(), m, object$offset)
    return(cox_ngradient(object$sets, rep_len(eta, object$n)))
  }
  f0 <- predict_steps(object, object$x, object$lefts, m, object$offset)
  f <- rep_len(f0, object$n)
  if (length(f0) == object$n) names(f) <- names(f0)  # x's row names, as fitted() gives them
  r <- if (inherits(object, "vrelko_boost_family")) family_gradient(object, f) else object$y - f
  names(r) <- names(f)
  r
}

# Coefficients after m steps: the linear ones (p) and each smoother's (k).
coef_steps <- function(object, m) {
  p <- linear_count(object)
  path <- object$path[seq_len(m)]
  w <- object$widths[path]
  owner <- rep.int(path, w)
  slot <- sequence(w)
  inc <- object$inc[seq_along(owner)]
  beta <- numeric(p)
  lin <- owner <= p
  if (any(lin)) {
    s <- rowsum(inc[lin], owner[lin], reorder = TRUE)
    beta[as.integer(rownames(s))] <- s[, 1L]
  }
  names(beta) <- object$labels[seq_len(p)]
  sm <- lapply(seq_len(length(object$widths) - p), function(b) {
    k <- object$widths[p + b]
    at <- owner == p + b
    v <- numeric(k)
    if (any(at)) {
      s <- rowsum(inc[at], slot[at], reorder = TRUE)
      v[as.integer(rownames(s))] <- s[, 1L]
    }
    v
  })
  names(sm) <- object$labels[p + seq_along(sm)]
  # A factor learner's coefficients are its levels' effects.
  for (b in seq_along(object[["bases"]]))
    if (identical(object$bases[[b]]$kind, "factor")) names(sm[[b]]) <- object$bases[[b]]$levels
  list(linear = beta, smoothers = sm)
}

coef.vrelko_boost <- function(object, mstop = NULL, ...) {
  co <- coef_steps(object, fit_steps(object, mstop))
  if (!length(co$smoothers)) return(co$linear)
  if (!length(co$linear)) return(co$smoothers)
  co
}

# offset + x beta + the smoothers' left factors (a matrix, or a basis held
# by its rows) times their coefficients.
predict_steps <- function(object, x, lefts, m, offset) {
  co <- coef_steps(object, m)
  f <- offset
  if (length(co$linear)) f <- f + drop(x %*% co$linear)
  for (b in seq_along(lefts)) f <- f + left_times(lefts[[b]], co$smoothers[[b]])
  f
}

fitted.vrelko_boost <- function(object, mstop = NULL, ...) {
  m <- fit_steps(object, mstop)
  need_rows(object, "predict(fit, newx, newsmoothers, offset = ) gives the fitted values chunk by chunk")
  f <- predict_steps(object, object$x, object$lefts, m, object$offset)
  if (length(f) != object$n) f <- rep_len(f, object$n)
  f
}

predict.vrelko_boost <- function(object, newx = NULL, newsmoothers = NULL, mstop = NULL,
                                 offset = NULL, type = NULL, ...) {
  if (!is.null(type)) {
    cox <- identical(object$family, "cox")
    kinds <- if (cox) c("lp", "risk") else "link"
    if (!is.character(type) || length(type) != 1L || !type %in% kinds)
      abort("'type' must be %s", paste(sprintf("\"%s\"", kinds), collapse = " or "))
    if (type == "risk")
      return(exp(predict.vrelko_boost(object, newx, newsmoothers, mstop, offset)))
  }
  m <- fit_steps(object, mstop)
  p <- linear_count(object)
  nb <- length(object$widths) - p
  if (is.null(newx) && is.null(newsmoothers)) return(fitted(object, mstop = m))
  nn <- NA_integer_
  if (p) {
    if (is.null(newx)) abort("'newx' must give the %d linear columns at the new data", p)
    newx <- as_double_matrix(newx, "newx")
    # By name where the fit's columns and newx's have names, else by position.
    fit_names <- if (!is.null(object[["x"]])) colnames(object[["x"]]) else object[["colnames_x"]]
    if (!is.null(fit_names) && !is.null(colnames(newx))) {
      missing <- setdiff(fit_names, colnames(newx))
      if (length(missing))
        abort("'newx' lacks the column%s %s of the fit's 'x'", if (length(missing) > 1L) "s" else "",
              paste(sprintf("'%s'", missing), collapse = ", "))
      newx <- newx[, fit_names, drop = FALSE]
    } else if (ncol(newx) != p) abort("'newx' must have the %d columns of 'x' (found %d)", p, ncol(newx))
    nn <- nrow(newx)
  }
  if (nb) {
    if (!is.list(newsmoothers) || length(newsmoothers) != nb)
      abort("'newsmoothers' must be a list of the %d smoothers' left factors at the new data", nb)
    newsmoothers <- lapply(seq_len(nb), function(b) {
      l <- newsmoothers[[b]]
      # A learner built from the data takes the new values of its variable.
      if (!is.null(object[["bases"]]) && !is.list(l) &&
          (is.null(dim(l)) || object$bases[[b]]$kind %in% c("varying", "surface", "columns")))
        return(learner_rows_at(object$bases[[b]], l))
      if (is.list(l) && !is.data.frame(l)) l <- l[[1L]]
      l <- as_double_matrix(l, "newsmoothers")
      if (ncol(l) != object$widths[p + b])
        abort("element %d of 'newsmoothers' must have %d columns (found %d)", b, object$widths[p + b], ncol(l))
      l
    })
    rows <- vapply(newsmoothers, function(l) if (inherits(l, "vrelko_basis_rows")) length(l$first) else nrow(l), 0L)
    if (is.na(nn)) nn <- rows[1L]
    if (any(rows != nn)) abort("'newx' and 'newsmoothers' must have the same number of rows")
  }
  if (is.null(offset)) {
    if (length(object$offset) != 1L)
      abort("the fit has an offset per row: give 'offset' for the new data")
    offset <- object$offset
  }
  f <- rep_len(predict_steps(object, newx, newsmoothers, m, offset), nn)
  # The new rows' names, as predict.lm() keeps them.
  if (p && !is.null(rownames(newx))) names(f) <- rownames(newx)
  f
}

print.vrelko_boost <- function(x, ...) {
  if (identical(x$family, "cox")) {
    nl <- length(x$lefts)
    cat(sprintf("Component-wise Cox boosting: n = %d (%d events), %d step%s, nu = %s, %d linear base-learner%s%s, %s ties\n",
                x$n, sum(x$sets$status), x$mstop, if (x$mstop == 1L) "" else "s", format(x$nu),
                ncol(x$x), if (ncol(x$x) == 1L) "" else "s",
                if (nl) sprintf(" and %d learner%s built from the data", nl, if (nl == 1L) "" else "s") else "",
                x$sets$ties))
    cat(sprintf("negative log partial likelihood: %s at the offset, %s after step %d\n",
                format(x$risk[1L], digits = 6), format(x$risk[x$mstop + 1L], digits = 6), x$mstop))
    print_stop_rule(x)
    return(invisible(x))
  }
  p <- linear_count(x)
  nb <- length(x$widths) - p
  cat(sprintf("Component-wise L2 boosting: n = %d%s, %d step%s, nu = %s, %d linear and %d smoother base-learner%s\n",
              x$n, if (is.null(x[["chunks"]])) "" else sprintf(" in %d chunks", x[["chunks"]]), x$mstop,
              if (x$mstop == 1L) "" else "s", format(x$nu), p, nb, if (p + nb == 1L) "" else "s"))
  m <- x$mstop
  cat(sprintf("weighted RSS: %s at the offset, %s after step %d\n", format(x$risk[1L], digits = 6),
              format(x$risk[m + 1L], digits = 6), m))
  if (m && is.null(x[["stop_rule"]]) && isTRUE(x$levels))
    cat(sprintf("no df (factor learners held by their levels): the fit uses its %d steps unless given 'mstop'; choose it with cv_boost()\n", m))
  else if (m && is.null(x[["stop_rule"]]))
    cat(sprintf("corrected AIC stops at step %d (df %s): coef(), fitted(), predict() and residuals() use it unless given 'mstop'\n",
                x$stop, format(x$df[x$stop], digits = 5)))
  print_stop_rule(x)
  invisible(x)
}

summary.vrelko_boost <- function(object, ...) {
  steps <- table(factor(names(object$path), levels = object$labels))
  if (identical(object$family, "cox"))
    return(structure(list(n = object$n, mstop = object$mstop, nu = object$nu, family = "cox",
                          risk = object$risk[c(1L, object$mstop + 1L)], coef = coef(object),
                          steps = steps[steps > 0L], zero = object$labels[object$excluded],
                          stop = object$stop, stop_rule = object[["stop_rule"]]),
                     class = "summary.vrelko_boost"))
  # The corrected AIC's own step, which a cross-validated stop replaces.
  best <- if (object$mstop) which.min(object$aic) else 0L
  if (!length(best)) best <- object$mstop
  structure(list(n = object$n, mstop = object$mstop, stop = object$stop, nu = object$nu,
                 risk = object$risk[c(1L, object$stop + 1L, object$mstop + 1L)], aic_stop = best,
                 df = if (object$mstop) object$df[best] else NA_real_,
                 aic = if (object$mstop) object$aic[best] else NA_real_,
                 steps = steps[steps > 0L], zero = object$labels[object$excluded],
                 stop_rule = object[["stop_rule"]], levels = isTRUE(object$levels)),
            class = "summary.vrelko_boost")
}

print.summary.vrelko_boost <- function(x, ...) {
  if (identical(x$family, "cox")) {
    cat(sprintf("Component-wise Cox boosting: n = %d, %d steps, nu = %s\n", x$n, x$mstop, format(x$nu)))
    cat(sprintf("negative log partial likelihood: %s at the offset, %s after the last step\n",
                format(x$risk[1L], digits = 6), format(x$risk[2L], digits = 6)))
    co <- if (is.list(x$coef)) x$coef$linear else x$coef
    if (length(co)) { cat("coefficients:\n"); print(co[co != 0]) }
    if (length(x$steps)) { cat("steps per base-learner:\n"); print(x$steps) }
    if (length(x$zero)) cat("never selected, zero at every positive weight:", paste(x$zero, collapse = ", "), "\n")
    print_stop_rule(x)
    return(invisible(x))
  }
  cat(sprintf("Component-wise L2 boosting: n = %d, %d steps, nu = %s\n", x$n, x$mstop, format(x$nu)))
  cat(sprintf("weighted RSS: %s at the offset, %s at the stop, %s after the last step\n",
              format(x$risk[1L], digits = 6), format(x$risk[2L], digits = 6), format(x$risk[3L], digits = 6)))
  if (x$mstop && isTRUE(x$levels)) cat("no df, no corrected AIC (factor learners held by their levels)\n")
  else if (x$mstop) cat(sprintf("corrected AIC: smallest at step %d, df %s, AIC %s\n",
                           if (is.null(x$aic_stop)) x$stop else x$aic_stop,
                           format(x$df, digits = 5), format(x$aic, digits = 6)))
  print_stop_rule(x)
  if (length(x$steps)) { cat("steps per base-learner:\n"); print(x$steps) }
  if (length(x$zero))
    cat("never selected, their fit is zero for every residual:", paste(x$zero, collapse = ", "), "\n")
  invisible(x)
}

# Calls the plotting function fun with the method's defaults, each of which
# a graphics argument of the caller's (main, col, lty, ylim, ...) replaces.
plot_with <- function(fun, defaults, dots)
  do.call(fun, c(defaults[setdiff(names(defaults), names(dots))], dots))

# The other views of a fit than its risk: coefficient paths, smooth
# effects, importance.
plot_view <- function(x, what, dots) {
  switch(what,
    coefficients = do.call(plot_coef_paths, c(list(x), dots)),
    effects = do.call(plot_effects, c(list(x), dots)),
    importance = do.call(graphics::plot, c(list(importance(x)), dots)))
  invisible(x)
}

check_what <- function(what) {
  views <- c("risk", "coefficients", "effects", "importance")
  check_choice(what, views, "what")
}

plot.vrelko_boost <- function(x, what = "risk", ...) {
  dots <- list(...)
  what <- check_what(what)
  if (what != "risk") return(plot_view(x, what, dots))
  if (identical(x$family, "cox")) {
    plot_with(graphics::plot, list(x = c(0L, seq_len(x$mstop)), y = x$risk, type = "l", xlab = "boosting step",
                                   ylab = "negative log partial likelihood", main = "Cox boosting: risk"), dots)
    return(invisible(x))
  }
  # The corrected AIC beside the risk where the fit has one.
  keep <- is.finite(x$aic)
  old <- graphics::par(mfrow = c(1L, if (any(keep)) 2L else 1L))
  on.exit(graphics::par(old))
  steps <- seq_len(x$mstop)
  plot_with(graphics::plot, list(x = c(0L, steps), y = x$risk, type = "l", xlab = "boosting step",
                                 ylab = "weighted RSS", main = "risk"), dots)
  graphics::abline(v = x$stop, lty = 2, col = "red")
  if (!any(keep)) return(invisible(x))
  plot_with(graphics::plot, list(x = steps[keep], y = x$aic[keep], type = "l", xlab = "boosting step",
                                 ylab = "corrected AIC", main = sprintf("corrected AIC: stop at %d", x$stop)), dots)
  graphics::abline(v = x$stop, lty = 2, col = "red")
  invisible(x)
}

spline_pair <- function(x, df = 4, knots = 20, degree = 3, weights = NULL, differences = 2) {
  x <- as_doubles(x, "x")
  check_finite_values(x, "x")
  n <- length(x)
  differences <- check_count(differences, "differences")
  if (differences < 1L) abort("'differences' must be a whole number from 1 upward")
  s <- spline_settings(list(df = df, knots = knots, degree = degree), 1L, null = differences)
  knots <- s$knots
  degree <- s$degree
  k <- s$k
  if (is.null(weights)) w <- rep.int(1, n) else {
    w <- as_doubles(weights, "weights")
    if (length(w) != n) abort("'weights' must have one value per element of 'x'")
    check_finite_values(w, "weights")
    if (any(w < 0)) abort("'weights' must be at least 0")
    if (!any(w > 0)) abort("'weights' must have at least one value above 0")
  }
  t <- spline_knots(x, w, knots, degree, "x")
  rows <- .Call(.spline_basis, t, degree, x, w, TRUE)
  B <- basis_matrix(rows, k)
  pen <- penalised_pair(B, crossprod(diff(diag(k), differences = differences)), w, df, differences, A = rows$gram)
  structure(list(left = B, right = pen$right), class = "vrelko_spline_pair",
            knots = t, degree = degree, lambda = pen$lambda, df = pen$df)
}

# Equally spaced knots over the range of x, extended by degree steps each
# way; x (named name) checked for the basis at the rows where the weights w
# (NULL: none) are positive.
spline_knots <- function(x, w, knots, degree, name, count_distinct = TRUE) {
  lo <- min(x); hi <- max(x)
  if (!(hi > lo)) abort("'%s' must take at least two different values", name)
  if (!is.finite(hi - lo))
    abort("'%s' spans more than the double range (from %s to %s): rescale it", name, format(lo), format(hi))
  # The basis is k x k and n x k: more knots than distinct values add only
  # penalised basis functions that no data reach (counted only where the
  # knots are more than 20).  w NULL: every row has weight, and hi > lo
  # shows two different values.
  xs <- if (is.null(w)) x else x[w > 0]
  if (!is.null(w) && (!length(xs) || all(xs == xs[1L])))
    abort("'%s' must take at least two different values at the rows of positive weight", name)
  if (knots > 20L && count_distinct) {
    distinct <- length(unique(xs))
    if (knots > distinct)
      abort("'knots' must be at most the number of distinct values of '%s' (%d) or 20, whichever is more (found %d)",
            name, distinct, knots)
  }
  step <- (hi - lo) / (knots + 1L)
  t <- lo + step * seq.int(-degree, knots + 1L + degree)
  # The boundary knots exactly at the range's ends: lo + step (knots + 1)
  # may round below hi, which would leave the largest x outside the basis.
  t[length(t) - degree] <- hi
  t
}

# The penalised least squares of a basis B (n x k) under the penalty P and
# weights w as a smoother pair's right factor W B (B^T W B + lambda P)^{-1},
# lambda such that the smoother's trace is df; null: the dimension of P's
# null space, which the trace approaches as lambda grows.
penalised_pair <- function(B, P, w, df, null, A = crossprod(B, w * B)) {
  pen <- penalty_solve(A, P, df, null)
  list(right = (w * B) %*% pen$M, lambda = pen$lambda, df = pen$df)
}

# The penalty solve of a basis with B^T W B = A: M = (A + lambda P)^{-1},
# lambda such that the smoother's trace, that of M A, is df.
penalty_solve <- function(A, P, df, null, lambda = NULL) {
  trace_at <- function(lambda) sum(diag(solve(A + lambda * P, A)))
  if (!is.null(lambda)) {
    # A given lambda: A + lambda P must be invertible (lambda = 0 with a
    # basis function that holds no data is not).
    M <- tryCatch(solve(A + lambda * P), error = function(e)
      abort("'lambda' = %s leaves the penalised basis singular: give a larger one", format(lambda)))
    return(list(M = M, lambda = lambda, df = sum(M * t(A))))
  }
  lambda <- lambda_for_df(trace_at, sum(diag(A)) / sum(diag(P)), df, null)
  list(M = solve(A + lambda * P), lambda = lambda, df = trace_at(lambda))
}

# The lambda at which trace_at(lambda) = df.  The trace falls from the rank
# of A (lambda = 0; A is singular when a basis function holds no data)
# towards the null space's dimension; A + lambda P is positive definite for
# lambda > 0.  Search log(lambda) over 10^-8 to 10^10 times the scale of A
# against P.
lambda_for_df <- function(trace_at, scale, df, null) {
  range <- log(scale) + c(-8, 10) * log(10)
  top <- trace_at(exp(range[1L]))
  if (top <= df + 1e-8)
    abort("'df' must be below the %s degrees of freedom of the barely penalised basis",
          format(top, digits = 4))
  if (trace_at(exp(range[2L])) >= df) abort("'df' is too close to %d", as.integer(null))
  exp(stats::uniroot(function(l) trace_at(exp(l)) - df, range, tol = 1e-12)$root)
}

# A penalty solve times the rows G: M is a matrix, or a diagonal solve's
# values (a factor learner's).
solve_times <- function(M, G) if (is.matrix(M)) M %*% G else M * G

predict.vrelko_spline_pair <- function(object, newx, ...) {
  newx <- as_doubles(newx, "newx")
  check_finite_values(newx, "newx")
  spline_basis(attr(object, "knots"), attr(object, "degree"), newx)
}

# The B-spline basis on the knots t at x; the basis is 0 beyond the boundary
# knots: say so rather than predict 0.
spline_basis <- function(t, deg, x) {
  warn_outside(t, deg, x)
  basis_matrix(.Call(.spline_basis, t, deg, x, NULL, FALSE), length(t) - deg - 1L)
}

warn_outside <- function(t, deg, x) {
  lo <- t[deg + 1L]; hi <- t[length(t) - deg]
  outside <- sum(x < lo | x > hi)
  if (outside)
    warning(structure(class = c("vrelko_warning", "warning", "condition"),
                      list(message = sprintf("%d of the new values lie outside the range of the spline's x (%s to %s): its basis is 0 there, so its fit does not continue beyond it",
                                             outside, format(lo), format(hi)), call = NULL)))
}

# The n x k basis matrix from the library's rows of it (R_spline_basis): the
# degree + 1 values of each row from its first function on, 0 elsewhere.
basis_matrix <- function(rows, k) {
  n <- length(rows$first)
  B <- matrix(0, n, k)
  inside <- which(!is.na(rows$first))
  if (length(inside)) {
    w <- nrow(rows$values)
    B[cbind(rep(inside, each = w), rep(as.integer(rows$first)[inside], each = w) + basis_offsets(rows))] <-
      row_values(rows, inside)
  }
  B
}

print.vrelko_spline_pair <- function(x, ...) {
  cat(sprintf("P-spline pair: n = %d, %d basis functions of degree %d, df %s, lambda %s\n",
              nrow(x$left), ncol(x$left), attr(x, "degree"), format(attr(x, "df"), digits = 5),
              format(attr(x, "lambda"), digits = 4)))
  invisible(x)
}

# Held-out weighted squared error after every step of boost_l2 on the
# training rows: the fold function of cross_validate().  Smoother pairs are
# taken row by row as given (their right factors are not rebuilt per fold);
# learners are built again on each fold's training rows.
boost_l2_fold <- function(y, x = NULL, smoothers = NULL, mstop = 100, nu = 0.1, weights = NULL,
                          learners = NULL) {
  force(y); force(x); force(smoothers); force(mstop); force(nu); force(weights)
  learners <- expand_learners(learners)
  function(train, test) {
    # Through the namespace: a worker without the package says so.
    ns <- asNamespace("vrelkoDevel")
    rows <- function(m, i) if (is.null(m)) NULL else m[i, , drop = FALSE]
    wt <- if (is.null(weights)) NULL else weights[test]
    if (!is.null(learners)) {
      # Each learner built again on the training rows (knots, basis and
      # the penalty for its df); the held-out rows take its basis there.
      # The held-out risk needs no degrees of freedom: the path alone.
      fit <- ns$boost_l2_learners(y[train], rows(x, train), NULL, lapply(learners, function(v) v[train]),
                                  ns$check_count(mstop, "mstop"), ns$check_nu_value(nu),
                                  if (!is.null(weights)) weights[train], NULL, NULL, NULL, NULL, degrees = FALSE)
      held <- withCallingHandlers(
        lapply(seq_along(learners), function(b) ns$learner_rows_at(fit$bases[[b]], learners[[b]][test])),
        vrelko_warning = function(c) invokeRestart("muffleWarning"))
      return(ns$held_out_risk(fit, rows(x, test), held, y[test], wt))
    }
    sm <- lapply(smoothers, function(s) list(rows(s[[1L]], train), rows(s[[2L]], train)))
    fit <- ns$boost_l2(y[train], rows(x, train), if (length(sm)) sm, mstop = mstop, nu = nu,
                       weights = if (!is.null(weights)) weights[train])
    ns$path_risk(fit, rows(x, test), lapply(smoothers, function(s) rows(s[[1L]], test)), y[test], wt)
  }
}

# The held-out risk of a learner fit after every step on the rows of x, the
# learners' bases there (held) and y, under the weights w.
held_out_risk <- function(fit, x, held, y, w) {
  # Held by its levels: their cross products on the new rows would be dense.
  if (isTRUE(fit$levels)) return(path_risk(fit, x, held, y, w))
  C <- .Call(.basis_cross, x, lapply(held, unclass), y - fit$offset[1L], w, FALSE)
  path_risk_cross(fit, C, if (is.null(w)) length(y) else sum(w))
}

# Weighted mean squared error on new rows after each step 1 .. mstop, from
# the cross products C of their columns Z = [x, the learners' bases] and r =
# y - offset (R_basis_cross, no ones): r^T W r - 2 beta^T Z^T W r + beta^T
# Z^T W Z beta with beta after each step, Z^T W Z beta kept up to date, so a
# step costs O(K w) and no pass over the rows; sw: the rows' total weight.
path_risk_cross <- function(fit, C, sw) {
  K <- nrow(C) - 1L
  G <- C[seq_len(K), seq_len(K), drop = FALSE]
  h <- C[seq_len(K), K + 1L]
  g <- numeric(K)
  lin <- quad <- 0
  at <- c(0L, cumsum(fit$widths))
  ends <- cumsum(fit$widths[fit$path])
  risk <- numeric(fit$mstop)
  for (m in seq_len(fit$mstop)) {
    b <- fit$path[m]
    idx <- at[b] + seq_len(fit$widths[b])
    d <- fit$inc[ends[m] - length(idx) + seq_along(idx)]
    Gd <- drop(G[, idx, drop = FALSE] %*% d)
    quad <- quad + 2 * sum(d * g[idx]) + sum(d * Gd[idx])
    lin <- lin + sum(d * h[idx])
    g <- g + Gd
    risk[m] <- (C[K + 1L, K + 1L] - 2 * lin + quad) / sw
  }
  risk
}

# Weighted mean squared error on new rows after each step 1 .. mstop.
path_risk <- function(fit, x, lefts, y, w) {
  p <- linear_count(fit)
  nn <- length(y)
  path <- fit$path
  ends <- cumsum(fit$widths[path])
  contrib <- matrix(0, nn, fit$mstop)
  lin <- which(path <= p)
  if (length(lin)) contrib[, lin] <- x[, path[lin], drop = FALSE] * rep(fit$inc[ends[lin]], each = nn)
  for (m in which(path > p)) {
    b <- path[m] - p
    k <- fit$widths[path[m]]
    contrib[, m] <- left_times(lefts[[b]], fit$inc[ends[m] - k + seq_len(k)])
  }
  f <- row_cumsums(contrib)
  e <- (y - fit$offset[1L] - f)^2
  if (is.null(w)) colMeans(e) else colSums(w * e) / sum(w)
}

# The log-likelihood at the default stop or at mstop, where the fit's loss
# is one: Gaussian with its variance estimated (df: the hat path's degrees of
# freedom and the variance), Cox's log partial likelihood, and the binomial
# and Poisson log-likelihoods; df for these: the base-learners selected (a
# count, not a hat path's trace).
logLik.vrelko_boost <- function(object, mstop = NULL, ...) {
  m <- fit_steps(object, mstop)
  fam <- if (is.null(object$family)) "gaussian" else object$family
  n <- nobs(object)
  selected <- length(unique(object$path[seq_len(m)]))
  if (fam == "gaussian") {
    rss <- object$risk[m + 1L]
    wsum <- if (is.null(object$weights)) n else sum(object$weights)
    ll <- -0.5 * wsum * (log(2 * pi * rss / wsum) + 1)
    df <- (if (m) object$df[m] else as.numeric(isTRUE(object[["intercept"]]))) + 1
  } else if (fam == "cox") {
    ll <- -object$risk[m + 1L]
    df <- selected
  } else if (fam %in% c("binomial", "poisson") && is.null(object$family_object)) {
    w <- if (is.null(object$weights)) rep(1, object$n) else object$weights
    ll <- -object$risk[m + 1L] - if (fam == "poisson") sum(w * lgamma(object$y + 1)) else 0
    df <- selected + 1
  } else abort("family \"%s\" has no likelihood: compare its fits by their risk", fam)
  structure(ll, df = df, nobs = n, class = "logLik")
}

# More steps of a fit, from what it holds: the L2 path again from the
# learners' cross products (no pass over the rows), Cox boosting and the
# library's families from the linear predictor after the last step.  The
# result is the fit of the longer path, bit for bit.
continue_path <- function(fit, steps) {
  if (!inherits(fit, "vrelko_boost")) abort("'fit' must be a boosting fit")
  steps <- check_count(steps, "steps")
  total <- fit$mstop + steps
  fam <- if (is.null(fit$family)) "gaussian" else fit$family
  new <- fit
  if (fam == "gaussian") {
    s <- fit[["summaries"]]
    if (isTRUE(fit$levels)) {
      p <- linear_count(fit)
      w1 <- if (is.null(fit$weights)) rep.int(1, fit$n) else fit$weights
      r <- levels_path(fit$x, fit$held, fit$y, fit$offset, fit$weights, fit$nu, total)
      longer <- boost_fit(r, p, fit$widths[p + seq_along(fit$held$bases)], fit$labels, sum(w1 > 0), sum(w1),
                          fit$offset, total, fit$nu)
      new[names(longer)] <- longer
    } else if (is.null(s))
      abort("'fit' holds no cross products (its learners have more columns than rows): refit it with update(fit, mstop = %d)",
            total)
    else {
      r <- path_from_summaries(s, fit$nu, total)
      longer <- boost_fit(r, linear_count(fit), s$widths, fit$labels, s$npos, s$wsum, fit$offset, total, fit$nu)
      new[names(longer)] <- longer
    }
  } else if (fam == "cox") {
    held <- if (is.null(fit[["held"]])) list(bases = list(), solves = list()) else fit$held
    r <- library_call(.Call(.boost_cox, fit$sets, fit$x, held$bases, held$solves, fit$eta, fit$nu, steps))
    check_fit_risk(r$risk, fit$nu, "the weights are too large in scale")
    new$path <- c(fit$path, setNames(r$path, fit$labels[r$path]))
    new$inc <- c(fit$inc, r$inc[seq_len(sum(fit$widths[r$path]))])
    new$risk <- c(fit$risk, r$risk[-1L])
    new$eta <- r$eta
  } else {
    if (!is.null(fit$family_object) || is.null(fit[["pairs"]]) && is.null(fit[["held"]]) && length(fit$lefts))
      abort("'fit' has a family from R: refit it with update(fit, mstop = %d)", total)
    pairs <- if (is.null(fit[["pairs"]])) list() else fit$pairs
    held <- if (is.null(fit[["held"]])) list(bases = list(), solves = list()) else fit$held
    r <- library_call(.Call(.boost_family, fit$x, pairs, held$bases, held$solves, fit$y, fit$weights, fit$f,
                            family_codes[[fam]],
                            c(if (is.null(fit$tau)) 0.5 else fit$tau, if (is.null(fit$delta)) NA_real_ else fit$delta),
                            fit$nu, steps),
                      function(message) family_trouble(message, fam, fit$nu))
    added <- r$inc[seq_len(sum(fit$widths[r$path]))]
    new$path <- c(fit$path, setNames(r$path, fit$labels[r$path]))
    new$inc <- c(fit$inc, added)
    new$risk <- c(fit$risk, r$risk[-1L])
    new$f <- r$f
  }
  new$mstop <- total
  if (fam != "gaussian") new$stop <- total
  new$stop_rule <- new$cv <- NULL
  if (is.call(new[["call"]])) new$call$mstop <- total
  new
}

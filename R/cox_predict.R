# What a Cox boosting fit predicts beyond its linear predictor: the
# cumulative baseline hazard from the fit's own risk sets (Breslow's
# estimator, or Efron's where the fit has Efron's ties), survival curves for
# new rows, and Harrell's concordance of the fit's risk ordering.

check_cox_fit <- function(fit) {
  if (!inherits(fit, "vrelko_boost") || !identical(fit$family, "cox"))
    abort("'fit' must be a Cox boosting fit from boost_cox()")
  if (is.null(fit$sets) || is.null(fit$times))
    abort("'fit' holds no risk sets: refit it with this version of boost_cox()")
}

# The linear predictor of the training rows after m steps, by observation.
training_eta <- function(fit, m) if (m == fit$mstop) fit$eta else fitted(fit, mstop = m)

# The hazard increments of every tie group of the risk sets at eta (one
# value per observation), each at a linear predictor of 0: the weighted
# deaths over the risk-set sum of w exp(eta), Efron's increment
# sum_j (wd / d) / (S - f Sd) for d tied deaths, f = j (1 / d) as the
# library's gradient forms it.  Each stratum's
# exponentials are taken at eta minus the stratum's largest eta, so they
# stay finite, and the increments are scaled back at the end.
group_increments <- function(sets, eta) {
  pos <- sets$order + 1L
  G <- length(sets$gfirst) - 1L
  group <- rep.int(seq_len(G), diff(sets$gfirst))           # by position
  ns <- length(sets$sfirst) - 1L
  stratum_of_group <- rep.int(seq_len(ns), diff(sets$sfirst))
  stratum <- stratum_of_group[group]                           # by position
  w <- if (is.null(sets$weights)) rep(1, sets$n) else sets$weights
  eta_p <- eta[pos]
  shift <- vapply(split(eta_p, factor(stratum, levels = seq_len(ns))),
                  function(v) if (length(v)) max(v) else 0, 0)
  e <- exp(eta_p - shift[stratum])
  values <- numeric(sets$n)
  values[pos] <- w * e
  S <- .Call(.sets_risk, sets, values)[pos][sets$gfirst[-(G + 1L)] + 1L]   # by group
  dead <- sets$status == 1L
  wd <- tabulate_sum(group[dead], w[dead], G)
  if (!sets$efron) {
    h <- wd / S
  } else {
    d <- tabulate(group[dead], G)
    Sd <- tabulate_sum(group[dead], (w * e)[dead], G)
    many <- d > 1L
    h <- wd / S
    if (any(many)) {
      g <- rep.int(which(many), d[many])
      f <- (sequence(d[many]) - 1) * (1 / d[g])
      h[many] <- tabulate_sum(g, (wd[g] / d[g]) / (S[g] - f * Sd[g]), G)[many]
    }
  }
  h[wd == 0] <- 0
  list(h = h * exp(-shift[stratum_of_group]), stratum = stratum_of_group,
       time_at = pos[sets$gfirst[-(G + 1L)] + 1L])
}

# Sums of values by group index (1 .. n), through the library's grouped
# sums; groups past the largest index present sum to 0.
tabulate_sum <- function(index, values, n) {
  s <- .Call(.ysum, as.double(values), as.integer(index))
  c(s, numeric(n - length(s)))
}

baseline_hazard <- function(fit, mstop = NULL) {
  check_cox_fit(fit)
  m <- fit_steps(fit, mstop)
  inc <- group_increments(fit$sets, training_eta(fit, m))
  hazard <- stats::ave(inc$h, inc$stratum, FUN = cumsum)
  out <- data.frame(time = fit$times[inc$time_at], hazard = hazard)
  if (length(fit$sets$strata) > 1L)
    out$strata <- factor(fit$sets$strata[inc$stratum], levels = fit$sets$strata)
  out
}

# Survival curves exp(-H0(t) exp(lp)) of new rows, at every distinct time of
# the fit's risk sets: a matrix of times by rows; a row of a stratified fit
# takes its stratum's hazard, held between that stratum's times (1 before
# its first).
survival_curves <- function(fit, newx, mstop = NULL, offset = NULL, strata = NULL, newsmoothers = NULL) {
  check_cox_fit(fit)
  m <- fit_steps(fit, mstop)
  lp <- predict(fit, newx = newx, newsmoothers = newsmoothers, mstop = m, offset = offset)
  base <- baseline_hazard(fit, mstop = m)
  times <- sort(unique(base$time))
  levels <- fit$sets$strata
  if (length(levels) > 1L) {
    if (is.null(strata) || length(strata) != length(lp))
      abort("'strata' must give the stratum of every new row: the fit has %d strata", length(levels))
    code <- match(as.character(strata), levels)
    if (anyNA(code))
      abort("'strata' holds values that are not strata of the fit: %s",
            paste(sprintf("'%s'", unique(as.character(strata)[is.na(code)])), collapse = ", "))
    H <- vapply(seq_along(levels), function(s) {
      b <- base[as.integer(base$strata) == s, ]
      at <- findInterval(times, b$time)
      c(0, b$hazard)[at + 1L]
    }, numeric(length(times)))
    H <- H[, code, drop = FALSE]
  } else {
    if (!is.null(strata)) abort("'strata' must be NULL: the fit has one stratum")
    H <- matrix(base$hazard, length(times), length(lp))
  }
  surv <- exp(-sweep(H, 2L, exp(lp), `*`))
  dimnames(surv) <- list(NULL, names(lp))
  structure(list(time = times, surv = surv), class = "vrelko_survival_curves")
}

print.vrelko_survival_curves <- function(x, ...) {
  cat(sprintf("Survival curves of %d row%s at %d times (%s to %s)\n", ncol(x$surv),
              if (ncol(x$surv) == 1L) "" else "s", length(x$time), format(min(x$time)), format(max(x$time))))
  invisible(x)
}

plot.vrelko_survival_curves <- function(x, ...) {
  plot_with(graphics::matplot, list(x = c(0, x$time), y = rbind(1, x$surv), type = "s", lty = 1,
                                    xlab = "time", ylab = "survival", ylim = c(0, 1),
                                    main = "Predicted survival"), list(...))
  invisible(x)
}

# Harrell's concordance: over the pairs of a stratum where the shorter time
# ends in an event (and the other row is still at risk then, or censored at
# that time), the weighted share whose higher linear predictor has the
# shorter time, ties of the linear predictor counting one half.
concordance_index <- function(fit, mstop = NULL, newx = NULL, newy = NULL) {
  check_cox_fit(fit)
  m <- fit_steps(fit, mstop)
  if (is.null(newx) != is.null(newy)) abort("'newx' and 'newy' must be given together, or neither")
  if (is.null(newx)) {
    if (!identical(fit$sets$type, "right"))
      abort("'fit' has (start, stop] data: the concordance here is for right-censored data only")
    sets <- fit$sets
    eta <- training_eta(fit, m)
  } else {
    # New rows: their own risk sets (one stratum) at the fit's predictor.
    d <- surv_data(newy, "newy")
    if (!is.null(d$start)) abort("'newy' must be right-censored: Surv(time, event)")
    eta <- predict(fit, newx, mstop = m)
    if (length(eta) != length(d$stop)) abort("'newx' and 'newy' must have the same number of rows")
    sets <- risk_sets_from(d, NULL, NULL, fit$sets$ties, TRUE)
  }
  # Dense ranks of eta (equal values one rank) from one radix sort.
  o <- order(eta, method = "radix")
  sorted <- eta[o]
  rank <- integer(length(eta))
  rank[o] <- cumsum(c(length(eta) > 0L, sorted[-1L] != sorted[-length(sorted)]))
  counts <- .Call(.sets_concordance, sets, rank, max(rank, 0L))
  names(counts) <- c("concordant", "discordant", "tied")
  comparable <- sum(counts)
  list(concordance = if (comparable > 0) (counts[[1L]] + counts[[3L]] / 2) / comparable else NA_real_,
       counts = counts)
}

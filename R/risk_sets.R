# Cox risk sets built once per data set (the order of the times, the tie
# groups, strata, weights, entry times) and what runs on them in O(n) per
# call in the library: the negative gradient, the log partial likelihood,
# risk-set sums, and component-wise Cox boosting with a fold fit for
# cross_validate().

# A right-censored or counting-process Surv object as list(start, stop,
# status) (start NULL when right-censored).
surv_data <- function(y, name = "y") {
  if (!inherits(y, "Surv") || !is.double(y) || !is.matrix(y))
    abort("'%s' must be a Surv object: Surv(time, event) or Surv(start, stop, event)", name)
  type <- attr(y, "type")
  # The columns as plain vectors, one copy each (R's subsets take several
  # times as long).
  col <- function(...) .Call(.matrix_columns, y, match(c(...), colnames(y)))
  if (identical(type, "right"))
    return(setNames(c(list(NULL), col("time", "status")), c("start", "stop", "status")))
  if (identical(type, "counting"))
    return(setNames(col("start", "stop", "status"), c("start", "stop", "status")))
  abort("'%s' is a Surv object of type '%s': only right-censored Surv(time, event) and Surv(start, stop, event) data are supported",
        name, type)
}

# Strata as integer codes 1 .. ns (NULL for one stratum) and their labels.
strata_codes <- function(strata, n) {
  if (is.null(strata)) return(list(codes = NULL, levels = NULL))
  if (is.list(strata)) {
    if (!length(strata) || any(lengths(strata) != n)) abort("'strata' must have one value per observation")
    strata <- interaction(strata, drop = TRUE, lex.order = TRUE)
  }
  if (length(strata) != n || !is.null(dim(strata))) abort("'strata' must have one value per observation")
  if (anyNA(strata)) {
    at <- which(is.na(strata))
    abort("'strata' holds %d missing value%s, at %s", length(at), if (length(at) > 1L) "s" else "",
          positions_text(at))
  }
  f <- factor(strata)
  list(codes = if (nlevels(f) > 1L) as.integer(f), levels = levels(f))
}

check_weights <- function(weights, n) {
  if (is.null(weights)) return(NULL)
  w <- as_doubles(weights, "weights")
  if (length(w) == 1L) w <- rep_len(w, n)
  if (length(w) != n) abort("'weights' must have length 1 or one value per observation")
  check_finite_values(w, "weights")
  if (any(w < 0)) abort("'weights' must be at least 0 (found %d below 0)", sum(w < 0))
  if (all(w == 1)) NULL else unname(w)
}

check_ties <- function(ties) {
  if (!is.character(ties) || length(ties) < 1L || is.na(ties[1L]) || !ties[1L] %in% c("breslow", "efron"))
    abort("'ties' must be \"breslow\" or \"efron\"")
  ties[1L]
}

# The structure from the parts of a Surv object, checked.
risk_sets_from <- function(d, weights, strata, ties, timefix) {
  n <- length(d$stop)
  for (part in c("start", "stop", "status")) {
    v <- d[[part]]
    if (anyNA(v)) {
      at <- which(is.na(v))
      abort("'y' holds %d missing value%s, at %s; leave those rows out first", length(at),
            if (length(at) > 1L) "s" else "", positions_text(at))
    }
  }
  w <- check_weights(weights, n)
  s <- strata_codes(strata, n)
  ties <- check_ties(ties)
  check_flag(timefix, "timefix")
  if (!is.null(d$start) && any(!(d$start < d$stop))) {
    bad <- which(!(d$start < d$stop))
    abort("every start time must be below its stop time (not at row%s %s)",
          if (length(bad) > 1L) "s" else "", positions_text(bad))
  }
  build_sets(d, w, s, ties, timefix)
}

# The structure from checked parts: d (no NA; start below stop), w (NULL or
# n finite weights >= 0), s from strata_codes(), ties, timefix.  Times equal
# up to rounding (all.equal's rule at sqrt(eps), start and stop times
# together) are tied in the library when timefix is on, as survival does.
build_sets <- function(d, w, s, ties, timefix) {
  r <- tryCatch(
    .Call(.risk_sets, as.double(d$stop), if (!is.null(d$start)) as.double(d$start), d$status,
          s$codes, if (is.null(s$codes)) 1L else length(s$levels), w, timefix),
    error = function(e) abort(conditionMessage(e)))
  # The library reads the first 15 elements by position (order, weights and
  # status by position, the bucket moves, then without weights each
  # observation's group and status, and with entry times its last group
  # passed).
  structure(list(order = r$order, gfirst = r$gfirst, sfirst = r$sfirst, status = r$status,
                 weights = r$weights, entry = r$entry, genter = r$genter, before = r$before,
                 efron = ties == "efron", gslot = r$gslot, gdest = r$gdest, sslot = r$sslot,
                 sdest = r$sdest, gcode = r$gcode, gbefore = r$gbefore, n = length(d$stop), ties = ties,
                 type = if (is.null(d$start)) "right" else "counting",
                 strata = s$levels, timefix = timefix),
            class = "vrelko_risk_sets")
}

cox_risk_sets <- function(y, weights = NULL, strata = NULL, ties = c("breslow", "efron"), timefix = TRUE)
  risk_sets_from(surv_data(y), weights, strata, ties, timefix)

print.vrelko_risk_sets <- function(x, ...) {
  ns <- length(x$sfirst) - 1L
  cat(sprintf("Cox risk sets: n = %d (%d events), %d distinct %s, %d strat%s, %s ties%s%s\n",
              x$n, sum(x$status), length(x$gfirst) - 1L,
              if (ns > 1L) "(stratum, time) pairs" else "times", ns, if (ns == 1L) "um" else "a",
              if (x$efron) "Efron's" else "Breslow's",
              if (x$type == "counting") ", (start, stop] intervals" else ", right-censored",
              if (x$timefix) "" else ", timefix off"))
  invisible(x)
}

# The linear predictor for a structure: n doubles (the gradient's call
# tells whether they are finite).
sets_eta <- function(sets, eta) {
  eta <- as_doubles(eta, "eta")
  if (length(eta) != sets$n) abort("'eta' must have one value per observation of the risk sets (%d)", sets$n)
  eta
}

sets_values <- function(sets, values) {
  values <- as_doubles(values, "values")
  if (length(values) != sets$n)
    abort("'values' must have one value per observation of the risk sets (%d)", sets$n)
  values
}

# Component-wise Cox boosting in the library from the parts of a Surv.
boost_cox_parts <- function(d, x, mstop, nu, weights, strata, ties, offset, timefix = TRUE, learners = NULL) {
  sets <- risk_sets_from(d, weights, strata, ties, timefix)
  n <- sets$n
  if (is.null(x) && !is.null(learners)) x <- matrix(0, n, 0L)
  x <- as_double_matrix(x, "x")
  if (nrow(x) != n) abort("'x' must have one row per observation: %d rows, found %d", n, nrow(x))
  if (ncol(x) == 0L && is.null(learners)) abort("'x' must have at least one column")
  check_finite_matrix(x, "'x'")
  mstop <- check_count(mstop, "mstop")
  if (!is.numeric(nu) || length(nu) != 1L || !is.finite(nu) || nu <= 0)
    abort("'nu' must be a finite number above 0")
  off <- if (is.null(offset)) 0 else as_doubles(offset, "offset")
  if (length(off) != 1L && length(off) != n) abort("'offset' must be NULL, a number or one value per observation")
  check_finite_values(off, "offset")
  if (n == 0L) abort("'y' has no row: a fit needs at least one")
  if (!is.null(sets$weights) && !any(sets$weights > 0)) abort("'weights' must have at least one value above 0")
  # Learners built from the data under the observations' weights.
  L <- if (!is.null(learners)) build_learners(learners, n, if (is.null(weights)) NULL else as.double(weights))
  held <- list(bases = lapply(L, function(l) unclass(l$rows)), solves = lapply(L, `[[`, "M"))
  r <- library_call(.Call(.boost_cox, sets, x, held$bases, held$solves, rep_len(as.double(off), n), as.double(nu),
                          mstop),
                    function(message) {
                      why <- column_trouble(x, sets$weights[order(sets$order)])
                      if (!is.null(why) && !length(L)) sprintf("no column of 'x' can be selected: %s", why)
                    })
  check_fit_risk(r$risk, nu, "the weights are too large in scale")
  p <- ncol(x)
  labels <- c(if (p) (if (is.null(colnames(x))) paste0("x", seq_len(p)) else colnames(x)),
              boost_labels(0L, NULL, length(L), names(learners)))
  widths <- c(rep.int(1L, p), vapply(L, function(l) l$rows$k, 0L))
  fit <- list(path = setNames(r$path, labels[r$path]), risk = r$risk, stop = mstop, offset = off,
              mstop = mstop, nu = as.double(nu), labels = labels, widths = widths,
              inc = r$inc[seq_len(sum(widths[r$path]))], excluded = setNames(r$xtx == 0, labels[seq_len(p)]), x = x,
              lefts = lapply(L, `[[`, "rows"), eta = r$eta, sets = sets, times = as.double(d$stop),
              weights = sets$weights, n = n, family = "cox")
  if (length(L)) fit[c("held", "bases")] <- list(held, setNames(lapply(L, `[[`, "spec"), labels[p + seq_along(L)]))
  class(fit) <- "vrelko_boost"
  fit
}

boost_cox <- function(y, x = NULL, mstop = 100, nu = 0.1, weights = NULL, strata = NULL, ties = "breslow",
                      offset = NULL, learners = NULL) {
  if (is.null(x) && is.null(learners)) abort("'x' must be given unless 'learners' are")
  learners <- expand_learners(learners)
  fit <- boost_cox_parts(surv_data(y), x, mstop, nu, weights, strata, ties, offset, learners = learners)
  fit$y <- y
  fit$call <- match.call()
  fit
}

# After every step of a fold's fit: the full data's log partial likelihood
# at the fit's coefficients (x: all rows' columns) minus the training rows'
# (the fit's own risk, or where the training rows were drawn more than once
# that of the distinct rows drawn: own, their risk sets, and drawn, their
# rows), with the sign turned, per held-out row.
cvpl_path <- function(fit, x, full, own, drawn, held, lefts = list()) {
  eta <- numeric(full$n)
  steps <- step_fits(fit, x, lefts)
  vapply(seq_len(fit$mstop), function(m) {
    eta <<- eta + steps(m)
    train <- if (is.null(own)) -fit$risk[m + 1L] else .Call(.sets_loglik, own, eta[drawn])
    -(.Call(.sets_loglik, full, eta) - train) / held
  }, 0)
}

# A function of m, taken in order m = 1, 2, ...: step m's fit at the rows
# of x (linear columns) and lefts (the learners' bases there), nu times the
# selected learner's coefficients.
step_fits <- function(fit, x, lefts) {
  p <- length(fit$widths) - length(fit$lefts)
  at <- 0L
  function(m) {
    j <- fit$path[[m]]
    k <- fit$widths[j]
    beta <- fit$inc[at + seq_len(k)]
    at <<- at + k
    if (j <= p) beta * x[, j] else left_times(lefts[[j - p]], beta)
  }
}

# The fold function of cross_validate() for boost_cox: after every step of
# the fit on the training rows, the negative cross-validated partial
# likelihood (the full data's log partial likelihood at the training fit
# minus the training rows' own) per held-out row, or with risk = "heldout"
# the held-out rows' own negative log partial likelihood (risk sets of the
# held-out rows alone) per held-out row.
boost_cox_fold <- function(y, x = NULL, mstop = 100, nu = 0.1, weights = NULL, strata = NULL,
                           ties = "breslow", risk = c("cvpl", "heldout"), learners = NULL) {
  # The Surv's parts travel to the workers: no survival method is needed there.
  d <- surv_data(y)
  if (is.null(x) && is.null(learners)) abort("'x' must be given unless 'learners' are")
  x <- if (is.null(x)) matrix(0, length(d$stop), 0L) else as_double_matrix(x, "x")
  risk <- check_choice(risk, c("cvpl", "heldout"), "risk")
  force(mstop); force(nu); force(weights); force(strata); force(ties)
  learners <- expand_learners(learners)
  # The full data's risk sets, built once for every fold.
  full <- if (risk == "cvpl") risk_sets_from(d, weights, strata, ties, TRUE)
  rows <- function(i) list(start = if (!is.null(d$start)) d$start[i], stop = d$stop[i], status = d$status[i])
  pick <- function(v, i) if (is.null(v) || length(v) == 1L) v else if (is.list(v)) lapply(v, `[`, i) else v[i]
  function(train, test) {
    # Through the namespace: a worker without the package says so.
    ns <- asNamespace("vrelkoDevel")
    # Learners built again on the training rows (knots, basis, the penalty
    # for the same df), their bases elsewhere from those knots.
    fit <- ns$boost_cox_parts(rows(train), x[train, , drop = FALSE], mstop, nu, pick(weights, train),
                              pick(strata, train), ties, NULL,
                              learners = if (!is.null(learners)) lapply(learners, function(v) v[train]))
    bases_at <- function(i) lapply(seq_along(learners), function(b) ns$learner_rows_at(fit$bases[[b]], learners[[b]][i]))
    if (risk == "cvpl") {
      # A bootstrap sample draws rows more than once: the training rows'
      # likelihood is then that of the distinct rows drawn.
      drawn <- if (anyDuplicated(train)) sort(unique(train))
      own <- if (!is.null(drawn))
        ns$risk_sets_from(rows(drawn), pick(weights, drawn), pick(strata, drawn), ties, TRUE)
      return(ns$cvpl_path(fit, x, full, own, drawn, length(test), bases_at(seq_len(nrow(x)))))
    }
    held <- ns$risk_sets_from(rows(test), pick(weights, test), pick(strata, test), ties, TRUE)
    steps <- ns$step_fits(fit, x[test, , drop = FALSE], bases_at(test))
    eta <- numeric(length(test))
    vapply(seq_len(fit$mstop), function(m) {
      eta <<- eta + steps(m)
      -.Call(.sets_loglik, held, eta) / length(test)
    }, 0)
  }
}

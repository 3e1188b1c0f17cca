# P-spline learners built from the data: each one's basis computed in the
# library row by row (its degree + 1 nonzero values), its penalty solve
# (k x k) for its df on the fit's weights, and the cross products with the
# other learners and the linear columns formed from the nonzero values
# alone, so that no n x k factor is ever formed.

# A basis held by its rows, as R_spline_basis gives them: first (1-based, NA
# outside the basis's range; a factor learner's may be the factor itself,
# its codes read in place), values (width x n), k; shape = c(run, stride)
# where the values come in runs of adjacent functions (a tensor product's).
basis_rows <- function(rows, k, shape = NULL)
  structure(c(list(first = rows$first, values = rows$values, k = as.integer(k)),
              if (!is.null(shape)) list(shape = as.integer(shape))),
            class = "vrelko_basis_rows")

# The function each of a row's values belongs to, from the row's first.
basis_offsets <- function(rows) {
  wd <- nrow(rows$values)
  if (is.null(rows$shape)) return(0:(wd - 1L))
  a <- 0:(wd - 1L)
  (a %/% rows$shape[1L]) * rows$shape[2L] + a %% rows$shape[1L]
}

# The rows of a basis times the coefficients beta (k): the fitted values.
basis_times <- function(rows, beta) {
  f <- numeric(length(rows$first))
  inside <- which(!is.na(rows$first))
  if (length(inside)) {
    at <- rep(as.integer(rows$first)[inside], each = nrow(rows$values)) + basis_offsets(rows)
    f[inside] <- colSums(row_values(rows, inside) * beta[at])
  }
  f
}

# The values of the given rows (width x rows): a basis whose rows share one
# column of values (a factor's) repeats it.
row_values <- function(rows, at)
  if (ncol(rows$values) == length(rows$first)) rows$values[, at, drop = FALSE] else
    matrix(rows$values, nrow(rows$values), length(at))

left_times <- function(left, beta)
  if (inherits(left, "vrelko_basis_rows")) basis_times(left, beta) else drop(left %*% beta)

learner_label <- function(i, labels)
  if (!is.null(labels) && nzchar(labels[i])) sprintf("element %d ('%s') of 'learners'", i, labels[i]) else
    sprintf("element %d of 'learners'", i)

# The learners of boost_l2(learners =) and boost(learners =), checked and
# built on n rows under the weights w (NULL: ones): basis rows, the penalty
# solve M, and the settings predict() needs.  A P-spline's basis holds
# degree + 1 values a row; a varying coefficient's the same times z; a
# surface's the (degree + 1)^2 products of its two splines' (the tensor
# product, penalised along both variables); a factor's (learn_factor(),
# learn_random()) one, the indicator of the row's level, so its B^T W B is
# the levels' weights on the diagonal and a step's fit is the levels' ridge
# means: unpenalised where df is NULL, else with the ridge penalty that
# gives df.  grams = FALSE leaves the spline-kind learners unsolved (M NULL,
# their B^T W B to come from the caller's cross products: solve_pending()).
build_learners <- function(learners, n, w, grams = TRUE) {
  kinds <- "learn_spline(), learn_linear(), learn_varying(), learn_surface(), learn_factor() or learn_random()"
  if (!is.list(learners) || is.data.frame(learners) || inherits(learners, "vrelko_learn"))
    abort("'learners' must be a list of %s terms", kinds)
  labels <- names(learners)
  # The weights as a vector only for the learners that take them so.
  ones <- NULL
  w1 <- function() if (!is.null(w)) w else if (!is.null(ones)) ones else (ones <<- rep.int(1, n))
  lapply(seq_along(learners), function(i) {
    v <- learners[[i]]
    what <- learner_label(i, labels)
    if (!inherits(v, "vrelko_learn")) abort("%s must be a %s term", what, kinds)
    rows_of <- if (is.matrix(v)) nrow(v) else length(v)
    if (rows_of != n) abort("%s must have one value per element of 'y': %d, found %d", what, n, rows_of)
    if (inherits(v, "vrelko_learn_factor")) return(factor_learner(term_factor(v), attr(v, "spec")$df, w, what))
    if (inherits(v, "vrelko_learn_columns")) return(columns_learner(unclass(v), w, what))
    if (inherits(v, "vrelko_learn_linear")) return(linear_learner(as.double(learner_values(v, what)), w1(), what))
    m <- learner_values(v, what)
    kind <- learner_kind(v)
    vars <- knot_variables(kind, m)
    spec <- spline_spec(kind, attr(v, "spec"), function(s)
      lapply(names(vars), function(nm) spline_knots(vars[[nm]], w, s$knots, s$degree, nm)))
    if (kind == "spline") {
      r <- .Call(.spline_basis, spec$knots, spec$degree, as.double(m), w, grams)
      rows <- basis_rows(r, spec$k)
      A <- r$gram
    } else {
      rows <- learner_basis(spec, m)
      A <- if (grams) basis_gram(rows, w)
    }
    if (!grams) return(list(rows = rows, M = NULL, spec = spec))
    solve_learner(spec, rows, A)
  })
}

learner_kind <- function(v) sub("^vrelko_learn_", "", class(v)[1L])

# The learners that build_learners(grams = FALSE) left unsolved, solved on
# gram(b), learner b's B^T W B.
solve_pending <- function(L, gram) {
  for (b in seq_along(L))
    if (is.null(L[[b]]$M)) L[[b]] <- solve_learner(L[[b]]$spec, L[[b]]$rows, gram(b))
  L
}

# The learners with every learn_spline(split_linear = TRUE) term as two: its
# linear part (learn_linear()) and its centred deviation, named "<name>
# (linear)" and "<name> (deviation)".
expand_learners <- function(learners) {
  if (!is.list(learners) || is.data.frame(learners) || inherits(learners, "vrelko_learn")) return(learners)
  split <- vapply(learners, function(v) inherits(v, "vrelko_learn_spline") && isTRUE(attr(v, "spec")$split_linear), NA)
  if (!any(split)) return(learners)
  nm <- if (is.null(names(learners))) rep("", length(learners)) else names(learners)
  out <- list(); labels <- character(0)
  for (i in seq_along(learners)) {
    v <- learners[[i]]
    if (!split[i]) {
      out <- c(out, list(v)); labels <- c(labels, nm[i])
      next
    }
    dev <- v
    s <- attr(dev, "spec")
    s$split_linear <- FALSE
    s$deviation <- TRUE
    attr(dev, "spec") <- s
    out <- c(out, list(learn_linear(v), dev))
    labels <- c(labels, if (nzchar(nm[i])) paste(nm[i], c("(linear)", "(deviation)")) else c("", ""))
  }
  if (any(nzchar(labels))) names(out) <- labels
  out
}

# A linear learner on x centred by its weighted mean.
linear_learner <- function(x, w1, what) {
  centre <- sum(w1 * x) / sum(w1)
  v <- x - centre
  A <- sum(w1 * v * v)
  if (!(A > 0)) abort("%s does not vary at the rows of positive weight", what)
  list(rows = linear_rows(x, centre), M = matrix(1 / A), spec = list(kind = "linear", centre = centre, k = 1L, df = 1))
}

linear_rows <- function(x, centre) basis_rows(list(first = rep.int(1L, length(x)), values = matrix(x - centre, 1L)), 1L)

# A spline, varying or surface term's values, checked: a vector or the
# term's two columns.
learner_values <- function(v, what) {
  m <- unclass(v)
  attributes(m) <- attributes(m)["dim"]
  if (.Call(.finite_columns, as.double(m), 1L) > 0L)
    abort("%s holds NA, NaN or infinite values, at %s", what, positions_text(which(!is.finite(m))))
  m
}

# The variables whose range a spline-kind learner's knots cover, by name.
knot_variables <- function(kind, m)
  switch(kind, spline = list(x = as.double(m)), varying = list(x = m[, 2L]), surface = list(x1 = m[, 1L], x2 = m[, 2L]))

# A spline-kind learner's basis: its settings from the term's, its knots
# from knots_of(settings) (one vector per variable).
spline_spec <- function(kind, term, knots_of) {
  dd <- if (is.null(term$differences)) 2L else term$differences
  # A deviation from the straight line has no unpenalised part: any df above 0.
  s <- spline_settings(term, if (kind == "surface") 2L else 1L,
                       null = if (isTRUE(term$deviation)) 0L else if (kind == "surface") 4L else dd)
  knots <- knots_of(s)
  list(kind = kind, knots = if (kind == "spline") knots[[1L]] else knots, degree = s$degree, k = s$k,
       differences = dd, target = s$df, fixed = term$lambda, deviation = isTRUE(term$deviation))
}

# The penalty solve of a spline-kind learner whose basis rows have B^T W B =
# A, for its df: the learner (rows, M, spec with lambda and df).
solve_learner <- function(spec, rows, A) {
  P1 <- crossprod(diff(diag(spec$k), differences = spec$differences))
  P <- if (spec$kind == "surface") kronecker(P1, diag(spec$k)) + kronecker(diag(spec$k), P1) else P1
  null <- if (spec$kind == "surface") 4 else spec$differences
  if (isTRUE(spec$deviation)) {
    # The deviation from the straight line: coefficients T c with T spanning
    # those whose fit is W-orthogonal to 1 and x.  The basis sums to 1 and
    # reproduces x from the Greville abscissae g (B g = x), so B^T W [1, x]
    # = A [1, g]: no pass over the rows.
    t <- spec$knots; d <- spec$degree
    g <- vapply(seq_len(spec$k), function(j) mean(t[j + seq_len(d)]), 0)
    Tm <- qr.Q(qr(A %*% cbind(1, g)), complete = TRUE)[, -(1:2), drop = FALSE]
    pen <- penalty_solve(crossprod(Tm, A %*% Tm), crossprod(Tm, P %*% Tm), spec$target, max(null - 2, 0), spec$fixed)
    pen$M <- Tm %*% pen$M %*% t(Tm)
  } else pen <- penalty_solve(A, P, spec$target, null, spec$fixed)
  spec[c("lambda", "df")] <- list(pen$lambda, pen$df)
  spec$target <- spec$fixed <- NULL
  list(rows = rows, M = pen$M, spec = spec)
}

# Least squares on the columns of a formula term of several columns (its
# centred model-matrix columns): a basis whose rows hold every column.
columns_learner <- function(m, w, what) {
  attributes(m) <- attributes(m)["dim"]
  n <- nrow(m); k <- ncol(m)
  rows <- basis_rows(list(first = rep.int(1L, n), values = t(m)), k)
  A <- basis_gram(rows, w)
  M <- tryCatch(solve(A), error = function(e)
    abort("%s: its columns are collinear at the rows of positive weight", what))
  list(rows = rows, M = M, spec = list(kind = "columns", k = k, df = k))
}

# B^T W B of a basis held by its rows, from its nonzero values.
basis_gram <- function(rows, w) {
  n <- length(rows$first)
  .Call(.basis_cross, NULL, list(unclass(rows)), numeric(n), w, FALSE)[seq_len(rows$k), seq_len(rows$k), drop = FALSE]
}

# A spline, varying or surface learner's basis rows at the values m (a
# vector, or the term's two columns), on the learner's knots: 0 outside the
# knots' range.
learner_basis <- function(spec, m) {
  one <- function(t, x) .Call(.spline_basis, t, spec$degree, as.double(x), NULL, FALSE)
  switch(spec$kind,
         spline = basis_rows(one(spec$knots, m), spec$k),
         varying = {
           r <- one(spec$knots[[1L]], m[, 2L])
           r$values <- r$values * rep(m[, 1L], each = nrow(r$values))
           basis_rows(r, spec$k)
         },
         surface = {
           r1 <- one(spec$knots[[1L]], m[, 1L]); r2 <- one(spec$knots[[2L]], m[, 2L])
           w1 <- nrow(r1$values); w2 <- nrow(r2$values); k <- spec$k
           values <- r1$values[rep(seq_len(w1), each = w2), , drop = FALSE] *
             r2$values[rep(seq_len(w2), times = w1), , drop = FALSE]
           first <- (r1$first - 1L) * k + r2$first
           values[, is.na(first)] <- 0
           basis_rows(list(first = first, values = values), k * k, c(w2, k))
         })
}

# A factor learner on the levels that hold weight (the others would have no
# fit), its ridge penalty by df (NULL: none).
factor_learner <- function(g, df, w, what) {
  # The factor's codes in place: no copy of them (the rows hold g itself
  # where every level holds weight), and no vector of NA flags (anyNA() of
  # a factor forms one): the library counts the codes that are levels
  # (tabulate() would copy a factor held by a wrapper).
  tab <- .Call(.level_counts, g, nlevels(g))
  counts <- tab$counts
  if (tab$outside > 0L) abort("%s holds NA at %s", what, positions_text(which(is.na(g))))
  weight <- if (is.null(w)) as.double(counts) else unname(group_sums(w, g))
  kept <- levels(g)[weight > 0]
  f <- solve_factor(kept, weight[weight > 0], df, what)
  f$rows <- factor_rows(g, kept, g)
  f
}

# A factor learner's penalty solve on the levels kept (their weights).
solve_factor <- function(kept, weight, df, what) {
  k <- length(kept)
  if (k == 0L) abort("%s has no level at the rows of positive weight", what)
  # B^T W B is the levels' weights on the diagonal, the ridge penalty the
  # identity: the solve is diagonal, held as its k values.
  if (is.null(df)) {
    pen <- list(M = 1 / weight, lambda = 0, df = k)
  } else {
    if (df >= k) abort("%s: 'df' must be below its %d levels that hold weight", what, k)
    trace_at <- function(lambda) sum(weight / (weight + lambda))
    lambda <- lambda_for_df(trace_at, sum(weight) / k, df, 0)
    pen <- list(M = 1 / (weight + lambda), lambda = lambda, df = trace_at(lambda))
  }
  list(M = pen$M, spec = list(kind = "factor", levels = kept, lambda = pen$lambda, df = pen$df, k = k))
}

# The rows of a factor learner on the levels kept: one indicator a row (none
# for the other levels); codes, where given, g's codes as they are (g itself).
factor_rows <- function(g, kept, codes = NULL) {
  code <- if (!is.factor(g)) match(as.character(g), kept)
          else if (identical(levels(g), kept)) (if (is.null(codes)) as.integer(g) else codes)
          else match(levels(g), kept)[as.integer(g)]
  # Every row's value is 1, held once (the library reads it for each row;
  # a row outside the levels, first NA, has none).
  basis_rows(list(first = code, values = matrix(1, 1L, 1L)), length(kept))
}

# boost_l2() with P-spline learners: the cross products G of [x, the
# learners' bases, ones, y - offset] from the basis rows, each learner's rows
# of H = R^T Z as M times its rows of G (R = W B M: no pass over the rows),
# and the path from them as for any fit whose cross products are formed at
# once.
boost_l2_learners <- function(y, x, smoothers, learners, mstop, nu, weights, offset, chunks, cluster, call,
                              degrees = TRUE) {
  if (!is.null(chunks) || !is.null(cluster))
    abort("with 'chunks', give each chunk its learners (its element 'learners'), not the call")
  if (!is.null(smoothers)) abort("give 'smoothers' (pairs) or 'learners', not both")
  d <- boost_data(y, x, NULL, weights, offset, estimate = is.null(offset))
  if (d$n == 0L) abort("'y' has no element: a fit needs at least one row")
  if (!is.null(weights) && d$npos == 0L) abort("'weights' must have at least one value above 0")
  # The spline-kind learners' B^T W B come from G's diagonal blocks (the
  # same sums), not a pass of their own.
  L <- build_learners(learners, d$n, d$w, grams = FALSE)
  p <- if (is.null(d$x)) 0L else ncol(d$x)
  nb <- length(L)
  if (p + nb == 0L) abort("there is no base-learner: give 'x', 'learners' or both")
  widths <- vapply(L, function(l) l$rows$k, 0L)
  explain <- function(message) no_learner(message, d, nu)
  labels <- boost_labels(p, d$xnames, nb, names(learners))
  diagonal <- vapply(L, function(l) !is.null(l$M) && !is.matrix(l$M), NA)
  if (p + sum(widths) + 2 > 2048) {
    L <- solve_pending(L, function(b) basis_gram(L[[b]]$rows, d$w))
    # Factor learners past the dense cross products: held by their levels.
    if (!any(diagonal) || p + sum(widths[!diagonal]) + 1 > 2047)
      abort("'x' and 'learners' have %d columns together: at most 2046 are taken (factor learners' levels aside)",
            p + sum(widths[!diagonal]))
    held <- list(bases = lapply(L, function(l) unclass(l$rows)), solves = lapply(L, `[[`, "M"))
    r <- levels_path(d$x, held, d$y, d$offset, d$w, nu, mstop, explain)
    check_fit_risk(r$risk, nu, l2_scale(d$y, d$offset, d$w))
    fit <- boost_fit(r, p, widths, labels, d$npos, d$wsum, d$offset, mstop, nu)
    fit[c("x", "lefts", "y", "weights", "n", "call", "intercept", "held", "levels")] <-
      list(d$x, lapply(L, `[[`, "rows"), d$y, d$w, d$n, call, is.null(offset), held, TRUE)
    fit$bases <- setNames(lapply(L, `[[`, "spec"), fit$labels[p + seq_len(nb)])
    return(fit)
  }
  G <- library_call(.Call(.basis_cross, d$x, lapply(L, function(l) unclass(l$rows)), d$y - d$offset, d$w,
                          is.null(offset)), explain)
  at <- p + c(0L, cumsum(widths))
  L <- solve_pending(L, function(b) G[at[b] + seq_len(widths[b]), at[b] + seq_len(widths[b]), drop = FALSE])
  H <- do.call(rbind, lapply(seq_len(nb), function(b) solve_times(L[[b]]$M, G[at[b] + seq_len(widths[b]), , drop = FALSE])))
  if (is.null(H)) H <- matrix(0, 0L, nrow(G))
  summaries <- list(G = G, H = H, widths = widths, skip = integer(nb), intercept = is.null(offset),
                    npos = d$npos, wsum = d$wsum)
  r <- path_from_summaries(summaries, nu, mstop, explain, degrees)
  check_fit_risk(r$risk, nu, l2_scale(d$y, d$offset, d$w))
  fit <- boost_fit(r, p, widths, labels, d$npos, d$wsum, d$offset, mstop, nu)
  fit[c("x", "lefts", "y", "weights", "n", "call", "intercept")] <-
    list(d$x, lapply(L, `[[`, "rows"), d$y, d$w, d$n, call, is.null(offset))
  fit["summaries"] <- list(summaries)
  fit$bases <- setNames(lapply(L, `[[`, "spec"), fit$labels[p + seq_len(nb)])
  fit
}

# The L2 path with factor learners held by their levels (no df): x, the
# learners' rows and solves (held), y and the offset (one value or one a
# row; the library forms y - offset in its scratch, not as an R vector).
levels_path <- function(x, held, y, offset, w, nu, mstop, explain = function(message) NULL)
  library_call(.Call(.boost_l2_levels, x, held$bases, held$solves, y, as.double(offset), w, nu, mstop), explain)

# A learner's basis at new values of its variables: a spline's, varying
# coefficient's or surface's with spline_basis()'s warning beyond its range
# (the basis 0 there), a factor's with a warning for levels it did not see
# (their effect 0).
learner_rows_at <- function(spec, v) {
  if (identical(spec$kind, "factor")) {
    rows <- factor_rows(if (inherits(v, "vrelko_learn_factor")) term_factor(v) else v, spec$levels)
    unseen <- sum(is.na(rows$first))
    if (unseen)
      warning(structure(class = c("vrelko_warning", "warning", "condition"),
                        list(message = sprintf("%d of the new values are levels the factor learner did not see in its fit: their effect is 0",
                                               unseen), call = NULL)))
    return(rows)
  }
  if (spec$kind %in% c("linear", "spline")) {
    # One variable's new values.
    v <- as_doubles(if (inherits(v, "vrelko_learn")) as.double(unclass(v)) else v, "newsmoothers")
    check_finite_values(v, "newsmoothers")
    if (spec$kind == "linear") return(linear_rows(v, spec$centre))
    warn_outside(spec$knots, spec$degree, v)
    return(learner_basis(spec, v))
  }
  if (spec$kind == "columns") {
    m <- as_double_matrix(v, "newsmoothers")
    if (ncol(m) != spec$k) abort("'newsmoothers': a learner of %d columns takes a matrix of %d columns", spec$k, spec$k)
    return(basis_rows(list(first = rep.int(1L, nrow(m)), values = t(m)), spec$k))
  }
  m <- unclass(v)
  if (!is.numeric(m) || !is.matrix(m) || ncol(m) != 2L)
    abort("'newsmoothers': a %s learner takes a matrix of its two variables' new values", spec$kind)
  attributes(m) <- attributes(m)["dim"]
  storage.mode(m) <- "double"
  check_finite_values(as.vector(m), "newsmoothers")
  vars <- if (spec$kind == "varying") 2L else 1:2
  for (j in seq_along(vars)) warn_outside(spec$knots[[j]], spec$degree, m[, vars[j]])
  learner_basis(spec, m)
}

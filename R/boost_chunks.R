# boost_l2() on data given as row chunks: each chunk's cross products are
# formed where it is loaded (in this process, on a cluster's workers or in
# forked processes), only those summaries come back, and they are added in
# chunk order, so that the same chunks give the same bits however many
# workers ran them.  The path, its degrees of freedom and the AIC follow
# from the sums as for data of one piece.

chunk_fields <- c("y", "x", "smoothers", "weights", "offset", "learners")

# One chunk's summary, as list(value = ) or list(error = message): the chunk
# (or the value of the function that loads it) checked as boost_l2()'s data,
# and its cross products by the library's kernel.  With an estimated offset
# the chunk's residual is taken from its own weighted mean (the combination
# moves it to the overall one).  At the top level of the namespace, so that
# sending it to a worker sends no data.
chunk_value <- function(chunk, offset, specs = NULL) tryCatch({
  if (is.function(chunk)) chunk <- chunk()
  if (!is.list(chunk) || is.data.frame(chunk) || is.null(names(chunk)) || is.null(chunk$y) ||
      !all(names(chunk) %in% chunk_fields))
    stop(sprintf("it must be a list with 'y' and any of %s (or a function that returns one)",
                 paste0("'", chunk_fields[-1L], "'", collapse = ", ")), call. = FALSE)
  own <- !is.null(chunk$offset)
  if (own && !is.null(offset)) stop("it has an 'offset' and so has the call", call. = FALSE)
  estimate <- !own && is.null(offset)
  d <- boost_data(chunk$y, chunk$x, chunk$smoothers, chunk$weights,
                  if (own) chunk$offset else offset, estimate)
  if (!is.null(chunk$learners)) {
    chunk$learners <- expand_learners(chunk$learners)
    # Learners: first what their knots and levels need, then (with the
    # specs of all chunks) their basis rows and cross products.
    if (!is.null(chunk$smoothers)) stop("it has both 'smoothers' and 'learners'", call. = FALSE)
    if (is.null(specs)) return(list(value = list(ranges = learner_ranges(chunk$learners, d$n, d$w))))
    rows <- chunk_learner_rows(chunk$learners, specs, d$n)
    G <- .Call(.basis_cross, d$x, lapply(rows, unclass), d$y - d$offset, d$w, estimate)
    return(list(value = list(G = G, H = NULL, n = d$n, npos = d$npos, wsum = d$wsum, wy = d$wy, mean = d$offset,
                             own = own, p = if (is.null(d$x)) 0L else ncol(d$x), xnames = d$xnames,
                             widths = vapply(rows, `[[`, 0L, "k"), snames = names(chunk$learners),
                             skip = integer(length(rows)))))
  }
  s <- .Call(.boost_cross, d$x, d$pairs, d$y - d$offset, d$w, estimate)
  list(value = list(G = s$G, H = s$H, n = d$n, npos = d$npos, wsum = d$wsum, wy = d$wy,
                    mean = d$offset, own = own, p = if (is.null(d$x)) 0L else ncol(d$x),
                    xnames = d$xnames, widths = vapply(d$pairs, function(pr) ncol(pr[[1L]]), 0L),
                    snames = d$snames, skip = d$skip))
}, error = function(e) list(error = sub("^boost_l2\\(\\): ", "", conditionMessage(e))))

# chunk_value() with the learners' specs: a task of the second pass.
chunk_rows_value <- function(chunk, arg) chunk_value(chunk, arg$offset, arg$specs)

# Raises the error of a chunk: class vrelko_chunk_error (and vrelko_error),
# field chunk.
chunk_failed <- function(i, fmt, ...)
  abort_classed("vrelko_chunk_error", list(chunk = i), paste("chunk %d", fmt), i, ...)

# How chunk s differs from the first chunk f in its columns, or NULL.
chunk_shape <- function(s, f) {
  if (s$p != f$p) return(sprintf("%d columns of 'x', not %d", s$p, f$p))
  if (!identical(s$xnames, f$xnames)) return("other column names of 'x'")
  if (length(s$widths) != length(f$widths))
    return(sprintf("%d smoothers, not %d", length(s$widths), length(f$widths)))
  if (any(s$widths != f$widths)) return("smoothers of other widths")
  if (!identical(s$snames, f$snames)) return("other names of the smoothers")
  if (s$own != f$own) return(if (s$own) "an 'offset' where the first has none" else "no 'offset' where the first has one")
  NULL
}

boost_chunks <- function(chunks, cluster, mstop, nu, offset, call, given) {
  if (given) abort("give the data either as 'y', 'x', 'smoothers' and 'weights' or as 'chunks', not both")
  if (!is.list(chunks) || is.data.frame(chunks) || !length(chunks))
    abort("'chunks' must be a non-empty list of row chunks (lists or functions that load them)")
  if (!is.null(offset)) {
    offset <- as_doubles(offset, "offset")
    if (length(offset) != 1L || !is.finite(offset))
      abort("'offset' must be NULL or one finite number with 'chunks' (per-row offsets go in the chunks)")
  }
  check_cluster(cluster)
  results <- run_tasks(unname(chunks), chunk_value, offset, cluster)
  for (i in seq_along(results)) {
    why <- task_failure(results[[i]])
    if (!is.null(why)) chunk_failed(i, "failed: %s", why)
  }
  s <- lapply(results, `[[`, "value")
  # Learners: their knots and levels from every chunk's ranges, then a
  # second pass for the cross products on those bases.
  specs <- NULL
  if (!is.null(s[[1L]]$ranges) || any(vapply(s, function(c) !is.null(c$ranges), NA))) {
    specs <- chunk_specs(s)
    # The chunks' sums are dense cross products: a factor learner held by
    # its levels (past 2046 columns) needs the fit on all rows at once.
    cols <- sum(vapply(specs, function(sp) as.double(sp$k)^(if (identical(sp$kind, "surface")) 2 else 1), 0))
    if (cols + 2 > 2048)
      abort("the chunks' learners have %d columns together: with chunks at most 2046 are taken ('x' included); for a factor of more levels fit all rows at once",
            as.integer(cols))
    results <- run_tasks(unname(chunks), chunk_rows_value, list(offset = offset, specs = specs), cluster)
    for (i in seq_along(results)) {
      why <- task_failure(results[[i]])
      if (!is.null(why)) chunk_failed(i, "failed: %s", why)
    }
    s <- lapply(results, `[[`, "value")
  }
  first <- s[[1L]]
  for (i in seq_along(s)[-1L]) {
    why <- chunk_shape(s[[i]], first)
    if (!is.null(why)) chunk_failed(i, "has other columns than chunk 1: %s", why)
  }
  p <- first$p
  nb <- length(first$widths)
  if (p + nb == 0L) abort("there is no base-learner: the chunks give no 'x' and no 'smoothers'")
  n <- 0L; npos <- 0L; wsum <- 0; wy <- 0
  for (c in s) {
    n <- n + c$n; npos <- npos + c$npos; wsum <- wsum + c$wsum; wy <- wy + c$wy
  }
  if (npos == 0L) abort("the chunks' 'weights' must have at least one value above 0")
  estimate <- is.null(offset) && !first$own
  off <- if (estimate) wy / wsum else if (first$own) NULL else offset
  # The sums in chunk order, from the first chunk's summaries on (so one
  # chunk keeps its bits, -0.0 included).  A chunk's residual column is y -
  # its own mean: moved to y - off by adding delta = mean - off times the
  # ones column (exact in exact arithmetic, and nothing where delta is 0).
  Kz <- nrow(first$G)
  one <- Kz - 1L
  moved <- function(c) {
    if (!estimate || (delta <- c$mean - off) == 0) return(c[c("G", "H")])
    G <- c$G
    H <- c$H
    rr <- G[Kz, Kz] + 2 * delta * G[one, Kz] + delta * delta * G[one, one]
    col <- G[, Kz] + delta * G[, one]
    G[, Kz] <- col
    G[Kz, ] <- col
    G[Kz, Kz] <- rr
    if (!is.null(H)) H[, Kz] <- H[, Kz] + delta * H[, one]
    list(G = G, H = H)
  }
  sums <- moved(first)
  G <- sums$G
  H <- sums$H
  for (c in s[-1L]) {
    m <- moved(c)
    G <- G + m$G
    if (!is.null(H)) H <- H + m$H
  }
  # The learners' penalty solves from the sums, H = M G on their rows.
  if (!is.null(specs)) {
    at <- p + c(0L, cumsum(first$widths))
    L <- lapply(seq_len(nb), function(b) chunk_solve(specs[[b]], G[at[b] + seq_len(first$widths[b]), at[b] + seq_len(first$widths[b]), drop = FALSE],
                                                     learner_label(b, first$snames)))
    H <- do.call(rbind, lapply(seq_len(nb), function(b) solve_times(L[[b]]$M, G[at[b] + seq_len(first$widths[b]), , drop = FALSE])))
    if (is.null(H)) H <- matrix(0, 0L, nrow(G))
  }
  skip <- Reduce(`&`, lapply(s, function(c) c$skip != 0L), rep(TRUE, nb))
  summaries <- list(G = G, H = H, widths = first$widths, skip = as.integer(skip), intercept = estimate,
                    npos = npos, wsum = wsum)
  r <- path_from_summaries(summaries, nu, mstop)
  check_fit_risk(r$risk, nu, "'y' or 'offset' is too large in scale: the weighted sum of squares of y - offset overflows")
  fit <- boost_fit(r, p, first$widths, boost_labels(p, first$xnames, nb, first$snames), npos, wsum,
                   off, mstop, nu)
  fit[c("n", "chunks", "call")] <- list(n, length(s), call)
  fit[c("colnames_x", "intercept")] <- list(first$xnames, estimate)
  fit["summaries"] <- list(summaries)
  if (!is.null(specs)) fit$bases <- setNames(lapply(L, `[[`, "spec"), fit$labels[p + seq_len(nb)])
  fit
}

# What the knots and levels of a chunk's learners need: for a spline kind
# each variable's range over all rows and over the rows of positive weight;
# for a factor its levels' weights.
learner_ranges <- function(learners, n, w) {
  if (!is.list(learners) || is.data.frame(learners) || inherits(learners, "vrelko_learn"))
    stop("its 'learners' must be a list of learner terms", call. = FALSE)
  w1 <- if (is.null(w)) rep.int(1, n) else w
  lapply(seq_along(learners), function(i) {
    v <- learners[[i]]
    what <- learner_label(i, names(learners))
    if (!inherits(v, c("vrelko_learn_spline", "vrelko_learn_linear", "vrelko_learn_varying", "vrelko_learn_surface",
                       "vrelko_learn_factor")))
      abort("%s must be a learn_spline(), learn_linear(), learn_varying(), learn_surface(), learn_factor() or learn_random() term",
            what)
    rows_of <- if (is.matrix(v)) nrow(v) else length(v)
    if (rows_of != n) abort("%s must have one value per element of 'y': %d, found %d", what, n, rows_of)
    kind <- learner_kind(v)
    if (kind == "factor") {
      g <- term_factor(v)
      if (anyNA(g)) abort("%s holds NA at %s", what, positions_text(which(is.na(g))))
      weight <- rowsum(w1, g, reorder = TRUE)
      return(list(kind = kind, spec = attr(v, "spec"), weight = setNames(weight[, 1L], rownames(weight))))
    }
    if (kind == "linear") {
      x <- as.double(learner_values(v, what))
      return(list(kind = kind, spec = attr(v, "spec"), sums = c(sum(w1), sum(w1 * x))))
    }
    vars <- knot_variables(kind, learner_values(v, what))
    pos <- w1 > 0
    list(kind = kind, spec = attr(v, "spec"),
         range = lapply(vars, function(x) c(min(x), max(x), if (any(pos)) range(x[pos]) else c(NA, NA))))
  })
}

# The learners' specs from every chunk's ranges: knots over the union of
# the ranges, the factors' levels that hold weight in any chunk.
chunk_specs <- function(s) {
  for (i in seq_along(s))
    if (is.null(s[[i]]$ranges))
      chunk_failed(i, "has no 'learners' where %s", if (i == 1L) "other chunks have them" else "chunk 1 has them")
  first <- s[[1L]]$ranges
  for (i in seq_along(s)[-1L]) {
    r <- s[[i]]$ranges
    if (length(r) != length(first) || !identical(lapply(r, `[`, c("kind", "spec")), lapply(first, `[`, c("kind", "spec"))))
      chunk_failed(i, "has other learners than chunk 1 (their kinds or settings differ)")
  }
  lapply(seq_along(first), function(b) {
    parts <- lapply(s, function(c) c$ranges[[b]])
    if (first[[b]]$kind == "linear") {
      sums <- Reduce(`+`, lapply(parts, `[[`, "sums"))
      return(list(kind = "linear", centre = sums[2L] / sums[1L], k = 1L, df = 1))
    }
    if (first[[b]]$kind == "factor") {
      weight <- unlist(lapply(parts, `[[`, "weight"))
      total <- tapply(weight, names(weight), sum)
      kept <- sort(names(total)[total > 0])
      return(list(kind = "factor", levels = kept, k = length(kept), df = first[[b]]$spec$df))
    }
    spline_spec(first[[b]]$kind, first[[b]]$spec, function(settings)
      lapply(names(first[[b]]$range), function(nm) {
        r <- vapply(parts, function(p) p$range[[nm]], numeric(4))
        pos <- if (all(is.na(r[3L, ]))) rep(min(r[1L, ]), 2L) else c(min(r[3L, ], na.rm = TRUE), max(r[4L, ], na.rm = TRUE))
        spline_knots(c(min(r[1L, ]), max(r[2L, ]), pos), c(0, 0, 1, 1), settings$knots, settings$degree, nm,
                     count_distinct = FALSE)
      }))
  })
}

# A chunk's learners' basis rows on the specs of all chunks.
chunk_learner_rows <- function(learners, specs, n) {
  lapply(seq_along(specs), function(b) {
    v <- learners[[b]]
    if (specs[[b]]$kind == "factor") return(factor_rows(term_factor(v), specs[[b]]$levels))
    if (specs[[b]]$kind == "linear") return(linear_rows(as.double(unclass(v)), specs[[b]]$centre))
    learner_basis(specs[[b]], learner_values(v, learner_label(b, names(learners))))
  })
}

# A learner's penalty solve from the summed B^T W B of its rows.
chunk_solve <- function(spec, A, what) {
  if (spec$kind == "factor") return(solve_factor(spec$levels, diag(A), spec$df, what))
  if (spec$kind == "linear") {
    if (!(A[1L, 1L] > 0)) abort("%s does not vary at the rows of positive weight", what)
    return(list(M = 1 / A, spec = spec))
  }
  solve_learner(spec, NULL, A)
}

# boost_l2() on data given as row chunks: each chunk's cross products are
# formed where it is loaded (in this process, on a cluster's workers or in
# forked processes), only those summaries come back, and they are added in
# chunk order, so that the same chunks give the same bits however many
# workers ran them.  The path, its degrees of freedom and the AIC follow
# from the sums as for data of one piece.

chunk_fields <- c("y", "x", "smoothers", "weights", "offset")

# One chunk's summary, as list(value = ) or list(error = message): the chunk
# (or the value of the function that loads it) checked as boost_l2()'s data,
# and its cross products by the library's kernel.  With an estimated offset
# the chunk's residual is taken from its own weighted mean (the combination
# moves it to the overall one).  At the top level of the namespace, so that
# sending it to a worker sends no data.
chunk_value <- function(chunk, offset) tryCatch({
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
  s <- .Call(.boost_cross, d$x, d$pairs, d$y - d$offset, d$w, estimate)
  list(value = list(G = s$G, H = s$H, n = d$n, npos = d$npos, wsum = d$wsum, wy = d$wy,
                    mean = d$offset, own = own, p = if (is.null(d$x)) 0L else ncol(d$x),
                    xnames = d$xnames, widths = vapply(d$pairs, function(pr) ncol(pr[[1L]]), 0L),
                    snames = d$snames, skip = d$skip))
}, error = function(e) list(error = sub("^boost_l2\\(\\): ", "", conditionMessage(e))))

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
    H[, Kz] <- H[, Kz] + delta * H[, one]
    list(G = G, H = H)
  }
  sums <- moved(first)
  G <- sums$G
  H <- sums$H
  for (c in s[-1L]) {
    m <- moved(c)
    G <- G + m$G
    H <- H + m$H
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
  fit
}

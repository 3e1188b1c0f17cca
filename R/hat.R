# Hat matrix and degrees of freedom along a boosting path: linear
# base-learners and smoothers, exact (n x n, in the library's fixed order) or
# in the span of the selected base-learners (exact = FALSE).  Results are
# lists of class "vrelko_hat" with $hat and $df (and, for exact = FALSE,
# $left and $right).

# The result of the factored path: the traces, the factors, and the hat matrix
# formed from them when asked for.
# left is used (and, as a promise, evaluated) only when the hat matrix or the
# factors are asked for.
factored_result <- function(r, left, hat, labels, obs, factors, n) {
  if (!factors && !hat) return(hat_result(NULL, r[[1L]], labels, exact = FALSE, n = n))
  H <- if (hat) tcrossprod(left, r[[2L]])
  if (hat && !is.null(obs)) dimnames(H) <- list(obs, obs)
  hat_result(H, r[[1L]], labels, exact = FALSE, n = n, left = left, right = r[[2L]])
}

# Refuses hat = TRUE with exact = FALSE, before any work, where the n x n
# hat matrix cannot be allocated: longer than R's longest vector, or (on
# Linux, for a matrix of 1 GB or more) larger than the memory and swap the
# system reports available.
check_hat_memory <- function(n) {
  bytes <- 8 * as.double(n)^2
  if (bytes < 2^30) return(invisible())
  avail <- if (bytes > 8 * 2^52) 0 else {
    info <- suppressWarnings(tryCatch(readLines("/proc/meminfo"), error = function(e) character(0)))
    kb <- function(key) {
      line <- grep(paste0("^", key, ":"), info, value = TRUE)
      if (length(line)) as.numeric(sub("^[^:]+:[[:space:]]*([0-9]+).*$", "\\1", line[1L])) else NA_real_
    }
    1024 * (kb("MemAvailable") + kb("SwapFree"))
  }
  if (!is.na(avail) && bytes > avail)
    abort_classed("vrelko_memory_error", list(), paste0(
      "the %d x %d hat matrix needs %.1f GB, more than can be allocated here: ",
      "give hat = FALSE (the degrees of freedom and the factors need no n x n matrix)"),
      n, n, bytes / 2^30)
  invisible()
}

# The factored path's entry point: without the right factor when neither the
# hat matrix nor the factors are asked for.
factored_call <- function(left, right, columns, width, path, need) {
  if (need) library_call(.Call(.hat_factored, left, right, columns, width, path))
  else library_call(.Call(.hat_traces, left, right, columns, width, path))
}

# The result of both paths: df named by the path's labels, class "vrelko_hat".
hat_result <- function(hat, df, labels, exact, n, ...) {
  if (!is.null(labels)) names(df) <- labels
  r <- list(hat = hat, df = df, ...)
  attributes(r) <- list(names = names(r), class = "vrelko_hat", n = n, exact = exact)
  r
}

print.vrelko_hat <- function(x, ...) {
  df <- x$df
  m <- length(df)
  cat(sprintf("Hat matrix of a boosting path (%s): n = %d, %d step%s\n",
              if (isTRUE(attr(x, "exact"))) "exact" else "factored, exact = FALSE",
              attr(x, "n"), m, if (m == 1L) "" else "s"))
  if (m) {
    cat(sprintf("degrees of freedom after the last step: %s\n", format(df[m], digits = 6)))
    shown <- unique(c(seq_len(min(m, 3L)), if (m > 3L) c(m - 1L, m)))
    v <- format(df[shown], digits = 5)
    labels <- paste0(shown, if (!is.null(names(df))) paste0(" (", names(df)[shown], ")"))
    parts <- paste0(labels, ": ", v)
    # The steps left out lie between the first three and the last two.
    if (m > 5L) parts <- c(parts[1:3], "...", parts[4:5])
    cat("df at steps", paste(parts, collapse = ", "), "\n")
  }
  cat("components:", paste0("$", names(x), collapse = " "),
      if (is.null(x$hat)) "($hat is NULL: hat = FALSE)" else "", "\n")
  invisible(x)
}

summary.vrelko_hat <- function(object, ...) {
  df <- object$df
  structure(list(n = attr(object, "n"), steps = length(df), exact = attr(object, "exact"),
                 df = if (length(df)) summary(unname(df)) else NULL,
                 final_df = if (length(df)) unname(df[length(df)]) else NA_real_,
                 steps_by_learner = if (!is.null(names(df))) table(names(df))),
            class = "summary.vrelko_hat")
}

print.summary.vrelko_hat <- function(x, ...) {
  cat(sprintf("Hat matrix of a boosting path (%s): n = %d, %d steps, final df %s\n",
              if (isTRUE(x$exact)) "exact" else "factored", x$n, x$steps, format(x$final_df, digits = 6)))
  if (!is.null(x$df)) { cat("degrees of freedom along the path:\n"); print(x$df) }
  if (!is.null(x$steps_by_learner)) { cat("steps per base-learner:\n"); print(x$steps_by_learner) }
  invisible(x)
}

hat_linear <- function(x, projections, path, exact = TRUE, hat = TRUE, factors = TRUE) {
  x <- as_double_matrix(x, "x")
  projections <- as_double_matrix(projections, "projections")
  d <- dim(x)
  if (!identical(dim(projections), d))
    abort("'projections' must have the dimensions of 'x': one column of nrow(x) values per column")
  if (!isTRUE(exact) && !isFALSE(exact)) check_exact(exact)
  if (!isTRUE(hat) && !isFALSE(hat)) check_flag(hat, "hat")
  if (!isTRUE(factors) && !isFALSE(factors)) check_flag(factors, "factors")
  # dimnames() is a primitive; colnames() and rownames() cost a closure call.
  dn <- dimnames(x)
  path <- as_positions(path, "path", d[2L], dn[[2L]])
  labels <- dn[[2L]][path]
  obs <- dn[[1L]]
  # Without factors, more selected columns than rows make the factored form
  # the slow one (K x K arrays, O(K^2) a step): the exact path runs, and the
  # result's "exact" attribute says so.
  if (!exact && !factors && d[1L] <= 46340L && length(unique(path)) > d[1L]) exact <- TRUE
  if (exact) {
    if (d[1L] > 46340L)
      abort("'x' has more than 46340 rows: use exact = FALSE")
    if (anyNA(x)) check_missing_columns(x, path, "x")
    if (anyNA(projections)) check_missing_columns(projections, path, "projections", dn[[2L]])
    r <- library_call(.Call(.trace_linear, x, projections, path))
    # In place: the result is this function's own, so its n x n matrix is
    # not copied.
    if (hat && !is.null(obs)) dimnames(r[[1L]]) <- list(obs, obs)
    return(hat_result(if (hat) r[[1L]], r[[2L]], labels, exact = TRUE, n = d[1L]))
  }
  if (hat) check_hat_memory(d[1L])
  used <- sort.int(unique(path))
  r <- factored_call(x, projections, used, rep.int(1L, length(used)), match(path, used), hat || factors)
  # A value that is NA, NaN or infinite in a selected column reaches the
  # step that first selects it through x^T projections: only a degree of
  # freedom that is not finite sends the columns to the scans, for their
  # messages (a sum that overflows from finite values passes them).
  if (!all(is.finite(r[[1L]]))) {
    check_finite_columns(x, used, "x")
    check_finite_columns(projections, used, "projections", dn[[2L]])
  }
  if (!is.null(dn) && !is.null(r[[2L]])) dimnames(r[[2L]]) <- list(obs, dn[[2L]][used])
  # The left factor is x itself when every column is selected: no copy (and
  # none is made when the factors are left out: the argument is never used).
  factored_result(r, if (length(used) == d[2L]) x else x[, used, drop = FALSE], hat, labels, obs,
                  factors, d[1L])
}

# Element i of a list of smoothers as list(left, right), n x k each: a pair
# as given, an n x n matrix through its singular value decomposition, with
# the singular values below tol times the largest dropped (at least one
# column kept).  finite: refuse non-finite values (exact = FALSE reads
# only finite ones; the exact path keeps IEEE rules).
smoother_factors <- function(s, i, n, tol, finite = TRUE) {
  what <- sprintf("element %d of 'smoothers'", i)
  if (is.list(s) && !is.data.frame(s)) {
    if (length(s) != 2L)
      abort("%s must be an n x n matrix or a pair list(left, right)", what)
    lr <- pair_matrices(s, what, n)
    l <- lr[[1L]]
    r <- lr[[2L]]
    for (f in list(list(l, "left"), list(r, "right")))
      if (finite && .Call(.finite_columns, f[[1L]], seq_len(ncol(f[[1L]]))) > 0L)
        abort("%s: '%s' holds NA, NaN or an infinite value; exact = FALSE needs finite values",
                     what, f[[2L]])
    return(list(l, r))
  }
  s <- as_double_matrix(s, "smoothers")
  if (!identical(dim(s), c(n, n)))
    abort("%s must be a %d x %d matrix (found %s)", what, n, n,
                 paste(dim(s), collapse = " x "))
  if (.Call(.finite_columns, s, seq_len(n)) > 0L)
    abort("%s holds NA, NaN or an infinite value; exact = FALSE needs finite values", what)
  if (n == 0L) return(list(matrix(0, 0L, 1L), matrix(0, 0L, 1L)))
  e <- svd(s)
  k <- max(1L, sum(e$d > tol * e$d[1L]))
  list(e$u[, seq_len(k), drop = FALSE] * rep(e$d[seq_len(k)], each = n),
       e$v[, seq_len(k), drop = FALSE])
}

# The two matrices of a pair list(left, right) as doubles, both n x k with
# k >= 1, or an error naming `what`.
pair_matrices <- function(s, what, n) {
  l <- as_double_matrix(s[[1L]], "left")
  r <- as_double_matrix(s[[2L]], "right")
  if (nrow(l) != n || !identical(dim(l), dim(r)) || ncol(l) < 1L)
    abort("%s: 'left' and 'right' must both be %d x k matrices with k >= 1 (found %s and %s)",
          what, n, paste(dim(l), collapse = " x "), paste(dim(r), collapse = " x "))
  list(l, r)
}

# Order of the smoothers: rows of the first element (of its left factor), NA
# when it has no two dimensions.
smoother_order <- function(s) {
  if (is.list(s) && !is.data.frame(s) && length(s) >= 1L) s <- s[[1L]]
  d <- dim(s)
  if (length(d) == 2L) d[1L] else NA_integer_
}

hat_smoother <- function(smoothers, path, exact = TRUE, hat = TRUE, tol = 1e-13, factors = TRUE) {
  if (!is.list(smoothers) || length(smoothers) == 0L)
    abort("'smoothers' must be a non-empty list of square numeric matrices or pairs list(left, right)")
  check_exact(exact)
  check_flag(hat, "hat")
  check_flag(factors, "factors")
  if (!is.numeric(tol) || length(tol) != 1L || is.na(tol) || tol < 0 || tol >= 1)
    abort("'tol' must be a number from 0 to less than 1")
  n <- smoother_order(smoothers[[1L]])
  path <- as_positions(path, "path", length(smoothers), names(smoothers))
  labels <- names(smoothers)[path]
  # Without factors, more stacked columns than rows make the factored form
  # the slow one: the exact path runs, and the result's "exact" attribute
  # says so (a matrix counts as n columns).
  if (!exact && !factors && !is.na(n) && n <= 46340L) {
    cols <- vapply(unique(path), function(i) {
      s <- smoothers[[i]]
      if (is.list(s) && !is.data.frame(s) && length(s) == 2L && length(dim(s[[1L]])) == 2L) ncol(s[[1L]]) else n
    }, 0)
    if (sum(cols) > n) exact <- TRUE
  }
  if (!exact) {
    if (is.na(n))
      abort("element 1 of 'smoothers' must be an n x n matrix or a pair list(left, right)")
    if (hat) check_hat_memory(n)
    used <- sort.int(unique(path))
    f <- lapply(used, function(i) smoother_factors(smoothers[[i]], i, n, tol))
    width <- vapply(f, function(p) ncol(p[[1L]]), 0L)
    # The library reads the pairs' factors in place, as lists; an empty path
    # has factors of no columns, as the linear path's.
    lefts <- if (length(f)) lapply(f, `[[`, 1L) else matrix(0, n, 0L)
    rights <- if (length(f)) lapply(f, `[[`, 2L) else matrix(0, n, 0L)
    r <- factored_call(lefts, rights, seq_len(sum(width)), width, match(path, used), hat || factors)
    # The stacked left factor is part of the result (and of the hat matrix).
    left <- if (hat || factors) { if (is.list(lefts)) do.call(cbind, lefts) else lefts }
    out <- factored_result(r, left, hat, labels, NULL, factors, n)
    out$width <- setNames(width, names(smoothers)[used])
    return(out)
  }
  for (i in seq_along(smoothers)) {
    s <- smoothers[[i]]
    # A factor pair is formed into its n x n matrix.
    if (is.list(s) && !is.data.frame(s) && length(s) == 2L) {
      p <- smoother_factors(s, i, n, tol, finite = FALSE)
      s <- tcrossprod(p[[1L]], p[[2L]])
    }
    if (!is.matrix(s) || !(is.numeric(s) || is.logical(s)))
      abort("every element of 'smoothers' must be a numeric matrix (element %d is not)", i)
    d <- dim(s)
    if (d[1L] != n || d[2L] != n)
      abort("element %d of 'smoothers' must be an n x n matrix of the same n as element 1, %d x %d (found %s)",
            i, n, n, paste(d, collapse = " x "))
    if (!is.double(s)) s <- `storage.mode<-`(s, "double")
    if (!is.double(smoothers[[i]]) || !is.matrix(smoothers[[i]])) smoothers[[i]] <- s
  }
  if (n > 46340L) abort("the smoothers have more than 46340 rows: use exact = FALSE")
  r <- library_call(.Call(.trace_smoother, as.integer(n), smoothers, path))
  hat_result(if (hat) r[[1L]], r[[2L]], labels, exact = TRUE, n = n)
}


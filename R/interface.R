# R functions over the library's entry points.  Each converts what R users
# pass (whole numbers stored as double, integer or double times, logical
# events, a recycled weight, data-frame columns, matrices with dimnames) once,
# checks what the entry point cannot (shapes against each other, value
# ranges), and calls the entry point through the native symbol bound when the
# namespace loads (see NAMESPACE), so the results are those of the entry point
# on the converted arguments, bit for bit.  No argument is ever modified.

# A numeric vector (integer, double or logical) as a double vector.
as_doubles <- function(x, name) {
  if (is.double(x) && is.null(dim(x))) return(x)
  if (!(is.numeric(x) || is.logical(x)) || length(dim(x)) > 1L)
    stop(sprintf("'%s' must be a numeric vector", name), call. = FALSE)
  as.double(x)
}

# TRUE or FALSE, for the argument `exact`.
check_exact <- function(exact)
  if (!is.logical(exact) || length(exact) != 1L || is.na(exact))
    stop("'exact' must be TRUE or FALSE", call. = FALSE)

# A numeric matrix (or a data frame of numeric columns) as a double matrix.
as_double_matrix <- function(x, name) {
  if (is.double(x) && is.matrix(x)) return(x)
  if (is.data.frame(x)) {
    if (!all(vapply(x, is.numeric, NA)))
      stop(sprintf("'%s' must be a numeric matrix", name), call. = FALSE)
    x <- as.matrix(x)
  }
  if (!is.matrix(x) || !(is.numeric(x) || is.logical(x)))
    stop(sprintf("'%s' must be a numeric matrix", name), call. = FALSE)
  if (!is.double(x)) storage.mode(x) <- "double"
  x
}

# Whole numbers from 1 to upper, stored as integer or double, as an integer
# vector; character values are matched against `labels` when there are any.
as_positions <- function(x, name, upper, labels = NULL) {
  if (is.character(x) && !is.null(labels)) {
    pos <- match(x, labels)
    if (anyNA(pos))
      stop(sprintf("'%s' names a column or element that does not exist", name), call. = FALSE)
    return(pos)
  }
  ok <- is.numeric(x) && !is.factor(x) && !anyNA(x)
  if (ok && length(x))
    ok <- min(x) >= 1 && max(x) <= upper && (is.integer(x) || all(x == trunc(x)))
  if (!ok) stop(sprintf("'%s' must hold whole numbers from 1 to %d", name, upper), call. = FALSE)
  as.integer(x)
}

# TRUE or FALSE, for a flag argument.
check_flag <- function(x, name)
  if (!is.logical(x) || length(x) != 1L || is.na(x))
    stop(sprintf("'%s' must be TRUE or FALSE", name), call. = FALSE)

# Refuses NA, NaN and infinities in the listed columns of the double matrix x
# (one pass, in the library), naming the argument and the column.
check_finite_columns <- function(x, columns, name, labels = colnames(x)) {
  bad <- .Call(.finite_columns, x, columns)
  if (bad > 0L) {
    k <- columns[bad]
    stop(sprintf("'%s' holds NA, NaN or an infinite value in column %s; exact = FALSE needs finite values",
                 name, if (is.null(labels)) k else sprintf("%d ('%s')", k, labels[k])), call. = FALSE)
  }
}

# The result of the factored path: the traces, the factors, and the hat matrix
# formed from them when asked for.
factored_result <- function(r, left, hat) {
  list(hat = if (hat) tcrossprod(left, r[[2L]]), df = r[[1L]], left = left, right = r[[2L]])
}

hat_linear <- function(x, projections, path, exact = TRUE, hat = TRUE) {
  x <- as_double_matrix(x, "x")
  projections <- as_double_matrix(projections, "projections")
  d <- dim(x)
  if (!identical(dim(projections), d))
    stop("'projections' must have the dimensions of 'x': one column of nrow(x) values per column",
         call. = FALSE)
  check_exact(exact)
  check_flag(hat, "hat")
  path <- as_positions(path, "path", d[2L], if (is.character(path)) colnames(x))
  if (exact) {
    if (d[1L] > 46340L)
      stop("'x' has more than 46340 rows: use exact = FALSE", call. = FALSE)
    r <- .Call(.trace_linear, x, projections, path)
    return(list(hat = if (hat) r[[1L]], df = r[[2L]]))
  }
  used <- sort.int(unique(path))
  check_finite_columns(x, used, "x")
  check_finite_columns(projections, used, "projections", colnames(x))
  r <- .Call(.hat_factored, x, projections, used, rep.int(1L, length(used)), match(path, used))
  # The left factor is x itself when every column is selected: no copy.
  left <- if (length(used) == d[2L]) x else x[, used, drop = FALSE]
  colnames(r[[2L]]) <- colnames(x)[used]
  factored_result(r, left, hat)
}

# Element i of a list of smoothers as list(left, right), n x k each: a pair
# as given, an n x n matrix through its singular value decomposition, with
# the singular values below tol times the largest dropped (at least one
# column kept).
smoother_factors <- function(s, i, n, tol) {
  what <- sprintf("element %d of 'smoothers'", i)
  if (is.list(s) && !is.data.frame(s)) {
    if (length(s) != 2L)
      stop(sprintf("%s must be an n x n matrix or a pair list(left, right)", what), call. = FALSE)
    l <- as_double_matrix(s[[1L]], "left")
    r <- as_double_matrix(s[[2L]], "right")
    if (nrow(l) != n || !identical(dim(l), dim(r)) || ncol(l) < 1L)
      stop(sprintf("%s: 'left' and 'right' must both be %d x k matrices with k >= 1 (found %s and %s)",
                   what, n, paste(dim(l), collapse = " x "), paste(dim(r), collapse = " x ")),
           call. = FALSE)
    for (f in list(list(l, "left"), list(r, "right")))
      if (.Call(.finite_columns, f[[1L]], seq_len(ncol(f[[1L]]))) > 0L)
        stop(sprintf("%s: '%s' holds NA, NaN or an infinite value; exact = FALSE needs finite values",
                     what, f[[2L]]), call. = FALSE)
    return(list(l, r))
  }
  s <- as_double_matrix(s, "smoothers")
  if (!identical(dim(s), c(n, n)))
    stop(sprintf("%s must be a %d x %d matrix (found %s)", what, n, n,
                 paste(dim(s), collapse = " x ")), call. = FALSE)
  if (.Call(.finite_columns, s, seq_len(n)) > 0L)
    stop(sprintf("%s holds NA, NaN or an infinite value; exact = FALSE needs finite values", what),
         call. = FALSE)
  if (n == 0L) return(list(matrix(0, 0L, 1L), matrix(0, 0L, 1L)))
  e <- svd(s)
  k <- max(1L, sum(e$d > tol * e$d[1L]))
  list(e$u[, seq_len(k), drop = FALSE] * rep(e$d[seq_len(k)], each = n),
       e$v[, seq_len(k), drop = FALSE])
}

# Order of the smoothers: rows of the first element (of its left factor), NA
# when it has no two dimensions.
smoother_order <- function(s) {
  if (is.list(s) && !is.data.frame(s) && length(s) >= 1L) s <- s[[1L]]
  d <- dim(s)
  if (length(d) == 2L) d[1L] else NA_integer_
}

hat_smoother <- function(smoothers, path, exact = TRUE, hat = TRUE, tol = 1e-13) {
  if (!is.list(smoothers) || length(smoothers) == 0L)
    stop("'smoothers' must be a non-empty list of square numeric matrices", call. = FALSE)
  check_exact(exact)
  check_flag(hat, "hat")
  if (!is.numeric(tol) || length(tol) != 1L || is.na(tol) || tol < 0 || tol >= 1)
    stop("'tol' must be a number from 0 to less than 1", call. = FALSE)
  n <- smoother_order(smoothers[[1L]])
  path <- as_positions(path, "path", length(smoothers), if (is.character(path)) names(smoothers))
  if (!exact) {
    if (is.na(n))
      stop("element 1 of 'smoothers' must be an n x n matrix or a pair list(left, right)",
           call. = FALSE)
    used <- sort.int(unique(path))
    f <- lapply(used, function(i) smoother_factors(smoothers[[i]], i, n, tol))
    width <- vapply(f, function(p) ncol(p[[1L]]), 0L)
    left <- do.call(cbind, lapply(f, `[[`, 1L))
    right <- do.call(cbind, lapply(f, `[[`, 2L))
    r <- .Call(.hat_factored, left, right, seq_len(ncol(left)), width, match(path, used))
    out <- factored_result(r, left, hat)
    out$width <- setNames(width, names(smoothers)[used])
    return(out)
  }
  for (i in seq_along(smoothers)) {
    s <- smoothers[[i]]
    # A factor pair is formed into its n x n matrix.
    if (is.list(s) && !is.data.frame(s) && length(s) == 2L) {
      p <- smoother_factors(s, i, n, tol)
      s <- tcrossprod(p[[1L]], p[[2L]])
    }
    if (!is.matrix(s) || !(is.numeric(s) || is.logical(s)))
      stop("every element of 'smoothers' must be a numeric matrix", call. = FALSE)
    d <- dim(s)
    if (d[1L] != n || d[2L] != n)
      stop("every element of 'smoothers' must be an n x n matrix of the same n", call. = FALSE)
    if (!is.double(s)) s <- `storage.mode<-`(s, "double")
    if (!identical(s, smoothers[[i]])) smoothers[[i]] <- s
  }
  if (n > 46340L) stop("the smoothers have more than 46340 rows: use exact = FALSE", call. = FALSE)
  r <- .Call(.trace_smoother, as.integer(n), smoothers, path)
  list(hat = if (hat) r[[1L]], df = r[[2L]])
}

# Event indicators as integer 0/1.
as_events <- function(event, n) {
  if (length(event) != n) stop("'event' must have the length of 'time'", call. = FALSE)
  ok <- if (is.logical(event)) !anyNA(event) else
    is.numeric(event) && !anyNA(event) && !any(event != 0 & event != 1)
  if (!ok)
    stop("'event' must hold only 0/1 or FALSE/TRUE, with no NA; a status coded 1/2 ",
         "(2 = event) goes in as 'status == 2'", call. = FALSE)
  as.integer(event)
}

cox_ngradient <- function(time, event, eta, weights = 1, exact = TRUE) {
  time <- as_doubles(time, "time")
  n <- length(time)
  event <- as_events(event, n)
  eta <- as_doubles(eta, "eta")
  if (length(eta) != n) stop("'eta' must have the length of 'time'", call. = FALSE)
  weights <- as_doubles(weights, "weights")
  if (length(weights) == 1L) weights <- rep_len(weights, n)
  if (length(weights) != n)
    stop("'weights' must have length 1 or the length of 'time'", call. = FALSE)
  check_exact(exact)
  if (!exact) return(cox_ngradient_sorted(time, event, eta, weights))
  # The entry point leaves the exponentials in its third argument: give it a
  # copy of its own.
  .Call(.ngradient_cox, time, event, .Call(.copymem, eta), weights)
}

risk_sums <- function(time, values, exact = TRUE) {
  time <- as_doubles(time, "time")
  values <- as_doubles(values, "values")
  if (length(values) != length(time))
    stop("'values' must have the length of 'time'", call. = FALSE)
  check_exact(exact)
  if (!exact) return(risk_sums_sorted(time, values))
  .Call(.risk, time, values)
}

group_sums <- function(y, g) {
  y <- as_doubles(y, "y")
  if (length(g) != length(y)) stop("'y' and 'g' must have the same length", call. = FALSE)
  if (is.factor(g)) {
    lev <- levels(g)
    r <- .Call(.ysum, y, as.integer(g))
    # Levels after the largest code present get 0, as absent codes do.
    out <- c(r, numeric(length(lev) - length(r)))
    names(out) <- lev
    return(out)
  }
  if (!is.numeric(g) || any(g != trunc(g) | g < 1, na.rm = TRUE) ||
      any(g > .Machine$integer.max, na.rm = TRUE))
    stop("'g' must be a factor or hold whole numbers from 1 upward (NA left out)", call. = FALSE)
  .Call(.ysum, y, as.integer(g))
}

row_cumsums <- function(x) {
  x <- as_double_matrix(x, "x")
  r <- .Call(.mcumsum, x)
  dimnames(r) <- dimnames(x)
  r
}

diag_sum <- function(x) {
  x <- as_double_matrix(x, "x")
  if (ncol(x) < nrow(x)) stop("'x' must have at least as many columns as rows", call. = FALSE)
  .Call(.sumdiag, x)
}

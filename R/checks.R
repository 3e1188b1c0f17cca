# Argument checks and conversions shared by the R functions.  Each converts
# what R users pass (whole numbers stored as double, integer or double
# vectors, one-column matrices and data frames, logical events, a recycled
# weight, data-frame columns, matrices with dimnames) once, checks what the
# entry points cannot (shapes against each other, value ranges, missing
# values), and raises errors of class "vrelko_error" that name the function
# and the argument.  No argument is ever modified.

# The call of the package's exported function that is running (the innermost
# one), and its name, or NULL.  A frame counts when its function is one of the
# exports, however it was called (by name, by ::, through do.call).
package_call <- function() {
  ns <- asNamespace("vrelkoDevel")
  exported <- names(ns[[".__NAMESPACE__."]][["exports"]])
  funs <- mget(exported, envir = ns)
  for (i in rev(seq_len(sys.nframe()))) {
    f <- sys.function(i)
    for (name in exported)
      if (identical(f, funs[[name]])) return(list(call = sys.call(i), name = name))
  }
  NULL
}

# Raises an error of class c("vrelko_error", "error", "condition") whose
# message starts with the name of the function the user called; the call
# itself is kept in the condition's field `caller`.
abort <- function(fmt, ...) abort_classed(NULL, list(), fmt, ...)

# As abort(), with the classes `class` before "vrelko_error" and the extra
# fields `fields` in the condition.
abort_classed <- function(class, fields, fmt, ...) {
  message <- if (...length()) sprintf(fmt, ...) else fmt
  caller <- package_call()
  if (!is.null(caller)) message <- paste0(caller$name, "(): ", message)
  stop(structure(class = c(class, "vrelko_error", "error", "condition"),
                 c(list(message = message, call = NULL, caller = caller$call), fields)))
}

# A numeric vector (integer, double or logical; also an n x 1 matrix or a
# one-column data frame) as a double vector, names kept.
as_doubles <- function(x, name) {
  if (is.double(x) && is.null(dim(x))) return(x)
  if (is.data.frame(x) && length(x) == 1L) x <- x[[1L]]
  if (is.matrix(x) && ncol(x) == 1L) x <- x[, 1L]
  if (!(is.numeric(x) || is.logical(x)) || is.factor(x) || length(dim(x)) > 1L)
    abort("'%s' must be a numeric vector", name)
  if (!is.double(x)) storage.mode(x) <- "double"
  x
}

# TRUE or FALSE, for a flag argument.
# The first element of x, which must be one of choices (as match.arg()'s
# default of all the choices gives it); else an error that lists them.
check_choice <- function(x, choices, name) {
  if (!is.character(x) || !length(x) || is.na(x[1L]) || !x[1L] %in% choices) {
    quoted <- sprintf("\"%s\"", choices)
    abort("'%s' must be %s", name, if (length(choices) == 2L) paste(quoted, collapse = " or ")
                                   else paste("one of", paste(quoted, collapse = ", ")))
  }
  x[1L]
}

check_flag <- function(x, name)
  if (!is.logical(x) || length(x) != 1L || is.na(x)) abort("'%s' must be TRUE or FALSE", name)

check_exact <- function(exact) check_flag(exact, "exact")

# A numeric matrix (or a data frame of numeric columns) as a double matrix.
as_double_matrix <- function(x, name) {
  if (is.double(x) && is.matrix(x)) return(x)
  if (is.data.frame(x)) {
    bad <- names(x)[!vapply(x, is.numeric, NA)]
    if (length(bad))
      abort("'%s' is a data frame with non-numeric columns (%s): code them as numbers first, for example with model.matrix()",
            name, paste(bad, collapse = ", "))
    x <- as.matrix(x)
  }
  if (!is.matrix(x) || !(is.numeric(x) || is.logical(x))) abort("'%s' must be a numeric matrix", name)
  if (!is.double(x)) storage.mode(x) <- "double"
  x
}

# Whole numbers from 1 to upper, stored as integer or double, as an integer
# vector; character values (or a factor's labels) are matched against
# `labels` when there are any.
as_positions <- function(x, name, upper, labels = NULL) {
  if (is.numeric(x) && !is.factor(x)) {
    if (!length(x)) return(integer(0))
    if (!anyNA(x) && min(x) >= 1 && max(x) <= upper) {
      if (is.integer(x)) return(x)
      xi <- as.integer(x)  # no overflow: within 1 .. upper
      if (all(xi == x)) return(xi)
    }
  } else {
    if (is.factor(x)) x <- as.character(x)
    if (is.character(x) && !is.null(labels)) {
      # NA names nothing, even where a label is NA.
      pos <- match(x, labels, incomparables = NA)
      if (anyNA(pos)) abort("'%s' names a column or element that does not exist", name)
      return(pos)
    }
  }
  abort("'%s' must hold whole numbers from 1 to %d", name, upper)
}

# The missing-value rule of the functions with `na.action`: na.fail (the
# default) refuses NA and NaN, naming the argument, how many and where;
# na.exclude leaves those rows out and gives NA at their positions.  Returns
# NULL when no row is missing (one anyNA per argument, nothing allocated),
# else the rows to leave out.
is_na_action <- function(na.action)
  identical(na.action, na.fail) || identical(na.action, "na.fail") ||
    identical(na.action, na.exclude) || identical(na.action, "na.exclude")

missing_rows <- function(args, na.action) {
  exclude <- identical(na.action, na.exclude) || identical(na.action, "na.exclude")
  if (!exclude && !is_na_action(na.action)) abort("'na.action' must be na.fail or na.exclude")
  for (a in args) if (anyNA(a)) return(missing_found(args, exclude))
  NULL
}

missing_found <- function(args, exclude) {
  has <- vapply(args, anyNA, NA)
  if (!exclude) {
    name <- names(args)[which(has)[1L]]
    at <- which(is.na(args[[name]]))
    abort("'%s' holds %d missing value%s (NA or NaN), at %s; leave those rows out with na.action = na.exclude",
          name, length(at), if (length(at) > 1L) "s" else "",
          positions_text(at))
  }
  sort.int(unique(unlist(lapply(args[has], function(a) which(is.na(a))), use.names = FALSE)))
}

# Refuses NA and NaN (missing data) in the listed columns of the matrix x,
# naming the argument and the first such column; infinities pass.  One anyNA
# over x when nothing is missing.
check_missing_columns <- function(x, columns, name, labels = colnames(x)) {
  if (!anyNA(x)) return(invisible())
  for (k in unique(columns))
    if (anyNA(x[, k]))
      abort("'%s' holds NA or NaN in column %s, which the path selects; leave out the rows with missing values first",
            name, if (is.null(labels)) k else sprintf("%d ('%s')", k, labels[k]))
}

# The first five positions, and "..." when there are more.
positions_text <- function(at)
  paste0(paste(at[seq_len(min(5L, length(at)))], collapse = ", "), if (length(at) > 5L) ", ..." else "")

# Refuses NA, NaN and infinities anywhere in the double matrix m (one pass in
# the library), naming `what` (the argument), the first such column and its
# rows.
check_finite_matrix <- function(m, what, labels = colnames(m)) {
  bad <- .Call(.finite_columns, m, seq_len(ncol(m)))
  if (bad > 0L) {
    check_scaled_constant(m, bad, what, labels)
    at <- which(!is.finite(m[, bad]))
    abort("%s holds NA, NaN or an infinite value in column %s, at row%s %s", what,
          if (is.null(labels)) bad else sprintf("%d ('%s')", bad, labels[bad]),
          if (length(at) > 1L) "s" else "", positions_text(at))
  }
}

# A column that is NaN in every row (two or more) is what scale() makes of a
# constant column (0 / 0): said as such, with the remedy.
check_scaled_constant <- function(m, k, what, labels) {
  col <- m[, k]
  if (length(col) > 1L && all(is.nan(col)))
    abort("%s is NaN in every row of column %s, as scale() makes a constant column (its standard deviation is 0): drop the column",
          what, if (is.null(labels)) k else sprintf("%d ('%s')", k, labels[k]))
}

# Refuses NA, NaN and infinities in the listed columns of the double matrix x
# (one pass, in the library), naming the argument and the column.
check_finite_columns <- function(x, columns, name, labels = colnames(x)) {
  bad <- .Call(.finite_columns, x, columns)
  if (bad > 0L) {
    k <- columns[bad]
    check_scaled_constant(x, k, sprintf("'%s'", name), labels)
    abort("'%s' holds NA, NaN or an infinite value in column %s; exact = FALSE needs finite values",
          name, if (is.null(labels)) k else sprintf("%d ('%s')", k, labels[k]))
  }
}

# Runs `expr`, a fit's call of the library: an error that compiled code
# raises becomes a "vrelko_error" of the function the user called, its
# message what `explain(message)` says of its true cause (NULL: as it is).
library_call <- function(expr, explain = function(message) NULL) {
  withCallingHandlers(expr, error = function(e) {
    if (inherits(e, "vrelko_error")) return()
    why <- explain(conditionMessage(e))
    abort("%s", if (is.null(why)) conditionMessage(e) else why)
  })
}

# Why no column of x (an n x p double matrix or NULL) can be selected at the
# weights w (NULL: ones): the sum of w x^2 of some column overflows, or
# underflows to 0 though the column is not 0 at a positive weight, or every
# column is 0 there.  NULL when none of these holds.
column_trouble <- function(x, w) {
  if (is.null(x) || !ncol(x)) return(NULL)
  ss <- if (is.null(w)) colSums(x^2) else colSums(w * x^2)
  live <- if (is.null(w)) colSums(x != 0) > 0 else colSums(x != 0 & w > 0) > 0
  cols <- function(at) sprintf("column%s %s of 'x'", if (length(at) > 1L) "s" else "", positions_text(at))
  over <- which(!is.finite(ss))
  if (length(over))
    return(sprintf("the weighted sum of squares of %s overflows (its values reach %s): rescale, as scale() does",
                   cols(over), format(max(abs(x[, over[1L]])), digits = 3)))
  under <- which(ss == 0 & live)
  if (length(under))
    return(sprintf("the weighted sum of squares of %s underflows to 0 (its values are at most %s): rescale, as scale() does",
                   cols(under), format(max(abs(x[, under[1L]])), digits = 3)))
  if (all(!live)) return("every column of 'x' is 0 at the rows of positive weight")
  NULL
}

# Refuses a fit whose risk (the weighted RSS or the negative log partial
# likelihood after every step, from step 0) is not finite: the step it
# became so at, and why.  `scale` says what sets the scale of step 0.
check_fit_risk <- function(risk, nu, scale) {
  bad <- .Call(.finite_columns, risk, 1L)
  if (bad == 0L) return(invisible())
  step <- which(!is.finite(risk))[1L] - 1L
  if (step == 0L)
    abort_classed("vrelko_range_error", list(step = 0L),
                  "the risk at the start is %s: %s; rescale it", format(risk[1L]), scale)
  abort_classed("vrelko_range_error", list(step = step),
                "the risk is %s after step %d: the steps overflow the double range; 'nu' = %s is too large for this data, or its scale too wide",
                format(risk[step + 1L]), step, format(nu))
}

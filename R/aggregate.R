# Aggregation utilities: sums by group, cumulative sums along rows, the sum of
# a diagonal.  Missing values follow base R's na.rm convention.

group_sums <- function(y, g, na.rm = FALSE) {
  y <- as_doubles(y, "y")
  check_flag(na.rm, "na.rm")
  if (is.character(g)) g <- factor(g)
  if (length(g) != length(y)) abort("'y' and 'g' must have the same length")
  lev <- if (is.factor(g)) levels(g)
  if (!is.factor(g) && !is.integer(g)) {
    # Double codes: whole numbers from 1 to .Machine$integer.max, NA left out.
    if (!is.numeric(g) || any(g != trunc(g) | g < 1, na.rm = TRUE) ||
        any(g > .Machine$integer.max, na.rm = TRUE))
      abort("'g' must be a factor, character, or hold whole numbers from 1 upward (NA left out)")
    g <- as.integer(g)
  }
  # An NA value leaves its group's sum NA, as sum() does; with na.rm = TRUE
  # its row is left out.
  if (na.rm && anyNA(y)) g <- `[<-`(as.integer(g), is.na(y), NA_integer_)
  # Integer codes and factors go to the library as they are: its one pass
  # finds the largest code and any code below 1, and its error is turned
  # into ours.  On short vectors a pass here costs less than the handler.
  if (length(g) <= 4096L) {
    if (!is.factor(g) && any(g < 1L, na.rm = TRUE))
      abort("'g' must be a factor, character, or hold whole numbers from 1 upward (NA left out)")
    r <- .Call(.ysum, y, g)
  } else {
    r <- tryCatch(.Call(.ysum, y, g), error = function(e) {
      if (!grepl("group code below 1", conditionMessage(e), fixed = TRUE)) stop(e)
      abort("'g' must be a factor, character, or hold whole numbers from 1 upward (NA left out)")
    })
  }
  if (is.null(lev)) return(r)
  if (length(r) > length(lev))
    abort("'g' is a factor with codes beyond its %d levels (a damaged factor)", length(lev))
  # Levels after the largest code present get 0, as absent codes do.
  out <- c(r, numeric(length(lev) - length(r)))
  names(out) <- lev
  out
}

row_cumsums <- function(x, na.rm = FALSE) {
  x <- as_double_matrix(x, "x")
  check_flag(na.rm, "na.rm")
  # With na.rm = TRUE an NA adds nothing (is counted as 0); otherwise it
  # makes the rest of its row NA, as cumsum() does.
  if (na.rm && anyNA(x)) x[is.na(x)] <- 0
  r <- .Call(.mcumsum, x)
  dimnames(r) <- dimnames(x)
  r
}

diag_sum <- function(x) {
  x <- as_double_matrix(x, "x")
  if (ncol(x) < nrow(x)) abort("'x' must have at least as many columns as rows")
  .Call(.sumdiag, x)
}

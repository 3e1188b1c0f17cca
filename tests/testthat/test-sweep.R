# Every entry point called with wrong types, lengths, shapes, indices and
# sizes, each call in a child process.  A case expects either its documented
# error message (a string) or a defined result (a value, or a predicate).
sweep_cases <- function() {
  cases <- list()
  # expect: an error message (a string), or for value = TRUE the result
  # itself, or a predicate on the result.
  add <- function(entry, args, expect, note, value = !is.character(expect)) {
    cases[[length(cases) + 1]] <<- list(entry = entry, args = args, expect = expect,
                                        note = note, value = value)
  }
  not_double <- list("NULL" = NULL, character = "a", list = list(1), logical = TRUE,
                     integer = 1:4, integer_matrix = matrix(1:4, 2))
  not_integer <- list("NULL" = NULL, character = "a", list = list(1L), logical = TRUE,
                      double = 1.5, double_vector = c(1, 2))
  not_list <- list("NULL" = NULL, character = "a", double = 1, logical = TRUE, matrix = diag(2))
  # Each argument in turn replaced by each value of a pool.
  replace_each <- function(entry, valid, pos, pool, message) {
    for (nm in names(pool)) {
      args <- valid
      args[pos] <- list(pool[[nm]])
      add(entry, args, message, sprintf("arg %d %s", pos, nm))
    }
  }
  X <- matrix(c(1, 2, -1, 1), 2)
  V <- c(0.25, 0.5, 0.5, -0.25)
  idx_extremes <- list(zero = 0L, minus_one = -1L, int_max = .Machine$integer.max,
                       "NA" = NA_integer_, int_min_plus = -.Machine$integer.max)

  ## sumdiag
  msg <- "'x' must be a double matrix"
  replace_each("sumdiag", list(diag(2)), 1, c(not_double, list(
    no_dim = c(1, 2, 3, 4), one_d = array(c(1, 2), 2), empty = numeric(0))), msg)
  add("sumdiag", list(matrix(0, 3, 2)), "'x' has fewer columns than rows", "tall")
  add("sumdiag", list(array(as.double(1:18), c(3, 3, 2))), 15, "3-d array")
  add("sumdiag", list(matrix(0, 0, 0)), 0, "0 x 0")
  add("sumdiag", list(matrix(0, 0, 5)), 0, "0 x 5")
  add("sumdiag", list(matrix(NA_real_, 1, 1)), NA_real_, "NA diagonal")

  ## copymem: any object gives an identical copy (compared in the child,
  ## since closures and environments do not survive the trip back intact)
  for (x in list(NULL, "a", list(1, list(2)), TRUE, 1:3, NA, quote(sym), pairlist(a = 1),
                 globalenv(), sum, function(x) x, array(1, c(1, 1, 1)), numeric(0)))
    add("copymem", list(x), TRUE, paste("copy of", typeof(x)), value = TRUE)

  ## R_trace_glvrelko
  valid <- list(X, V, c(2L, 1L))
  replace_each("R_trace_glvrelko", valid, 1, c(not_double, list(
    no_dim = c(1, 2, 3, 4), one_d = array(c(1, 2), 2))), "'design' must be a double matrix")
  replace_each("R_trace_glvrelko", valid, 2, not_double[c("NULL", "character", "list", "logical", "integer")],
               "'projections' must be a double vector")
  replace_each("R_trace_glvrelko", valid, 3, not_integer, "'selected' must be an integer vector")
  replace_each("R_trace_glvrelko", valid, 3, c(idx_extremes, list(past_end = 3L)),
               "'selected' holds NA or an index outside the columns of 'design'")
  add("R_trace_glvrelko", list(X, c(1, 2, 3), 2L),
      "'projections' is too short for the indices in 'selected'", "short projections")
  add("R_trace_glvrelko", list(X, numeric(0), 1L),
      "'projections' is too short for the indices in 'selected'", "empty projections")
  add("R_trace_glvrelko", list(matrix(0, 46341, 0), numeric(0), integer(0)),
      "'design' has more than 46340 rows", "n = 46341")
  add("R_trace_glvrelko", list(X, V, integer(0)), list(matrix(0, 2, 2), numeric(0)), "no steps")
  for (nm in names(idx_extremes))
    add("R_trace_glvrelko", list(matrix(0, 0, 2), numeric(0), idx_extremes[[nm]]),
        list(matrix(0, 0, 0), 0), paste("n = 0 with index", nm))
  add("R_trace_glvrelko", list(array(as.double(c(1, 2, -1, 1, 9, 9, 9, 9)), c(2, 2, 2)), V, c(2L, 1L)),
      list(matrix(c(-0.375, 0.75, 0.8125, 0.875), 2), c(-0.75, 0.5)), "3-d design")

  ## R_trace_gavrelko
  S1 <- matrix(c(0.5, 0.25, 0.25, 0.5), 2)
  valid <- list(2L, list(S1, S1), c(2L, 1L))
  replace_each("R_trace_gavrelko", valid, 1, c(not_integer, list(empty = integer(0))),
               "'nobs' must be an integer vector with at least one element")
  replace_each("R_trace_gavrelko", valid, 1, list("NA" = NA_integer_, minus_one = -1L, past = 46341L,
               int_max = .Machine$integer.max), "'nobs' must be a count from 0 to 46340")
  replace_each("R_trace_gavrelko", valid, 2, not_list, "'smoothers' must be a list")
  replace_each("R_trace_gavrelko", valid, 3, not_integer, "'selected' must be an integer vector")
  replace_each("R_trace_gavrelko", valid, 3, c(idx_extremes, list(past_end = 3L)),
               "'selected' holds NA or a position outside 'smoothers'")
  add("R_trace_gavrelko", list(0L, list(), 1L),
      "'selected' holds NA or a position outside 'smoothers'", "n = 0, empty list")
  msg <- "a selected element of 'smoothers' is not a double vector of nobs^2 elements"
  for (el in list(NULL, "a", 1:4, numeric(3), numeric(5), list(1, 2, 3, 4)))
    add("R_trace_gavrelko", list(2L, list(S1, el), 2L), msg, paste("element", typeof(el), length(el)))
  add("R_trace_gavrelko", list(0L, list(), integer(0)), list(matrix(0, 0, 0), numeric(0)), "all empty")
  add("R_trace_gavrelko", list(c(2L, 99L), list(S1), 1L), list(S1, 1), "only nobs[1] counts")

  ## ngradientCoxPLik
  t3 <- c(1, 2, 3)
  e3 <- c(1L, 0L, 1L)
  w3 <- c(1, 1, 1)
  valid <- list(t3, e3, c(0, 0, 0), w3)
  arg <- c("time", "event", "linpred", "weights")
  for (pos in c(1, 3, 4))
    replace_each("ngradientCoxPLik", valid, pos, not_double[c("NULL", "character", "list", "logical", "integer")],
                 sprintf("'%s' must be a double vector", arg[pos]))
  replace_each("ngradientCoxPLik", valid, 2, not_integer, "'event' must be an integer vector")
  for (pos in 2:4) {
    args <- valid
    args[[pos]] <- args[[pos]][1:2]
    add("ngradientCoxPLik", args, sprintf("'%s' is shorter than 'time'", arg[pos]), paste("short", arg[pos]))
  }
  add("ngradientCoxPLik", list(t3, c(1L, NA, 0L), c(0, 0, 0), w3), "'event' holds NA", "NA event")
  add("ngradientCoxPLik", list(numeric(0), integer(0), numeric(0), numeric(0)), numeric(0), "n = 0")
  add("ngradientCoxPLik", list(numeric(0), NULL, NULL, NULL), "'event' must be an integer vector",
      "n = 0, NULL event")
  big <- c(.Machine$integer.max, -.Machine$integer.max, 2L)
  add("ngradientCoxPLik", list(t3, big, c(0, 0, 0), w3),
      function(v) identical(v, ref_cox(t3, big, c(0, 0, 0), w3)), "extreme event codes")
  add("ngradientCoxPLik", list(c(NA, 2, NaN), e3, c(0, 1e308, -Inf), w3),
      function(v) identical(is.na(v), is.na(ref_cox(c(NA, 2, NaN), e3, c(0, 1e308, -Inf), w3))),
      "NA times, overflowing exponentials")

  ## R_risk
  replace_each("R_risk", list(t3, w3), 1, not_double[c("NULL", "character", "list", "logical", "integer")],
               "'time' must be a double vector")
  replace_each("R_risk", list(t3, w3), 2, not_double[c("NULL", "character", "list", "logical", "integer")],
               "'values' must be a double vector")
  add("R_risk", list(t3, c(1, 2)), "'values' is shorter than 'time'", "short values")
  add("R_risk", list(numeric(0), numeric(0)), numeric(0), "n = 0")
  add("R_risk", list(c(NA, 1), c(1, 2)), c(3, 3), "NA time")

  ## R_ysum
  replace_each("R_ysum", list(c(1, 2), c(1L, 2L)), 1, not_double[c("NULL", "character", "list", "logical", "integer")],
               "'y' must be a double vector")
  replace_each("R_ysum", list(c(1, 2), c(1L, 2L)), 2, not_integer, "'g' must be an integer vector")
  add("R_ysum", list(c(1, 2, 3), c(1L, 2L)), "dimensions don't match", "lengths differ")
  add("R_ysum", list(numeric(0), 1L), "dimensions don't match", "empty y")
  for (nm in c("zero", "minus_one", "int_min_plus"))
    add("R_ysum", list(c(1, 2), c(idx_extremes[[nm]], 1L)), "'g' holds a group code below 1",
        paste("code", nm))
  add("R_ysum", list(c(1, 2), c(NA_integer_, NA_integer_)), numeric(0), "all codes NA")
  add("R_ysum", list(c(1, 2), c(1000000L, 1L)),
      function(v) length(v) == 1e6 && v[1] == 2 && v[1e6] == 1 && sum(v) == 3, "large code")

  ## R_level_counts
  replace_each("R_level_counts", list(c(1L, 2L), 2L), 1, not_integer[c("NULL", "character", "list", "logical", "double")],
               "'g' must be an integer vector or a factor")
  replace_each("R_level_counts", list(c(1L, 2L), 2L), 2, c(not_integer, list(minus = -1L, "NA" = NA_integer_)),
               "'k' must be a count from 0 upward")
  add("R_level_counts", list(c(idx_extremes$int_max, NA, 0L, 1L), 0L), list(counts = integer(0), outside = 4L), "no level")
  add("R_level_counts", list(integer(0), 3L), list(counts = integer(3), outside = 0L), "no code")

  ## R_weighted_totals
  replace_each("R_weighted_totals", list(c(1, 2), NULL), 1, not_double[names(not_double) != "NULL"],
               "'y' must be a double vector")
  replace_each("R_weighted_totals", list(c(1, 2), c(1, 1)), 2, c(not_double[names(not_double) != "NULL"], list(short = 1)),
               "'weights' must be NULL or a double vector with one value per element of 'y'")
  add("R_weighted_totals", list(numeric(0), NULL), c(0, 0, 0, 0, 1, 1), "empty")
  add("R_weighted_totals", list(c(2^70, 1, -2^70, NaN), c(1, 2, 1, 0)), function(v) identical(v[2:6], c(4, 3, 0, 0, 1)),
      "NaN at weight 0")

  ## R_mcumsum
  replace_each("R_mcumsum", list(diag(2)), 1, c(not_double, list(
    no_dim = c(1, 2), one_d = array(c(1, 2), 2), empty = numeric(0))), "'x' must be a double matrix")
  add("R_mcumsum", list(array(as.double(1:12), c(2, 2, 3))), matrix(c(1, 2, 4, 6), 2), "3-d array")
  add("R_mcumsum", list(matrix(0, 0, 0)), matrix(0, 0, 0), "0 x 0")
  add("R_mcumsum", list(matrix(NA_real_, 2, 2)), matrix(NA_real_, 2, 2), "all NA")

  ## R_hat_factored and R_finite_columns
  valid <- list(X, X, 1:2, 2L, 1L)
  not_matrix <- c(not_double, list(no_dim = c(1, 2, 3, 4), one_d = array(c(1, 2), 2)))
  replace_each("R_hat_factored", valid, 1, not_matrix[names(not_matrix) != "list"], "'left' must be a double matrix")
  # Factors as lists of matrices, read in place: the bits of the stacked ones.
  lst <- list(list(X[, 1, drop = FALSE], X[, 2, drop = FALSE]), list(X[, 1:2]), 1:2, 2L, 1L)
  replace_each("R_hat_factored", lst, 1, list(not_matrix = list(1), empty = list(), rows = list(X, matrix(1, 3, 1)),
                                              integer = list(matrix(1L, 2, 2))),
               "'left' must be a double matrix or a non-empty list of double matrices with the same rows")
  replace_each("R_hat_factored", lst, 2, list(matrix = X, rows = list(matrix(1, 3, 2)), not_matrix = list("a")),
               "'right' must be a list of double matrices with the rows of 'left', as 'left' is")
  replace_each("R_hat_factored", lst, 3, list(past_end = 3L), "'columns' holds NA or an index outside the columns of the matrix")
  add("R_hat_factored", lst, vc("R_hat_factored", X, X, 1:2, 2L, 1L), "lists of matrices", value = TRUE)
  add("R_hat_traces", list(list(X), list(X[, 2:1]), 2:1, c(1L, 1L), c(2L, 1L, 2L)),
      vc("R_hat_traces", X, X[, 2:1], 2:1, c(1L, 1L), c(2L, 1L, 2L)), "traces from lists", value = TRUE)
  replace_each("R_hat_factored", valid, 2, c(not_matrix, list(other_rows = matrix(1, 3, 2))),
               "'right' must be a double matrix with the rows of 'left'")
  replace_each("R_hat_factored", valid, 3, not_integer[c("NULL", "character", "list", "double")],
               "'columns' must be an integer vector")
  replace_each("R_hat_factored", valid, 3, c(idx_extremes, list(past_end = 3L)),
               "'columns' holds NA or an index outside the columns of the matrix")
  replace_each("R_hat_factored", valid, 4, not_integer[c("NULL", "character", "list", "double")],
               "'width' must be an integer vector")
  replace_each("R_hat_factored", valid, 4, idx_extremes[c("zero", "minus_one", "NA")],
               "'width' must hold counts from 1 upward")
  replace_each("R_hat_factored", valid, 4, list(int_max = .Machine$integer.max, two = c(1L, 2L)),
               "'width' must sum to the length of 'columns'")
  replace_each("R_hat_factored", valid, 5, not_integer[c("NULL", "character", "list", "double")],
               "'path' must be an integer vector")
  replace_each("R_hat_factored", valid, 5, c(idx_extremes, list(past_end = 2L)),
               "'path' holds NA or a position outside 'width'")
  add("R_hat_factored", list(matrix(0, 0, 2), matrix(0, 0, 2), 1:2, c(1L, 1L), c(2L, 1L)),
      list(c(0, 0), matrix(0, 0, 2)), "n = 0")
  add("R_hat_factored", list(X, X, integer(0), integer(0), integer(0)),
      list(numeric(0), matrix(0, 2, 0)), "nothing selected")
  replace_each("R_finite_columns", list(X, 1:2), 1, not_matrix[names(not_matrix) != "no_dim"],
               "'x' must be a double matrix or vector")
  replace_each("R_all_zero", list(X), 1, not_double, "'x' must be a double vector or matrix")
  for (v in list(numeric(0), c(0, -0, 0), matrix(0, 3, 2))) add("R_all_zero", list(v), TRUE, "zeros")
  for (v in list(c(0, NaN), c(0, 0, 1e-300), matrix(c(0, 2), 1))) add("R_all_zero", list(v), FALSE, "not all zero")
  # A vector without a dim is one column.
  add("R_finite_columns", list(c(1, 2, NaN), 1L), 1L, "a NaN in a plain vector")
  add("R_finite_columns", list(c(1, 2, 3), 1L), 0L, "a finite plain vector")
  replace_each("R_finite_columns", list(c(1, 2, 3), 1L), 2, list(past_end = 2L),
               "'columns' holds NA or an index outside the columns of the matrix")
  replace_each("R_finite_columns", list(X, 1:2), 2, c(idx_extremes, list(past_end = 3L)),
               "'columns' holds NA or an index outside the columns of the matrix")
  add("R_finite_columns", list(matrix(c(1, NA, 3, 4), 2), 2:1), 2L, "NA in the second listed")
  replace_each("R_matrix_columns", list(X, 2:1), 1, not_matrix, "'x' must be a double matrix")
  replace_each("R_matrix_columns", list(X, 2:1), 2, not_integer[c("NULL", "character", "list", "double")],
               "'columns' must be an integer vector")
  replace_each("R_matrix_columns", list(X, 2:1), 2, c(idx_extremes, list(past_end = 3L)),
               "'columns' holds NA or an index outside the columns of the matrix")
  add("R_matrix_columns", list(X, c(2L, 2L, 1L)), list(X[, 2], X[, 2], X[, 1]), "columns repeated, in their order")
  add("R_matrix_columns", list(matrix(0, 0, 2), 1L), list(numeric(0)), "no rows")
  replace_each("R_hat_traces", list(X, X, 1:2, c(1L, 1L), c(2L, 1L)), 3,
               c(idx_extremes, list(past_end = 3L)),
               "'columns' holds NA or an index outside the columns of the matrix")
  add("R_hat_traces", list(X, X, 1:2, c(1L, 1L), c(2L, 1L)),
      function(v) is.null(v[[2]]) && identical(v[[1]], vc("R_hat_factored", X, X, 1:2, c(1L, 1L), c(2L, 1L))[[1]]),
      "traces without the factor")

  ## R_boost_l2
  y <- c(1, 2, 4)
  x3 <- matrix(c(1, 0, -1, 2, 1, 1), 3)
  pair <- list(matrix(1, 3, 1), matrix(1 / 3, 3, 1))
  valid <- list(x3, list(pair), y, NULL, TRUE, 0.1, 4L, 0L)
  replace_each("R_boost_l2", valid, 1, c(not_double[c("character", "list", "logical", "integer_matrix")],
                                         list(no_dim = c(1, 2, 3))), "'x' must be a double matrix or NULL")
  replace_each("R_boost_l2", valid, 1, list(rows = matrix(1, 2, 2)), "'x' must have one row per element of 'residual'")
  replace_each("R_boost_l2", valid, 2, not_list[c("NULL", "character", "double")], "'smoothers' must be a list")
  replace_each("R_boost_l2", valid, 2, list(short = list(list(pair[[1]])), not_pair = list(1),
                                            integer = list(list(matrix(1L, 3, 1), pair[[2]]))),
               "every element of 'smoothers' must be a list of two double matrices")
  replace_each("R_boost_l2", valid, 2, list(rows = list(list(matrix(1, 2, 1), matrix(1, 2, 1))),
                                            widths = list(list(matrix(1, 3, 1), matrix(1, 3, 2))),
                                            empty = list(list(matrix(1, 3, 0), matrix(1, 3, 0)))),
               "the matrices of an element of 'smoothers' must both be n x k, k >= 1")
  replace_each("R_boost_l2", valid, 3, not_double[c("NULL", "character", "list", "integer")],
               "'residual' must be a double vector")
  replace_each("R_boost_l2", valid, 4, list(short = c(1, 1), integer = 1:3),
               "'weights' must be NULL or a double vector with one value per row")
  replace_each("R_boost_l2", valid, 5, list(na = NA, two = c(TRUE, FALSE), double = 1),
               "'intercept' must be TRUE or FALSE")
  replace_each("R_boost_l2", valid, 6, list(zero = 0, inf = Inf, nan = NaN, integer = 1L, two = c(0.1, 0.2)),
               "'nu' must be a finite number above 0")
  replace_each("R_boost_l2", valid, 7, list(minus = -1L, na = NA_integer_, double = 4),
               "'mstop' must be a count from 0 upward")
  replace_each("R_boost_l2", valid, 8, list(long = c(0L, 0L), double = 0), "'skip' must be an integer vector with one flag per smoother")
  add("R_boost_l2", list(matrix(0, 3, 1), list(), y, NULL, FALSE, 0.1, 2L, integer(0)),
      "no base-learner can be selected: every one fits zero to every residual", "all zero")
  add("R_boost_l2", list(NULL, list(), numeric(0), NULL, TRUE, 0.1, 0L, integer(0)),
      function(v) identical(v$risk, 0) && length(v$path) == 0L, "nothing at all, no steps")
  add("R_boost_l2", valid, function(v) identical(length(v$path), 4L) && all(v$path %in% 1:3) &&
        all(diff(v$risk) <= 0), "a valid call")
  # Room for a wide smoother's coefficients at every step: what the path
  # leaves unused holds zeros.
  wide <- list(matrix(c(1, 0, 0, 0, 1, 0), 3), matrix(c(0.01, 0, 0, 0, 0.01, 0), 3))
  add("R_boost_l2", list(x3, list(wide), y, NULL, TRUE, 0.1, 4L, 0L), function(v) {
    used <- sum(c(1L, 1L, 2L)[v$path])
    length(v$inc) == 8L && all(v$inc[-seq_len(used)] == 0)
  }, "unused coefficient room")

  ## R_boost_cross and R_boost_l2_cross: R_boost_l2's checks of the data, and
  ## the summaries' shapes against the widths
  cvalid <- valid[1:5]
  replace_each("R_boost_cross", cvalid, 1, list(rows = matrix(1, 2, 2)), "'x' must have one row per element of 'residual'")
  replace_each("R_boost_cross", cvalid, 2, list(not_pair = list(1)),
               "every element of 'smoothers' must be a list of two double matrices")
  replace_each("R_boost_cross", cvalid, 3, not_double[c("NULL", "integer")], "'residual' must be a double vector")
  replace_each("R_boost_cross", cvalid, 4, list(short = c(1, 1)),
               "'weights' must be NULL or a double vector with one value per row")
  replace_each("R_boost_cross", cvalid, 5, list(na = NA), "'intercept' must be TRUE or FALSE")
  cr <- vc("R_boost_cross", x3, list(pair), y, NULL, TRUE)
  svalid <- list(cr$G, cr$H, 1L, 0L, TRUE, 0.1, 4L, TRUE)
  replace_each("R_boost_l2_cross", svalid, 1, list(vector = c(1, 2), wide = matrix(1, 5, 4), integer = matrix(1L, 5, 5)),
               "'G' must be a square double matrix")
  replace_each("R_boost_l2_cross", svalid, 1, list(small = matrix(1, 2, 2)),
               "'G' must have a row and column per stacked column: more than 'widths' give")
  replace_each("R_boost_l2_cross", svalid, 2, list(rows = matrix(1, 2, 5), cols = matrix(1, 1, 4), null = NULL),
               "'H' must be a double matrix with a row per smoother column and the columns of 'G'")
  replace_each("R_boost_l2_cross", svalid, 3, list(double = 1), "'widths' must be an integer vector")
  replace_each("R_boost_l2_cross", svalid, 3, list(na = NA_integer_, zero = 0L), "'widths' must hold counts from 1 upward")
  replace_each("R_boost_l2_cross", svalid, 4, list(long = c(0L, 0L)), "'skip' must be an integer vector with one flag per smoother")
  replace_each("R_boost_l2_cross", svalid, 6, list(zero = 0), "'nu' must be a finite number above 0")
  replace_each("R_boost_l2_cross", svalid, 7, list(na = NA_integer_), "'mstop' must be a count from 0 upward")
  # (boost_l2 takes the lazy route here, K > n: the same bits)
  add("R_boost_l2_cross", svalid, function(v) identical(v[1:5], vc("R_boost_l2", x3, list(pair), y, NULL, TRUE, 0.1, 4L, 0L)[1:5]),
      "the summaries' path is boost_l2's")
  replace_each("R_boost_l2_cross", svalid, 8, list(na = NA, two = c(TRUE, TRUE), number = 1), "'degrees' must be TRUE or FALSE")
  add("R_boost_l2_cross", replace(svalid, 8, list(FALSE)),
      function(v) identical(v[1:3], vc("R_boost_l2_cross", cr$G, cr$H, 1L, 0L, TRUE, 0.1, 4L, TRUE)[1:3]) && all(is.nan(v$df)),
      "without the degrees of freedom: the same path, df NaN")

  ## R_risk_sets and the functions on a structure
  valid <- list(c(2, 1, 3), NULL, c(1L, 0L, 1L), NULL, 1L, NULL, FALSE)
  replace_each("R_risk_sets", valid, 1, not_double[c("NULL", "character", "list", "integer")],
               "'stop' must be a double vector")
  replace_each("R_risk_sets", valid, 2, list(short = c(0, 0), integer = 0:2),
               "'start' must be NULL or a double vector as long as 'stop'")
  replace_each("R_risk_sets", valid, 3, list(half = c(1, 0.5, 1), two = c(1L, 2L, 0L), na = c(1L, NA, 0L),
                                             nan = c(1, NaN, 0), short = 1:0, character = c("1", "0", "1")),
               "'status' must be a vector of 0 and 1 as long as 'stop'")
  replace_each("R_risk_sets", valid, 7, list(na = NA, two = c(TRUE, TRUE), double = 1),
               "'timefix' must be TRUE or FALSE")
  add("R_risk_sets", list(c(1, 2), c(1 - 1e-12, 1 + 1e-12), c(1, 1), NULL, 1L, NULL, TRUE),
      "timefix = TRUE makes the interval (start, stop] of row 1 empty; give timefix = FALSE", "timefix empties")
  replace_each("R_risk_sets", valid, 5, list(zero = 0L, na = NA_integer_, many = 4L, double = 1),
               "'ns' must be a count of strata from 1 to n")
  replace_each("R_risk_sets", list(c(2, 1, 3), NULL, c(1L, 0L, 1L), c(1L, 2L, 1L), 2L, NULL, TRUE), 4,
               list(past = c(1L, 3L, 1L), zero = c(0L, 1L, 1L), na = c(1L, NA, 2L), short = 1:2),
               "'strata' must be NULL or an integer vector of codes 1 .. ns as long as 'stop'")
  replace_each("R_risk_sets", valid, 6, list(short = c(1, 1), integer = 1:3),
               "'weights' must be NULL or a double vector as long as 'stop'")
  replace_each("R_risk_sets", valid, 1, list(nan = c(1, NaN, 2)),
               "every 'stop' must be a number and every 'start' below its 'stop'")
  replace_each("R_risk_sets", valid, 2, list(late = c(0, 1, 3)),
               "every 'stop' must be a number and every 'start' below its 'stop'")
  add("R_risk_sets", list(numeric(0), c(0, 0)[0], integer(0), NULL, 1L, NULL, TRUE),
      function(v) identical(v$gfirst, 0L) && identical(v$sfirst, c(0L, 0L)), "n = 0")
  sets <- unclass(vrelkoDevel::cox_risk_sets(survival::Surv(c(2, 1, 3, 1), c(1, 0, 1, 1)),
                                             weights = c(1, 2, 1, 1), ties = "efron"))
  broken <- function(field, value) { s <- sets; s[field] <- list(value); s }
  for (entry in c("R_sets_gradient", "R_sets_loglik", "R_sets_risk")) {
    for (bad in list(NULL, list(), sets[1:8], broken("order", c(0, 1, 2, 3)),
                     broken("gfirst", c(0L, 2L, 2L, 4L)), broken("sfirst", c(0L, 5L)),
                     broken("weights", 1), broken("efron", NA_integer_),
                     broken("gslot", c(-1L, 0L, 1L, 2L)), broken("sdest", c(0L, 1L, 2L, 9L)),
                     broken("entry", 0:3)))
      add(entry, list(bad, c(0, 0, 0, 0)), "'sets' must be a risk-set structure from cox_risk_sets()",
          "damaged structure")
    # Values that are not read through: wrong numbers at most.
    for (odd in list(broken("order", c(0L, 1L, 2L, 4L)), broken("status", c(1L, 2L, 0L, 1L)),
                     broken("gdest", c(0L, 0L, 0L, 0L))))
      add(entry, list(odd, c(0, 0, 0, 0)), function(v) is.double(v) || is.list(v), "damaged values")
    add(entry, list(sets, c(0, 0, 0)), if (entry == "R_sets_risk")
      "'values' must be a double vector with one value per observation" else
        "'eta' must be a double vector with one value per observation", "short vector")
    add(entry, list(sets, c(NaN, Inf, -Inf, 0)), function(v) is.double(v), "non-finite values")
  }
  # An index out of range inside the blocks that the range check takes in
  # lanes (64 values) and in its scalar tail.
  long_sets <- unclass(vrelkoDevel::cox_risk_sets(survival::Surv(as.double(1:150), rep(c(1, 0), 75))))
  for (at in c(70L, 140L)) {
    s <- long_sets
    s$sslot[at] <- 150L
    add("R_sets_risk", list(s, numeric(150)), "'sets' must be a risk-set structure from cox_risk_sets()",
        sprintf("index out of range at %d of 150", at))
    s <- long_sets
    s$gcode[at] <- 300L
    add("R_sets_gradient", list(s, numeric(150)), "'sets' must be a risk-set structure from cox_risk_sets()",
        sprintf("group code out of range at %d of 150", at))
  }
  # Group codes only where there are neither weights nor entry times.
  add("R_sets_gradient", list(broken("gcode", c(0L, 1L, 2L, 3L)), c(0, 0, 0, 0)),
      "'sets' must be a risk-set structure from cox_risk_sets()", "group codes with weights")
  for (bad in list(NULL, sets[1:8], broken("order", c(0L, 1L, 2L, 4L)), broken("gslot", c(-1L, 0L, 1L, 2L))))
    add("R_sets_concordance", list(bad, 1:4, 4L), "'sets' must be a risk-set structure from cox_risk_sets()",
        "damaged structure")
  counting <- unclass(vrelkoDevel::cox_risk_sets(survival::Surv(c(0, 0, 1, 0), c(2, 1, 3, 1), c(1, 0, 1, 1))))
  add("R_sets_concordance", list(counting, 1:4, 4L), "'sets' must hold right-censored data", "entry times")
  replace_each("R_sets_concordance", list(sets, 1:4, 4L), 3, list(na = NA_integer_, big = 5L, double = 4, minus = -1L),
               "'K' must be a count from 0 to n")
  replace_each("R_sets_concordance", list(sets, 1:4, 4L), 2,
               list(zero = 0:3, past = c(1L, 2L, 3L, 5L), short = 1:3, double = c(1, 2, 3, 4), na = c(1L, NA, 2L, 3L)),
               "'rank' must be an integer vector of ranks 1 .. K with one value per observation")
  add("R_sets_concordance", list(sets, c(1L, 1L, 2L, 1L), 2L), function(v) is.double(v) && length(v) == 3L,
      "a valid call")
  x4 <- matrix(c(1, -1, 0.5, 2, 0, 1, 1, -2), 4)
  valid <- list(sets, x4, list(), list(), numeric(4), 0.1, 3L)
  replace_each("R_boost_cox", valid, 2, list(rows = matrix(1, 3, 1), integer = matrix(1L, 4, 1), vector = rep(1, 4)),
               "'x' must be a double matrix with one row per observation")
  replace_each("R_boost_cox", valid, 5, list(short = 0, integer = 1:4),
               "'eta0' must be a double vector with one value per observation")
  replace_each("R_boost_cox", valid, 6, list(zero = 0, inf = Inf, nan = NaN, two = c(0.1, 0.2)),
               "'nu' must be a finite number above 0")
  replace_each("R_boost_cox", valid, 7, list(minus = -1L, na = NA_integer_, double = 3),
               "'mstop' must be a count from 0 upward")
  add("R_boost_cox", list(sets, matrix(0, 4, 2), list(), list(), numeric(4), 0.1, 2L),
      "no column of 'x' can be selected: every one is zero at the positive weights", "all zero")
  add("R_boost_cox", valid, function(v) identical(length(v$path), 3L) && all(diff(v$risk) <= 1e-12),
      "a valid call")
  # Learners held by their rows: the learners' loop.
  cox_basis <- list(c(1L, 2L, NA, 1L), matrix(c(0.5, 0.5, 0.2, 0.8, 0, 0, 1, 0), 2), 3L)
  replace_each("R_boost_cox", replace(valid, 3, list(list(cox_basis))), 4, list(none = list(), square = list(diag(2))),
               "'solves' must be a list of one k x k double matrix per element of 'bases', or of k doubles (a diagonal solve) for a basis of one value a row")
  replace_each("R_boost_cox", valid, 3, list(text = "a"), "'bases' must be a list")
  add("R_boost_cox", replace(valid, 2:4, list(matrix(0, 4, 0), list(cox_basis), list(diag(NaN, 3)))),
      "no base-learner can be selected at step 1", "a basis alone whose gain is NaN")
  add("R_boost_cox", replace(valid, 3:4, list(list(cox_basis), list(diag(3)))),
      function(v) identical(length(v$inc), 9L) && all(diff(v$risk) <= 1e-12), "a valid call with a basis")

  ## The families' boosting and its selection step
  pair4 <- list(list(matrix(1, 4, 2), matrix(0.1, 4, 2)))
  valid <- list(x4, pair4, list(), list(), c(0, 1, 1, 0), NULL, NULL, 1L, c(0.5, NA), 0.1, 3L)
  replace_each("R_boost_family", valid, 5, list(integer = 1:4, text = letters[1:4]), "'residual' must be a double vector")
  replace_each("R_boost_family", valid, 1, list(rows = matrix(1, 3, 1)), "'x' must have one row per element of 'residual'")
  replace_each("R_boost_family", valid, 7, list(short = 0, integer = 1:4),
               "'offset' must be NULL or a double vector with one value per row")
  replace_each("R_boost_family", valid, 8, list(na = NA_integer_, high = 7L, minus = -1L, double = 1),
               "'family' must be a family code from 0 to 6")
  replace_each("R_boost_family", valid, 9, list(one = 0.5, text = "a"), "'param' must be two doubles: tau and delta")
  add("R_boost_family", replace(valid, 8:9, list(5L, c(1, NA))), "'param': tau must lie strictly between 0 and 1",
      "tau 1")
  add("R_boost_family", replace(valid, 5, list(c(0, 0, 0, 0))),
      "the family's loss-minimising constant of 'y' is infinite", "one class")
  add("R_boost_family", replace(valid, c(1, 2, 5), list(NULL, list(), numeric(0))),
      "the family's loss-minimising constant of 'y' is infinite", "n = 0, no learner")
  add("R_boost_family", replace(valid, 5:8, list(c(0, 3, 1, 0), NULL, c(0, 800, 0, 0), 2L)),
      "the negative gradient is not finite at step 1", "overflowing exponential")
  add("R_boost_family", valid, function(v) identical(length(v$path), 3L) && all(is.finite(v$f)), "a valid call")
  # A basis of 3 functions, width 2, its rows' first functions 1-based.
  basis3 <- list(c(1L, 2L, NA, 1L), matrix(c(0.5, 0.5, 0.2, 0.8, 0, 0, 1, 0), 2), 3L)
  replace_each("R_boost_family", valid, 3, list(text = "a"), "'bases' must be a list")
  replace_each("R_boost_family", replace(valid, 3, list(list(basis3))), 4,
               list(none = list(), text = list("a"), square = list(diag(2))),
               "'solves' must be a list of one k x k double matrix per element of 'bases', or of k doubles (a diagonal solve) for a basis of one value a row")
  replace_each("R_boost_family", replace(valid, 4, list(list(diag(3)))), 3,
               list(short = list(basis3[1:2]), shape = list(c(basis3, list(c(2L, 1L, 3L))))),
               "every element of 'bases' must be list(first, values, k) as R_spline_basis gives the rows, or list(first, values, k, shape = c(run, stride))")
  add("R_boost_family", replace(valid, 3:4, list(list(replace(basis3, 1, list(c(1L, 3L, 1L, 1L)))), list(diag(3)))),
      "an element of 'bases' has a first function outside 1 .. k - width + 1", "first beyond")
  add("R_boost_family", replace(valid, 3:4, list(list(c(basis3, list(c(3L, 1L)))), list(diag(3)))),
      "an element of 'bases' has a shape whose runs do not split its rows' values in order", "run 3 of 2")
  add("R_boost_family", replace(valid, 3:4, list(list(basis3), list(diag(3)))),
      function(v) identical(length(v$inc), 9L) && all(is.finite(v$f)), "a valid call with a basis")
  setup <- .Call("R_family_setup", x4, pair4, list(), list(), NULL, PACKAGE = "vrelkoDevel")
  valid <- list(x4, pair4, list(), list(), NULL, setup, c(0.5, -0.5, 1, 0), 0.1, NULL)
  replace_each("R_family_select", valid, 6, list(null = NULL, short = setup[1], text = list("a", "b"),
                                                  wrong = list(numeric(2), numeric(3))),
               "'setup' must be what R_family_setup gives for these learners")
  add("R_family_select", replace(valid, 7, list(c(NaN, 0, 0, 0))),
      function(v) is.na(v$best) && length(v$coef) == 0L && is.null(v$fit), "a gradient that is not finite")
  replace_each("R_family_select", valid, 8, list(zero = 0, two = c(1, 2)), "'nu' must be a finite number above 0")
  replace_each("R_family_select", valid, 9, list(short = c(1, 2), text = letters[1:4], int = 1:4),
               "'f' must be NULL or a double vector with one value per row")
  add("R_family_select", valid, function(v) v$best %in% 1:3 && length(v$fit) == 4L, "a valid call")
  alone <- do.call(.Call, c(list("R_family_select"), valid, PACKAGE = "vrelkoDevel"))$fit
  add("R_family_select", replace(valid, 9, list(c(1, 2, 3, 4))),
      function(v) identical(v$fit, c(1, 2, 3, 4) + alone), "f plus the step's fit, as R adds them")
  replace_each("R_family_setup", list(x4, pair4, list(), list(), NULL), 2, list(text = "a"), "'smoothers' must be a list")
  replace_each("R_family_setup", list(x4, pair4, list(), list(), NULL), 2, list(bad = list(list(1, 2))),
               "every element of 'smoothers' must be a list of two double matrices")
  replace_each("R_family_setup", list(x4, pair4, list(basis3), list(diag(3)), NULL), 4, list(none = list()),
               "'solves' must be a list of one k x k double matrix per element of 'bases', or of k doubles (a diagonal solve) for a basis of one value a row")

  ## The levels' L2 path: a factor of 2 levels (diagonal solve) beside x4
  factor2 <- list(c(1L, 2L, 2L, NA), matrix(1, 1, 4), 2L)
  valid <- list(x4, list(factor2), list(c(0.5, 0.25)), c(1, -1, 2, 0.5), 0.25, NULL, 0.1, 3L)
  replace_each("R_boost_l2_levels", valid, 1, list(rows = matrix(1, 3, 1)), "'x' must have one row per element of 'y'")
  replace_each("R_boost_l2_levels", valid, 1, list(text = "a"), "'x' must be a double matrix or NULL")
  replace_each("R_boost_l2_levels", valid, 3, list(none = list(), long = list(c(1, 2, 3)), text = list("a")),
               "'solves' must be a list of one k x k double matrix per element of 'bases', or of k doubles (a diagonal solve) for a basis of one value a row")
  replace_each("R_boost_l2_levels", valid, 4, list(integer = 1:4), "'y' must be a double vector")
  replace_each("R_boost_l2_levels", valid, 5, list(two = c(0, 0), integer = 0L, none = NULL),
               "'offset' must be a double vector of one value or one per element of 'y'")
  replace_each("R_boost_l2_levels", valid, 6, list(short = 1), "'weights' must be NULL or a double vector with one value per row")
  replace_each("R_boost_l2_levels", valid, 7, list(zero = 0), "'nu' must be a finite number above 0")
  replace_each("R_boost_l2_levels", valid, 8, list(minus = -1L), "'mstop' must be a count from 0 upward")
  add("R_boost_l2_levels", replace(valid, 5, list(c(0, 0.5, 0, 1))),
      function(v) identical(length(v$path), 3L) && all(diff(v$risk) <= 1e-12), "an offset a row")
  add("R_boost_l2_levels", replace(valid, 2:3, list(list(list(rep(1L, 4), matrix(1, 2, 4), 2048L)), list(diag(2048)))),
      "'x' and the bases without a diagonal solve have more than 2047 columns together", "dense columns")
  add("R_boost_l2_levels", replace(valid, c(1, 3), list(NULL, list(c(NaN, NaN)))),
      "no base-learner can be selected: every one fits zero to every residual", "a factor alone whose gain is NaN")
  add("R_boost_l2_levels", valid, function(v) identical(length(v$path), 3L) && all(is.nan(v$df)) &&
        all(diff(v$risk) <= 1e-12), "a valid call")
  add("R_boost_l2_levels", replace(valid, c(1, 2, 3, 4), list(NULL, list(), list(), numeric(0))),
      "no base-learner can be selected: every one fits zero to every residual", "n = 0, no learner")

  ## R_spline_basis
  valid <- list(c(0, 0.5, 1, 1.5), 1L, c(0.5, 0.7, 2, NaN), NULL, TRUE)
  replace_each("R_spline_basis", valid, 1, c(not_double, list(one = 1)),
               "'knots' must be a double vector of 2 to 100000 knots")
  replace_each("R_spline_basis", valid, 1, list(nan = c(0, NaN, 1, 2), tie = c(0, 1, 1, 2), down = c(0, 2, 1, 3)),
               "'knots' must be finite and strictly increasing")
  replace_each("R_spline_basis", valid, 2, list(na = NA_integer_, two = 1:2, half = 1.5, text = "a"),
               "'degree' must be one whole number")
  replace_each("R_spline_basis", valid, 2, list(minus = -1L, big = 32L), "'degree' must lie between 0 and 31")
  add("R_spline_basis", replace(valid, 2, list(2L)), "'knots' must hold at least 2 (degree + 1) knots", "degree 2")
  replace_each("R_spline_basis", valid, 3, not_double[c("NULL", "character", "integer")], "'x' must be a double vector")
  replace_each("R_spline_basis", valid, 4, list(short = 1, text = "a"),
               "'weights' must be NULL or a double vector with one value per row")
  replace_each("R_spline_basis", valid, 4, list(negative = c(1, -1, 1, 1), inf = c(1, Inf, 1, 1)),
               "'weights' must be finite and at least 0")
  add("R_spline_basis", valid, function(v) identical(v$first, c(1L, 1L, NA, NA)) && identical(dim(v$gram), c(2L, 2L)),
      "a valid call")
  add("R_spline_basis", replace(valid, 3, list(numeric(0))), function(v) length(v$first) == 0L && all(v$gram == 0),
      "n = 0")
  replace_each("R_spline_basis", valid, 5, list(na = NA, two = c(TRUE, TRUE), one = 1), "'gram' must be TRUE or FALSE")
  add("R_spline_basis", replace(valid, 5, list(FALSE)), function(v) identical(v$first, c(1L, 1L, NA, NA)) && is.null(v$gram),
      "no gram")

  ## R_basis_cross
  rows <- .Call("R_spline_basis", c(0, 0.5, 1, 1.5), 1L, c(0.5, 0.7, 0.9, 1), NULL, FALSE, PACKAGE = "vrelkoDevel")
  basis <- list(rows$first, rows$values, 2L)
  valid <- list(matrix(c(1, 2, 3, 4), 4), list(basis), c(1, -1, 0.5, 0), NULL, TRUE)
  add("R_basis_cross", replace(valid, 1, list(matrix(1, 3, 1))), "'x' must have one row per element of 'residual'",
      "arg 1 short")
  replace_each("R_basis_cross", valid, 1, list(text = "a", vector = c(1, 2, 3, 4), integer = matrix(1:4, 4)),
               "'x' must be a double matrix or NULL")
  replace_each("R_basis_cross", valid, 2, list(text = "a", double = 1), "'bases' must be a list")
  replace_each("R_basis_cross", valid, 2,
               list(short = list(basis[1:2]), double_first = list(list(c(1, 1, 1, 1), basis[[2]], 2L)),
                    wide = list(list(basis[[1]], matrix(0, 1100, 4), 1200L)), k_small = list(list(basis[[1]], basis[[2]], 1L)),
                    k_huge = list(list(basis[[1]], basis[[2]], 5000L)), columns = list(list(basis[[1]], basis[[2]][, 1:3], 2L))),
               "every element of 'bases' must be list(first, values, k) as R_spline_basis gives the rows, or list(first, values, k, shape = c(run, stride))")
  replace_each("R_basis_cross", valid, 2, list(beyond = list(list(c(1L, 2L, 1L, 1L), basis[[2]], 2L)),
                                                zero = list(list(c(0L, 1L, 1L, 1L), basis[[2]], 2L))),
               "an element of 'bases' has a first function outside 1 .. k - width + 1")
  replace_each("R_basis_cross", valid, 3, not_double[c("NULL", "character", "integer")], "'residual' must be a double vector")
  replace_each("R_basis_cross", valid, 4, list(short = 1), "'weights' must be NULL or a double vector with one value per row")
  replace_each("R_basis_cross", valid, 5, list(na = NA, two = c(TRUE, FALSE), number = 1), "'intercept' must be TRUE or FALSE")
  add("R_basis_cross", replace(valid, 2, list(rep(list(list(basis[[1]], basis[[2]], 1000L)), 3))),
      "'x' and 'bases' have more than 2048 columns together", "too many columns")
  add("R_basis_cross", valid, function(v) identical(dim(v), c(5L, 5L)) && isSymmetric(v), "a valid call")
  add("R_basis_cross", list(NULL, list(), numeric(0), NULL, FALSE), function(v) identical(v, matrix(0, 1, 1)), "n = 0")
  # 150 rows of a factor's basis: NA codes pass; a code out of range inside
  # the blocks that the check takes in lanes (64 rows), or in its tail, fails.
  codes <- rep(1:3, 50)
  long_basis <- function(at, code) { f <- codes; f[at] <- code; list(list(f, matrix(1, 1, 1), 3L)) }
  add("R_basis_cross", list(NULL, long_basis(c(70L, 140L), NA_integer_), rep(1, 150), NULL, FALSE),
      function(v) identical(dim(v), c(4L, 4L)), "NA codes in 150 rows")
  for (at in c(70L, 140L))
    add("R_basis_cross", list(NULL, long_basis(at, 4L), rep(1, 150), NULL, FALSE),
        "an element of 'bases' has a first function outside 1 .. k - width + 1", sprintf("code out of range at %d of 150", at))
  cases
}

check_case <- function(case, got) {
  if (!is.null(got$crash)) return("crashed")
  if (!case$value) {
    if (is.null(got$error)) return("no error")
    return(if (identical(got$error, case$expect)) "ok" else paste("wrong error:", got$error))
  }
  if (!is.null(got$error)) return(paste("error:", got$error))
  pass <- if (is.function(case$expect)) case$expect(got$value) else identical(got$value, case$expect)
  if (isTRUE(pass)) "ok" else "wrong result"
}

test_that("no argument crashes an entry point: each gives its error or its result", {
  skip_if_no_fork()
  cases <- sweep_cases()
  outcome <- vapply(cases, function(case) {
    got <- in_child(function() {
      v <- do.call(.Call, c(list(case$entry), case$args, PACKAGE = "vrelkoDevel"), quote = TRUE)
      if (case$entry == "copymem") identical(v, case$args[[1]]) else v
    })
    check_case(case, got)
  }, "")
  table <- data.frame(entry = vapply(cases, `[[`, "", "entry"),
                      case = vapply(cases, `[[`, "", "note"),
                      expects = vapply(cases, function(c) if (c$value) "result" else c$expect, ""),
                      outcome = outcome)
  bad <- table[table$outcome != "ok", ]
  expect_identical(nrow(bad), 0L, label = paste(capture.output(print(bad)), collapse = "\n"))
  if (nzchar(Sys.getenv("VRELKO_SWEEP_REPORT")))
    write.csv(table, Sys.getenv("VRELKO_SWEEP_REPORT"), row.names = FALSE)
})

# Every exported name through .Call by name with zero to five arguments (and
# around the count of a longer entry point) of
# assorted types: the registered entry points check the count and then their
# arguments; every other name (the array and dimension functions, the init
# routine) is refused by R.  None may crash.
test_that("no call by name, with any number of arguments, crashes", {
  skip_if_no_fork()
  registered <- c(sumdiag = 1, copymem = 1, R_trace_glvrelko = 3, R_trace_gavrelko = 3,
                  ngradientCoxPLik = 4, R_risk = 2, R_ysum = 2, R_mcumsum = 1,
                  R_hat_factored = 5, R_hat_traces = 5, R_finite_columns = 2, R_all_zero = 1, R_boost_l2 = 8,
                  R_boost_cross = 5, R_boost_l2_cross = 8,
                  R_risk_sets = 7, R_sets_gradient = 2, R_sets_loglik = 2, R_sets_risk = 2, R_sets_concordance = 3,
                  R_boost_cox = 7)
  unregistered <- c("nrow", "ncol", "C_dvecImat", "C_updateB", "C_matprod", "C_intmax",
                    "R_init_vrelkoDevel")
  pool <- list(NULL, 1L, -1L, 2.5, c(1, 2, 3), "a", list(1), matrix(1, 2, 2), TRUE, 1:3)
  set.seed(23)
  outcome <- character(0)
  for (name in c(names(registered), unregistered)) {
    # Zero to five arguments, and one less and one more than a longer count.
    counts <- if (name %in% names(registered)) sort(unique(c(0:5, registered[[name]] + -1:1))) else 0:5
    for (k in counts) {
      for (draw in 1:3) {
        args <- pool[sample.int(length(pool), k, replace = TRUE)]
        got <- in_child(function() do.call(.Call, c(list(name), args, PACKAGE = "vrelkoDevel")))
        want <- if (!name %in% names(registered)) "not available for .Call()" else
          if (k != registered[[name]]) "Incorrect number of arguments" else NA
        ok <- is.null(got$crash) && (is.na(want) || isTRUE(grepl(want, got$error, fixed = TRUE)))
        if (!ok) outcome <- c(outcome, sprintf("%s with %d arguments: %s", name, k,
                                               if (!is.null(got$crash)) "crashed" else
                                                 paste(got$error, collapse = "")))
      }
    }
  }
  expect_identical(outcome, character(0))
})

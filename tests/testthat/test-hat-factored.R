# exact = FALSE: the hat paths in the span of the selected base-learners,
# against the exact paths.

# Traces within 1e-10 relative, the formed hat matrix within 1e-12 absolute,
# and the factored form consistent with it.
expect_agrees <- function(fast, exact, label) {
  expect_lt(max(abs(fast$df - exact$df) / pmax(abs(exact$df), 1e-300)), 1e-10, label = label)
  expect_lt(max(abs(fast$hat - exact$hat)), 1e-12, label = label)
  y <- seq_len(nrow(fast$left))
  expect_equal(drop(fast$left %*% crossprod(fast$right, y)), drop(exact$hat %*% y),
               tolerance = 1e-10, label = label)
  expect_equal(rowSums(fast$left * fast$right), diag(exact$hat), tolerance = 1e-10, label = label)
}

test_that("linear: the factored path agrees with the exact one", {
  set.seed(3)
  n <- 150
  z <- rnorm(n)
  designs <- list(
    standardised = scale(matrix(rnorm(n * 6), n)),
    correlated = cbind(z, 0.999 * z + sqrt(1 - 0.999^2) * rnorm(n), rnorm(n)),
    unselected = matrix(rnorm(n * 8), n)
  )
  paths <- list(
    standardised = sample(6, 2000, TRUE),
    correlated = sample(3, 1500, TRUE),
    unselected = c(rep(5L, 300), 2L, rep(5L, 200), 7L)
  )
  for (k in names(designs)) {
    x <- designs[[k]]
    v <- 0.1 * x / rep(colSums(x^2), each = n)
    expect_agrees(hat_linear(x, v, paths[[k]], exact = FALSE),
                  hat_linear(x, v, paths[[k]]), k)
  }
})

# Penalised regression splines of mgcv's smoothCon(): the smoother
# nu X (X'X + lambda S)^-1 X' as the pair (nu X, X (X'X + lambda S)^-1).
spline_smoothers <- function(n, k = 20, lambdas = c(0.1, 1, 10, 100, 1000), nu = 0.1) {
  set.seed(4)
  d <- data.frame(a = runif(n), b = runif(n), c = rnorm(n), e = runif(n), f = rnorm(n))
  mapply(function(v, lambda) {
    sm <- mgcv::smoothCon(mgcv::s(x, k = k, bs = "ps"), data.frame(x = d[[v]]),
                          absorb.cons = FALSE)[[1L]]
    X <- sm$X
    list(nu * X, X %*% solve(crossprod(X) + lambda * sm$S[[1L]]))
  }, names(d), lambdas, SIMPLIFY = FALSE)
}

test_that("smoothers: factor pairs and n x n matrices agree with the exact path", {
  skip_if_not_installed("mgcv")
  n <- 120
  pairs <- spline_smoothers(n)
  full <- lapply(pairs, function(p) tcrossprod(p[[1L]], p[[2L]]))
  path <- sample(5, 300, TRUE)
  exact <- hat_smoother(full, path)
  from_pairs <- hat_smoother(pairs, path, exact = FALSE)
  from_matrices <- hat_smoother(full, path, exact = FALSE)
  expect_agrees(from_pairs, exact, "pairs")
  expect_agrees(from_matrices, exact, "matrices")
  expect_identical(unname(from_pairs$width), rep(20L, 5))
  # The n x n matrices are rank 20 up to rounding: the decomposition finds it.
  expect_identical(unname(from_matrices$width), rep(20L, 5))
  expect_identical(names(from_pairs$width), names(pairs))
  # The exact path takes pairs too, formed into their matrices.
  expect_identical(hat_smoother(pairs, path)$df, exact$df)
})

test_that("a smoother of full rank keeps every column and still agrees", {
  set.seed(5)
  n <- 30L
  q <- qr.Q(qr(matrix(rnorm(n * n), n)))
  S <- 0.2 * q %*% diag(seq(1, 0.1, length.out = n)) %*% t(q)
  path <- rep(1L, 40)
  fast <- hat_smoother(list(S), path, exact = FALSE)
  expect_identical(unname(fast$width), n)
  expect_agrees(fast, hat_smoother(list(S), path), "full rank")
  # A zero smoother keeps one zero column and adds nothing.
  z <- hat_smoother(list(matrix(0, 4, 4)), c(1, 1), exact = FALSE)
  expect_identical(z$df, c(0, 0))
})

test_that("hat = FALSE leaves out the n x n matrix; exact = FALSE has no 46340 limit", {
  x <- cbind(a = c(1, 2, 3, 4), b = c(1, -1, 1, -1))
  v <- 0.1 * x / rep(colSums(x^2), each = 4)
  for (exact in c(TRUE, FALSE)) {
    r <- hat_linear(x, v, c(1, 2, 1), exact = exact, hat = FALSE)
    expect_true("hat" %in% names(r))
    expect_null(r$hat)
  }
  r <- hat_linear(x, v, "b", exact = FALSE)
  expect_identical(colnames(r$left), "b")
  n <- 50000
  x <- cbind(rep(c(1, -1), n / 2), seq_len(n) / n)
  v <- 0.1 * x / rep(colSums(x^2), each = n)
  expect_error(hat_linear(x, v, c(1, 2)), "use exact = FALSE", fixed = TRUE)
  r <- hat_linear(x, v, c(1, 2, 1, 2), exact = FALSE, hat = FALSE)
  expect_identical(dim(r$left), c(50000L, 2L))
  expect_equal(r$df[1], 0.1)
})

test_that("exact = FALSE refuses non-finite values in what it reads, naming the argument", {
  x <- cbind(a = c(1, 2, 3), b = c(1, -1, 1), c = c(0, 1, 0))
  v <- 0.1 * x
  bad <- x
  bad[2, "b"] <- NA
  expect_error(hat_linear(bad, v, c(2, 1), exact = FALSE),
               "'x' holds NA, NaN or an infinite value in column 2 ('b')", fixed = TRUE)
  # An unselected column may hold anything; the exact path keeps IEEE rules
  # for infinities, and refuses missing values as missing data.
  expect_silent(hat_linear(bad, v, c(1, 3), exact = FALSE))
  expect_silent(hat_linear(bad, v, c(1, 3)))
  expect_error(hat_linear(bad, v, c(2, 1)), "'x' holds NA or NaN in column 2 ('b'), which the path selects",
               fixed = TRUE, class = "vrelko_error")
  bad[2, "b"] <- Inf
  expect_false(all(is.finite(hat_linear(bad, v, c(2, 1))$df)))
  v[1, "c"] <- Inf
  expect_error(hat_linear(x, v, 3, exact = FALSE),
               "'projections' holds NA, NaN or an infinite value in column 3 ('c')", fixed = TRUE)
  flat <- cbind(a = rnorm(6), b = rnorm(6), c = 0)
  expect_error(hat_linear(flat, scale(flat), 1:3, exact = FALSE),
               "'projections' is NaN in every row of column 3 ('c'), as scale() makes a constant column", fixed = TRUE)
  S <- diag(0.1, 3)
  S[1, 2] <- NaN
  expect_error(hat_smoother(list(diag(3), S), 2, exact = FALSE),
               "element 2 of 'smoothers' holds NA, NaN or an infinite value", fixed = TRUE)
  pair <- list(matrix(1, 3, 1), matrix(c(1, Inf, 1), 3, 1))
  expect_error(hat_smoother(list(pair), 1, exact = FALSE),
               "element 1 of 'smoothers': 'right' holds NA, NaN or an infinite value", fixed = TRUE)
})

test_that("smoother arguments are checked with the element and the sizes", {
  S <- diag(0.1, 3)
  cases <- list(
    list(list(list(S, list(matrix(1, 3, 2), matrix(1, 3, 1))), 2),
         "element 2 of 'smoothers': 'left' and 'right' must both be 3 x k matrices with k >= 1 (found 3 x 2 and 3 x 1)"),
    list(list(list(S, diag(2)), 2), "element 2 of 'smoothers' must be a 3 x 3 matrix (found 2 x 2)"),
    list(list(list(S, list(1, 2, 3)), 2),
         "element 2 of 'smoothers' must be an n x n matrix or a pair list(left, right)"),
    list(list(list(S), 1, tol = 1), "'tol' must be a number from 0 to less than 1"),
    list(list(list(S), 1, hat = NA), "'hat' must be TRUE or FALSE")
  )
  for (case in cases)
    expect_error(do.call(hat_smoother, c(case[[1]], exact = FALSE)), case[[2]], fixed = TRUE)
})

test_that("the factored entry point checks its arguments", {
  X <- matrix(1, 3, 2)
  cases <- list(
    list(list(1:6, X, 1L, 1L, 1L), "'left' must be a double matrix"),
    list(list(X, matrix(1, 2, 2), 1L, 1L, 1L), "'right' must be a double matrix with the rows of 'left'"),
    list(list(X, X, 3L, 1L, 1L), "'columns' holds NA or an index outside the columns of the matrix"),
    # A column that one factor has and the other lacks, either way round.
    list(list(cbind(X, 1), X, 3L, 1L, 1L), "'columns' holds NA or an index outside the columns of the matrix"),
    list(list(X, cbind(X, 1), 3L, 1L, 1L), "'columns' holds NA or an index outside the columns of the matrix"),
    list(list(X, X, 1:2, 1L, 1L), "'width' must sum to the length of 'columns'"),
    list(list(X, X, 1:2, c(2L, 0L), 1L), "'width' must hold counts from 1 upward"),
    list(list(X, X, 1:2, 2L, 2L), "'path' holds NA or a position outside 'width'"),
    list(list(X, X, 1:2, 2L, 1), "'path' must be an integer vector")
  )
  for (case in cases)
    expect_error(do.call(vc, c("R_hat_factored", case[[1]])), case[[2]], fixed = TRUE)
  expect_identical(vc("R_finite_columns", cbind(1, c(1, NaN)), 2:1), 1L)
  expect_identical(vc("R_finite_columns", cbind(1, c(1, 2)), 2:1), 0L)
  # The first listed bad column, not the last nor the leftmost.
  expect_identical(vc("R_finite_columns", cbind(NaN, 1, c(1, Inf), NA), c(2L, 3L, 1L, 4L)), 2L)
})

test_that("edges: an empty smoother path, NA as a name, a damaged factor", {
  S <- diag(0.5, 4)
  for (exact in c(TRUE, FALSE)) {
    h <- hat_smoother(list(a = S), integer(0), exact = exact)
    expect_identical(h$df, setNames(numeric(0), character(0))[0])
    expect_identical(h$hat, matrix(0, 4, 4))
  }
  x <- matrix(1:6 + 0, 3, dimnames = list(NULL, c("a", NA)))
  expect_error(hat_linear(x, x / 10, NA_character_), "'path' names a column or element that does not exist",
               fixed = TRUE)
  g <- structure(c(1L, 3L), levels = c("a", "b"), class = "factor")
  expect_error(group_sums(c(1, 2), g), "'g' is a factor with codes beyond its 2 levels", fixed = TRUE)
  expect_error(hat_smoother(list(), 1L), "or pairs list(left, right)", fixed = TRUE)
})

test_that("hat = TRUE with exact = FALSE is refused before the work where n x n cannot be allocated", {
  n <- 2e5  # a 298 GB hat matrix
  info <- tryCatch(readLines("/proc/meminfo"), error = function(e) character(0))
  skip_if(!length(info), "no /proc/meminfo to ask")
  kb <- function(key) as.numeric(sub("^[^:]+:[[:space:]]*([0-9]+).*$", "\\1", grep(paste0("^", key, ":"), info, value = TRUE)))
  skip_if(1024 * (kb("MemAvailable") + kb("SwapFree")) > 8 * n^2, "this machine could hold the matrix")
  x <- matrix(rep(c(1, -1), n / 2), n)
  pair <- list(list(x, x / n))
  for (call in list(quote(hat_linear(x, x / n, 1, exact = FALSE)), quote(hat_smoother(pair, 1, exact = FALSE)))) {
    e <- tryCatch(eval(call), error = identity)
    expect_s3_class(e, "vrelko_memory_error")
    expect_match(conditionMessage(e), "hat matrix needs 298.0 GB, more than can be allocated here: give hat = FALSE")
  }
  expect_equal(unname(hat_linear(x, x / n, 1, exact = FALSE, hat = FALSE)$df), 1)
})

test_that("without factors, more columns than rows run the exact path, and the result says so", {
  set.seed(4)
  n <- 20
  x <- matrix(rnorm(n * 60), n)
  v <- x / 200
  path <- rep(1:60, 2)
  h <- hat_linear(x, v, path, exact = FALSE, factors = FALSE)
  expect_true(attr(h, "exact"))
  expect_equal(h$df, hat_linear(x, v, path)$df, tolerance = 1e-10)
  expect_false(attr(hat_linear(x, v, path, exact = FALSE), "exact"))  # factors asked for
  pairs <- lapply(1:8, function(j) list(x[, 1:3 + 3 * j], v[, 1:3 + 3 * j]))
  s <- hat_smoother(pairs, rep(1:8, 3), exact = FALSE, factors = FALSE)
  expect_true(attr(s, "exact"))
  expect_equal(s$df, hat_smoother(pairs, rep(1:8, 3), exact = FALSE)$df, tolerance = 1e-10)
})

test_that("print() of a long path puts the ellipsis where steps are left out", {
  x <- matrix(c(1, 2, 3, 4, 5, 7), 3)
  out <- capture.output(print(hat_linear(x, x / 50, rep(1:2, 5))))
  expect_match(out[3], "^df at steps 1: .*, 3: [^,]*, \\.\\.\\., 9: .*, 10: [^,]*$")
})

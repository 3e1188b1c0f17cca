X2 <- matrix(c(1, 2, -1, 1), 2)
V2 <- c(0.25, 0.5, 0.5, -0.25)

test_that("linear hat matrix: worked paths, in either order", {
  r <- vc("R_trace_glvrelko", X2, V2, c(2L, 1L))
  expect_null(names(r))
  expect_identical(r[[1]], matrix(c(-0.375, 0.75, 0.8125, 0.875), 2))
  expect_identical(r[[2]], c(-0.75, 0.5))
  r <- vc("R_trace_glvrelko", X2, matrix(V2, 2), c(1L, 2L))
  expect_identical(r[[1]], matrix(c(-0.25, 1, 0.75, 0.75), 2))
  expect_identical(r[[2]], c(1.25, 0.5))
  # The diagonal term is ((1 - B_jj) * v_j) + u_j: 0.36000000000000004.
  expect_identical(bits(vc("R_trace_glvrelko", matrix(2, 1, 1), 0.1, c(1L, 1L))[[2]]),
                   c("0.20000000000000001", "0.36000000000000004"))
})

test_that("linear hat matrix: empty paths and zero observations", {
  r <- vc("R_trace_glvrelko", X2, V2, integer(0))
  expect_identical(r, list(matrix(0, 2, 2), numeric(0)))
  # With no observations nothing is read, whatever the indices.
  r <- vc("R_trace_glvrelko", matrix(0, 0, 3), numeric(0), c(NA, 0L, 99L))
  expect_identical(r, list(matrix(0, 0, 0), c(0, 0, 0)))
})

test_that("linear hat matrix equals the step-by-step recurrence", {
  set.seed(1)
  for (n in c(1, 2, 3, 7, 33, 70)) {
    p <- 4
    X <- matrix(rnorm(n * p), n, p)
    V <- matrix(rnorm(n * p) / n, n, p)
    sel <- c(sample.int(p, 9, replace = TRUE), 2L, 2L)
    got <- vc("R_trace_glvrelko", X, as.vector(V), sel)
    expect_identical(got, ref_glv(X, V, sel), label = paste("n =", n))
  }
})

test_that("linear hat matrix refuses bad arguments before any work", {
  X <- matrix(1, 3, 2)
  cases <- list(
    list(list(1:6, 1, 1L), "'design' must be a double matrix"),
    list(list(c(1, 2), 1, 1L), "'design' must be a double matrix"),
    list(list(X, 1L, 1L), "'projections' must be a double vector"),
    list(list(X, rep(1, 6), 1), "'selected' must be an integer vector"),
    list(list(X, rep(1, 6), c(1L, NA)), "'selected' holds NA or an index outside the columns of 'design'"),
    list(list(X, rep(1, 6), 0L), "'selected' holds NA or an index outside the columns of 'design'"),
    list(list(X, rep(1, 6), 3L), "'selected' holds NA or an index outside the columns of 'design'"),
    list(list(X, rep(1, 5), 2L), "'projections' is too short for the indices in 'selected'"),
    # A matrix of projections must have the rows of 'design', even when its
    # length would do.
    list(list(X, t(X), 1L), "'projections' has a 'dim' whose first extent is not the rows of 'design'"),
    list(list(X, rbind(X, 0), 1L), "'projections' has a 'dim' whose first extent is not the rows of 'design'"),
    list(list(X, array(1, 6), 1L), "'projections' has a 'dim' whose first extent is not the rows of 'design'")
  )
  for (case in cases)
    expect_error(do.call(vc, c("R_trace_glvrelko", case[[1]])), case[[2]], fixed = TRUE)
  expect_error(vc("R_trace_glvrelko", matrix(0, 46341, 0), 0, integer(0)),
               "'design' has more than 46340 rows", fixed = TRUE)
})

S1 <- matrix(c(0.5, 0.25, 0.25, 0.5), 2)
S2 <- matrix(c(0.75, 0.25, 0, 0.5), 2)

test_that("smoother hat matrix: worked path and the order of the update", {
  r <- vc("R_trace_gavrelko", 2L, list(S1, S2), c(2L, 1L))
  expect_null(names(r))
  expect_identical(r[[1]], matrix(c(0.8125, 0.1875, 0.125, 0.75), 2))
  expect_identical(r[[2]], c(1.25, 1.5625))
  # (S - P) + B, not S + (B - P): 0.9199999999999999.
  r <- vc("R_trace_gavrelko", 1L, list(0.2, 0.9), c(1L, 2L))
  expect_identical(bits(r[[2]]), c("0.20000000000000001", "0.91999999999999993"))
  expect_identical(vc("R_trace_gavrelko", 2L, list(S1), integer(0)),
                   list(matrix(0, 2, 2), numeric(0)))
  expect_identical(vc("R_trace_gavrelko", 0L, list(numeric(0)), c(1L, 1L)),
                   list(matrix(0, 0, 0), c(0, 0)))
})

test_that("smoother hat matrix equals the recurrence with R's own products", {
  set.seed(2)
  for (n in c(1, 2, 5, 40)) {
    sm <- lapply(1:3, function(i) {
      A <- matrix(rnorm(n * n) / n, n, n)
      if (i == 2) as.vector(A) else A
    })
    sel <- c(3L, 1L, 1L, 2L, 3L)
    expect_identical(vc("R_trace_gavrelko", as.integer(n), sm, sel),
                     ref_gav(n, sm, sel), label = paste("n =", n))
  }
})

test_that("smoother hat matrix refuses bad arguments", {
  sm <- list(S1, S2, "a", 1:4)
  cases <- list(
    list(list(2, sm, 1L), "'nobs' must be an integer vector with at least one element"),
    list(list(integer(0), sm, 1L), "'nobs' must be an integer vector with at least one element"),
    list(list(NA_integer_, sm, 1L), "'nobs' must be a count from 0 to 46340"),
    list(list(-1L, sm, 1L), "'nobs' must be a count from 0 to 46340"),
    list(list(46341L, sm, 1L), "'nobs' must be a count from 0 to 46340"),
    list(list(2L, S1, 1L), "'smoothers' must be a list"),
    list(list(2L, sm, 1), "'selected' must be an integer vector"),
    list(list(2L, sm, c(1L, NA)), "'selected' holds NA or a position outside 'smoothers'"),
    list(list(2L, sm, 5L), "'selected' holds NA or a position outside 'smoothers'"),
    list(list(0L, sm, 0L), "'selected' holds NA or a position outside 'smoothers'"),
    list(list(3L, sm, 1L), "a selected element of 'smoothers' is not a double vector of nobs^2 elements"),
    list(list(2L, sm, 3L), "a selected element of 'smoothers' is not a double vector of nobs^2 elements"),
    list(list(2L, sm, 4L), "a selected element of 'smoothers' is not a double vector of nobs^2 elements"),
    list(list(10L, list(matrix(0, 5, 20)), 1L), "a selected element of 'smoothers' has a 'dim' other than nobs x nobs"),
    list(list(4L, list(array(0, c(2, 8))), 1L), "a selected element of 'smoothers' has a 'dim' other than nobs x nobs")
  )
  for (case in cases)
    expect_error(do.call(vc, c("R_trace_gavrelko", case[[1]])), case[[2]], fixed = TRUE)
})

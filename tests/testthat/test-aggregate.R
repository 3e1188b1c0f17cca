test_that("grouped sums: worked cases", {
  cases <- list(
    list(numeric(0), integer(0), numeric(0)),
    list(c(1, 2, 3), rep(NA_integer_, 3), numeric(0)),
    list(c(1.5, 2, 4, 8), c(2L, NA, 2L, 4L), c(0, 5.5, 0, 8)),
    list(c(0.1, 0.2, 0.3), c(1L, 1L, 1L), 0.6000000000000001),
    list(c(NaN, 2), c(1L, 2L), c(NaN, 2)),
    list(c(Inf, -Inf, 1), c(1L, 1L, 2L), c(NaN, 1))
  )
  for (case in cases) expect_identical(vc("R_ysum", case[[1]], case[[2]]), case[[3]])
  expect_identical(bits(vc("R_ysum", c(0.1, 0.2, 0.3), c(1L, 1L, 1L))), "0.60000000000000009")
  expect_identical(1 / vc("R_ysum", -0, 1L), Inf)
  set.seed(7)
  y <- c(rnorm(500), NaN, -0, Inf)
  g <- sample(c(1:20, NA), length(y), replace = TRUE)
  expect_identical(vc("R_ysum", y, g), ref_ysum(y, g))
})

test_that("level counts are tabulate()'s, the codes that are no level counted apart, a factor held by a wrapper too", {
  g <- c(3L, 1L, NA, 3L, 0L, 5L, -2L, 2L, .Machine$integer.max)
  expect_identical(vc("R_level_counts", g, 3L), list(counts = tabulate(g, 3L), outside = 5L))
  f <- factor(sample(letters[1:5], 1e5, TRUE))
  wrapped <- structure(as.integer(unclass(f)), levels = levels(f), class = "factor")
  expect_identical(vc("R_level_counts", wrapped, 5L), list(counts = tabulate(f, 5L), outside = 0L))
})

test_that("grouped sums refuse bad arguments", {
  cases <- list(
    list(list(c(1, 2, 3), c(1L, 2L)), "dimensions don't match"),
    list(list(1:3, 1:3), "'y' must be a double vector"),
    list(list(c(1, 2, 3), c(1, 2, 3)), "'g' must be an integer vector"),
    list(list(c(1, 2, 3), c(1L, 0L, 2L)), "'g' holds a group code below 1"),
    list(list(c(1, 2), c(-5L, 1L)), "'g' holds a group code below 1")
  )
  for (case in cases)
    expect_error(do.call(vc, c("R_ysum", case[[1]])), case[[2]], fixed = TRUE)
})

test_that("cumulative column sums: worked cases", {
  m <- matrix(c(1, 4, 2, 5, 3, 6), 2)
  expect_identical(vc("R_mcumsum", m), matrix(c(1, 4, 3, 9, 6, 15), 2))
  expect_identical(bits(vc("R_mcumsum", matrix(c(0.1, 0.2, 0.3), 1))),
                   c("0.10000000000000001", "0.30000000000000004", "0.60000000000000009"))
  expect_identical(vc("R_mcumsum", matrix(c(1, NaN, 2), 1)), matrix(c(1, NaN, NaN), 1))
  expect_identical(vc("R_mcumsum", matrix(c(Inf, -Inf, 1), 1)), matrix(c(Inf, NaN, NaN), 1))
  expect_identical(vc("R_mcumsum", matrix(0, 3, 0)), matrix(0, 3, 0))
  expect_identical(vc("R_mcumsum", matrix(0, 0, 4)), matrix(0, 0, 4))
  one <- vc("R_mcumsum", matrix(c(-0, 2), 2))
  expect_identical(1 / one[1], Inf)
  named <- matrix(1, 2, 2, dimnames = list(c("a", "b"), c("c", "d")))
  expect_identical(attributes(vc("R_mcumsum", named)), list(dim = c(2L, 2L)))
})

test_that("cumulative column sums equal the quadratic loop order", {
  set.seed(8)
  for (d in list(c(1, 1), c(5, 3), c(17, 40), c(64, 9))) {
    x <- matrix(rnorm(d[1] * d[2]), d[1], d[2])
    x[sample.int(length(x), min(3, length(x)))] <- c(NaN, Inf, -0)[seq_len(min(3, length(x)))]
    expect_identical(vc("R_mcumsum", x), ref_mcumsum(x), label = paste(d, collapse = "x"))
  }
  expect_error(vc("R_mcumsum", 1:4), "'x' must be a double matrix", fixed = TRUE)
  expect_error(vc("R_mcumsum", c(1, 2)), "'x' must be a double matrix", fixed = TRUE)
  expect_error(vc("R_mcumsum", matrix(1:4, 2)), "'x' must be a double matrix", fixed = TRUE)
})

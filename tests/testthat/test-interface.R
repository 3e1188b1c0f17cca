# The R functions: what they accept, what they check, that they leave their
# arguments alone, and that their results are the entry points' bit for bit.

test_that("each function gives the entry point's bits on the converted arguments", {
  set.seed(12)
  x <- matrix(rnorm(40), 10, 4, dimnames = list(NULL, c("a", "b", "c", "d")))
  v <- 0.1 * x / rep(colSums(x^2), each = 10)
  path <- c(3, 1, 1, 4)
  r <- hat_linear(x, v, path)
  expect_identical(unclass(r$hat), vc("R_trace_glvrelko", x, v, as.integer(path))[[1]])
  expect_identical(unname(r$df), vc("R_trace_glvrelko", x, v, as.integer(path))[[2]])
  expect_identical(names(r$df), c("c", "a", "a", "d"))
  expect_identical(hat_linear(x, v, c("c", "a", "a", "d")), hat_linear(x, v, path))
  xi <- matrix(1:12, 4)
  expect_identical(hat_linear(xi, xi / 100, 2)$hat,
                   vc("R_trace_glvrelko", xi + 0, xi / 100, 2L)[[1]])

  S <- list(s = matrix(runif(25) / 5, 5), t = diag(0.5, 5))
  r <- hat_smoother(S, c(2, 1, 1))
  expect_identical(list(r$hat, unname(r$df)), vc("R_trace_gavrelko", 5L, S, c(2L, 1L, 1L)))
  expect_identical(names(r$df), c("t", "s", "s"))
  expect_identical(hat_smoother(S, c("t", "s", "s")), hat_smoother(S, c(2, 1, 1)))

  d <- data.frame(time = c(5L, 3L, 3L, 8L, 1L), status = c(TRUE, FALSE, TRUE, TRUE, FALSE),
                  eta = c(0.1, -0.2, 0.3, 0, 1))
  expect_identical(cox_ngradient(d$time, d$status, d$eta),
                   vc("ngradientCoxPLik", as.double(d$time), c(1L, 0L, 1L, 1L, 0L),
                      d$eta + 0, rep(1, 5)))
  expect_identical(cox_ngradient(d$time, as.numeric(d$status), d$eta, 2),
                   cox_ngradient(d$time, d$status, d$eta, rep(2, 5)))
  expect_identical(risk_sums(d$time, d$eta), vc("R_risk", as.double(d$time), d$eta))

  expect_identical(group_sums(c(1.5, 2, 4, 8), c(2, NA, 2, 4)), c(0, 5.5, 0, 8))
  f <- factor(c("b", NA, "b", "d"), levels = c("a", "b", "c", "d", "e"))
  expect_identical(group_sums(c(1.5, 2, 4, 8), f), c(a = 0, b = 5.5, c = 0, d = 8, e = 0))

  m <- matrix(c(0.1, 1, 0.2, NaN, 0.3, 2), 2, dimnames = list(c("r", "s"), c("a", "b", "c")))
  r <- row_cumsums(m)
  expect_identical(dimnames(r), dimnames(m))
  expect_identical(unname(r), vc("R_mcumsum", m))
  expect_identical(row_cumsums(as.data.frame(m)), r)
  expect_identical(diag_sum(matrix(1:6, 2)), 5)  # 1 + 4
})

test_that("no argument is modified, through aliases and data frames too", {
  eta <- c(0.5, -1, 2)
  alias <- eta
  d <- data.frame(time = c(1, 2, 3), status = c(1, 0, 1), eta = eta)
  keep <- d
  cox_ngradient(d$time, d$status, alias)
  cox_ngradient(d$time, d$status, d$eta)
  expect_identical(eta, c(0.5, -1, 2))
  expect_identical(alias, eta)
  expect_identical(d, keep)
  xi <- matrix(1:4, 2)
  row_cumsums(xi)
  expect_identical(storage.mode(xi), "integer")
})

test_that("the functions call the library through symbols bound at load", {
  ns <- asNamespace("vrelkoDevel")
  for (sym in c(".sumdiag", ".copymem", ".trace_linear", ".trace_smoother", ".ngradient_cox",
                ".risk", ".ysum", ".mcumsum"))
    expect_s3_class(get(sym, ns), "NativeSymbolInfo")
})

test_that("bad arguments get an error that names them", {
  x <- matrix(1, 3, 2)
  S <- list(diag(3))
  cases <- list(
    list(quote(hat_linear(1:3, x, 1)), "'x' must be a numeric matrix"),
    list(quote(hat_linear(x, t(x), 1)), "'projections' must have the dimensions of 'x'"),
    list(quote(hat_linear(x, rbind(x, 0), 1)), "'projections' must have the dimensions of 'x'"),
    list(quote(hat_linear(x, x, 3)), "'path' must hold whole numbers from 1 to 2"),
    list(quote(hat_linear(x, x, 1.5)), "'path' must hold whole numbers from 1 to 2"),
    list(quote(hat_linear(x, x, c(1, NA))), "'path' must hold whole numbers from 1 to 2"),
    list(quote(hat_linear(x, x, "a")), "'path' must hold whole numbers from 1 to 2"),
    list(quote(hat_smoother(list(), 1)), "'smoothers' must be a non-empty list"),
    list(quote(hat_smoother(list(diag(3), diag(2)), 1)),
         "element 2 of 'smoothers' must be an n x n matrix of the same n as element 1, 3 x 3 (found 2 x 2)"),
    list(quote(hat_smoother(list(matrix(1, 5, 20)), 1)),
         "element 1 of 'smoothers' must be an n x n matrix of the same n as element 1, 5 x 5 (found 5 x 20)"),
    list(quote(hat_smoother(list(1:9), 1)), "every element of 'smoothers' must be a numeric matrix (element 1 is not)"),
    list(quote(hat_smoother(S, 2)), "'path' must hold whole numbers from 1 to 1"),
    list(quote(hat_smoother(S, "a")), "'path' must hold whole numbers from 1 to 1"),
    list(quote(cox_ngradient("1", 1, 0)), "'time' must be a numeric vector"),
    list(quote(cox_ngradient(1:3, c(1, 2, 2), rep(0, 3))), "goes in as 'status == 2'"),
    list(quote(cox_ngradient(1:3, c(1, NA, 0), rep(0, 3))), "'event' holds 1 missing value (NA or NaN), at 2"),
    list(quote(cox_ngradient(1:3, c(1, 0), rep(0, 3))), "'event' must have the length of 'time'"),
    list(quote(cox_ngradient(1:3, c(1, 0, 1), 0)), "'eta' must have the length of 'time'"),
    list(quote(cox_ngradient(1:3, c(1, 0, 1), rep(0, 3), c(1, 2))), "'weights' must have length 1"),
    list(quote(cox_ngradient(1:3, c(1, 0, 1), rep(0, 3), exact = NA)), "'exact' must be TRUE or FALSE"),
    list(quote(risk_sums(1:3, 1:2)), "'values' must have the length of 'time'"),
    list(quote(group_sums(1:3, 1:2)), "'y' and 'g' must have the same length"),
    list(quote(group_sums(1:2, c(0, 1))), "'g' must be a factor, character, or hold whole numbers"),
    list(quote(group_sums(1:2, c(1.5, 1))), "'g' must be a factor, character, or hold whole numbers"),
    list(quote(row_cumsums(letters)), "'x' must be a numeric matrix"),
    list(quote(row_cumsums(data.frame(a = "x"))), "'x' is a data frame with non-numeric columns (a): code them as numbers first, for example with model.matrix()"),
    list(quote(diag_sum(matrix(1, 3, 2))), "'x' must have at least as many columns as rows")
  )
  for (case in cases) {
    expect_error(eval(case[[1]]), case[[2]], fixed = TRUE, label = deparse(case[[1]]))
    # The class is the package's own and the message names the function.
    e <- tryCatch(eval(case[[1]]), error = identity)
    expect_s3_class(e, "vrelko_error")
    expect_true(startsWith(conditionMessage(e), paste0(as.character(case[[1]][[1]]), "(): ")),
                label = conditionMessage(e))
  }
})

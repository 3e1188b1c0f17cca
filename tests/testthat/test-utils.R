test_that("sumdiag adds the diagonal from +0.0, left to right", {
  cases <- list(
    list(matrix(numeric(0), 0, 0), 0),
    list(matrix(c(1, 4, 2, 5, 3, 6), 2), 6),
    list(diag(c(1e16, 1, -1e16)), 0),
    list(diag(c(1, NaN, 2)), NaN),
    list(diag(c(Inf, -Inf)), NaN),
    list(diag(c(0.1, 0.2, 0.3)), 0.6000000000000001)
  )
  for (case in cases) expect_identical(vc("sumdiag", case[[1]]), case[[2]])
  # A lone -0.0 on the diagonal gives +0.0.
  expect_identical(1 / vc("sumdiag", matrix(-0, 1, 1)), Inf)
  # The diagonal of a 3-d array's first two extents.
  expect_identical(vc("sumdiag", array(as.double(1:18), c(3, 3, 2))), 15)
})

test_that("sumdiag refuses what it cannot read safely", {
  expect_error(vc("sumdiag", matrix(1:4, 2)), "'x' must be a double matrix", fixed = TRUE)
  expect_error(vc("sumdiag", c(1, 2, 3)), "'x' must be a double matrix", fixed = TRUE)
  expect_error(vc("sumdiag", NULL), "'x' must be a double matrix", fixed = TRUE)
  expect_error(vc("sumdiag", matrix(0, 3, 2)), "'x' has fewer columns than rows", fixed = TRUE)
})

test_that("copymem makes a deep copy with every attribute", {
  x <- structure(matrix(c(0, 1, 2, 3), 2, dimnames = list(c("a", "b"), NULL)),
                 class = "thing", note = "kept")
  y <- vc("copymem", x)
  expect_identical(y, x)
  # ngradientCoxPLik writes into its third argument in place: writing into
  # the copy must leave the original alone.
  vc("ngradientCoxPLik", c(1, 2, 3, 4), c(1L, 0L, 1L, 0L), y, rep(1, 4))
  expect_identical(as.vector(y), exp(c(0, 1, 2, 3)))
  expect_identical(as.vector(x), c(0, 1, 2, 3))
  # The elements of a list are copied too.
  l <- list(a = c(0, 1), b = "z")
  l2 <- vc("copymem", l)
  vc("ngradientCoxPLik", c(1, 2), c(1L, 0L), l2$a, c(1, 1))
  expect_identical(l$a, c(0, 1))
  expect_identical(l2$a, exp(c(0, 1)))
  expect_identical(vc("copymem", NULL), NULL)
})

test_that("the library exports its fourteen names, the factored hat path's three, boosting's three, the Cox risk sets', the families' three, the spline basis and its cross products, the L2 path on factor levels and its level counts, the weighted totals, the column copy, and its init routine", {
  nm <- Sys.which("nm")
  skip_if(!nzchar(nm), "nm is not installed")
  out <- system2(nm, c("-D", "--defined-only", shQuote(library_path())), stdout = TRUE)
  names <- sort(sub(".* ", "", out))
  expect_identical(names, sort(c(
    "sumdiag", "copymem", "nrow", "ncol", "R_trace_glvrelko", "C_dvecImat",
    "C_updateB", "R_trace_gavrelko", "C_matprod", "ngradientCoxPLik", "R_risk",
    "R_ysum", "C_intmax", "R_mcumsum", "R_hat_factored", "R_hat_traces", "R_finite_columns", "R_all_zero",
    "R_boost_l2", "R_boost_cross", "R_boost_l2_cross", "R_risk_sets", "R_sets_gradient", "R_sets_loglik", "R_sets_risk", "R_sets_concordance", "R_boost_cox",
    "R_boost_family", "R_family_setup", "R_family_select", "R_spline_basis", "R_basis_cross", "R_boost_l2_levels", "R_level_counts", "R_weighted_totals", "R_matrix_columns", "R_init_vrelkoDevel")))
})

test_that("the library holds no fused multiply-add instruction", {
  objdump <- Sys.which("objdump")
  skip_if(!nzchar(objdump), "objdump is not installed")
  asm <- system2(objdump, c("-d", shQuote(library_path())), stdout = TRUE)
  expect_false(any(grepl("vfn?m(add|sub)", asm)))
})

test_that("sums that start at +0.0 stay +0.0 when every term is -0.0", {
  expect_identical(1 / risk_sums(c(1, 2), c(5, -0)), c(0.2, Inf))
  expect_identical(1 / group_sums(c(-0, -0), c(1, 1)), Inf)
  expect_identical(1 / row_cumsums(matrix(-0, 2, 2)), matrix(Inf, 2, 2))
  expect_identical(1 / diag_sum(matrix(-0, 1, 1)), Inf)
})

# The demos as a newcomer runs them: demo(name, package, lib.loc) in a fresh
# session whose library paths lack the package, nothing attached first.

test_that("the quick demos run with lib.loc alone", {
  lib <- dirname(find.package("vrelkoDevel"))
  rscript <- file.path(R.home("bin"), "Rscript")
  for (name in c("linear", "smoother", "cox", "cv")) {
    code <- sprintf("pdf(NULL); demo('%s', package = 'vrelkoDevel', lib.loc = '%s', ask = FALSE, echo = FALSE); cat('\\ndemo finished\\n')",
                    name, lib)
    out <- suppressWarnings(system2(rscript, c("--vanilla", "-e", shQuote(code)), stdout = TRUE, stderr = TRUE,
                                    env = c("R_LIBS=", "R_LIBS_USER=")))
    expect_true(any(out == "demo finished"), label = paste(c(name, tail(out, 5)), collapse = "\n"))
  }
})

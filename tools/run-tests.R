# Runs the package's testthat tests against the installed package and ends
# with a one-line count; exits non-zero on any failure.
library(testthat)
res <- as.data.frame(test_dir("tests/testthat", package = "vrelkoDevel",
                              load_package = "installed", stop_on_failure = FALSE,
                              reporter = SummaryReporter$new(show_praise = FALSE)))
failed <- sum(res$failed) + sum(res$error)
cat(sprintf("testthat: %d passed, %d failed, %d skipped\n",
            sum(res$passed), failed, sum(res$skipped)))
quit(status = if (failed > 0) 1 else 0)

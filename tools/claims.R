# Sets each numeric claim of the README, INTERNALS and the help pages beside
# its evidence: the text of the claim, where it is, the file its figures come
# from, and for every figure the evidence's number it matches (a figure
# matches an evidence number that rounds to it at the figure's precision).
# An accuracy claim's evidence is instead the test that holds it: the check
# (`check`, a fixed text) must stand in that test file.
# Exits 1 when a claim's text is no longer in its document (the table below
# is stale) or a figure has no match in its evidence (the claim is).  Run
# through `make claims`; `make bench` writes the evidence files.
claims <- list(
  list(doc = "README.md", text = "2.2x, 3.6x and 7.7x over one worker",
       evidence = "bench/cv-results.md", figures = c("2.2", "3.6", "7.7")),
  list(doc = "README.md", text = "was 2033x to 2101x faster than the exact path at n = 10^4",
       evidence = "bench/hat-results.md", figures = c("2033", "2101")),
  list(doc = "README.md", text = "took 0.16 to\n0.18 s at n = 10^5 and 1.62 s at n = 10^6",
       evidence = "bench/hat-results.md", figures = c("0.16", "0.18", "1.62")),
  list(doc = "README.md", text = "5 rank-20 spline smoothers it was 210x (OpenBLAS) to 932x (reference BLAS)",
       evidence = "bench/hat-results.md", figures = c("210", "932")),
  list(doc = "README.md", text = "took 0.56 s at n = 10^5 and 1000 steps",
       evidence = "bench/hat-results.md", figures = "0.56"),
  list(doc = "README.md", text = "a path over 41 of 50 columns took 626 MB with\nthe factors (the result: `left`, those columns of `x`, and `right`, 626 MB)",
       evidence = "bench/hat-results.md", figures = "626"),
  list(doc = "README.md", text = "10 rank-20 spline pairs over 1000 steps took 3052 MB with the factors (the\nresult, 3052 MB",
       evidence = "bench/hat-results.md", figures = "3052"),
  list(doc = "README.md", text = "`boost_l2()` / its own cross products alone | 1.05 | 1.04 |",
       evidence = "bench/boost-results.md", figures = c("1.05", "1.04")),
  list(doc = "README.md", text = "/ the library's cross products | 15 | 3.78 |",
       evidence = "bench/boost-results.md", figures = c("15", "3.78")),
  list(doc = "README.md", text = "`type.gaussian = \"covariance\"`) / `boost_l2()` | 11.1 | 10.8 |",
       evidence = "bench/boost-results.md", figures = c("11.1", "10.8")),
  list(doc = "README.md", text = "textbook R loop / `boost_l2()` (same path) | 665.4 | 390.9 |",
       evidence = "bench/boost-results.md", figures = c("665.4", "390.9")),
  list(doc = "README.md", text = "/ the kernel on the same x | 1.54 | 1.55 |",
       evidence = "bench/boost-results.md", figures = c("1.54", "1.55")),
  list(doc = "README.md", text = "(425 distinct columns selected): glmnet / `boost_l2()` | 1.73 | 1.69 |",
       evidence = "bench/boost-results.md", figures = c("425", "1.73", "1.69")),
  list(doc = "README.md", text = "55.1% (portable) and 59.2% (AVX2) of each path's peak at 52\ncolumns, 60.7% and 72.3% at 100 columns",
       evidence = "bench/boost-results.md", figures = c("55.1", "59.2", "60.7", "72.3")),
  list(doc = "README.md", text = "mul+add peak on one core\n23.6 and 46.4 GFLOPS",
       evidence = "bench/boost-results.md", figures = c("23.6", "46.4")),
  list(doc = "README.md", text = "times in days / its traffic (40 bytes a row at the measured bandwidth) | 1.71x |",
       evidence = "bench/cox-results.md", figures = c("40", "1.71")),
  list(doc = "README.md", text = "| the same, continuous times | 5.01x |", evidence = "bench/cox-results.md", figures = "5.01"),
  list(doc = "README.md", text = "/ that gradient: days, continuous | 35.3x, 14.7x |",
       evidence = "bench/cox-results.md", figures = c("35.3", "14.7")),
  list(doc = "README.md", text = "of the same times: days, continuous | 1.41, 1.11 |",
       evidence = "bench/cox-results.md", figures = c("1.41", "1.11")),
  list(doc = "README.md", text = "`crossprod`) / `boost_cox` | 3.21x |", evidence = "bench/cox-results.md", figures = "3.21"),
  list(doc = "README.md", text = "| Efron / Breslow on the same structure | 1.15x |", evidence = "bench/cox-results.md", figures = "1.15"),
  list(doc = "README.md", text = "right-censored times in days, the gradient | 1.9x |", evidence = "bench/cox-results.md", figures = "1.9"),
  list(doc = "README.md", text = "`agreg.fit` / the gradient | 60x |", evidence = "bench/cox-results.md", figures = "60"),
  list(doc = "README.md", text = "(exact gradient) / `boost_cox` | 809x |", evidence = "bench/cox-results.md", figures = "809"),
  list(doc = "README.md", text = "with `exact = FALSE` / `boost_cox` | 22.2x |", evidence = "bench/cox-results.md", figures = "22.2"),
  list(doc = "README.md", text = "the gradient's vectors) | 0.94x |", evidence = "bench/cox-results.md", figures = "0.94"),
  list(doc = "README.md", text = "whole path / `boost_cox` | 0.265x |", evidence = "bench/cox-results.md", figures = "0.265"),
  list(doc = "README.md", text = "ran at 13.7 GB/s and a random gather at 13 ns per access",
       evidence = "bench/cox-results.md", figures = c("13.7", "13")),
  list(doc = "README.md", text = "| 3.85x (3.63 s against 13.99 s) | >= 3x |",
       evidence = "bench/chunks-results.md", figures = c("3.85", "3.63", "13.99")),
  list(doc = "README.md", text = "(one chunk: 195 MB) | 5.4 MB |",
       evidence = "bench/chunks-results.md", figures = c("195", "5.4")),
  list(doc = "README.md", text = "8 workers | 55.9 s | finishes |",
       evidence = "bench/chunks-results.md", figures = "55.9"),
  list(doc = "INTERNALS.md", text = "| linear hat path, n = 1500, 120 steps | 10.6x |",
       evidence = "bench/results.md", figures = "10.6"),
  list(doc = "INTERNALS.md", text = "| Cox gradient, n = 6000, times to 2 decimals, unit weights | 43.3x |",
       evidence = "bench/results.md", figures = "43.3"),
  list(doc = "INTERNALS.md", text = "| risk-set sums, n = 6000, times to 2 decimals | 269x |",
       evidence = "bench/results.md", figures = "269"),
  list(doc = "INTERNALS.md", text = "| Cox gradient, n = 20000, times in days, unit weights | 55.0x |",
       evidence = "bench/results.md", figures = "55.0"),
  list(doc = "INTERNALS.md", text = "| risk-set sums, n = 20000, times in days | 685x |",
       evidence = "bench/results.md", figures = "685"),
  list(doc = "INTERNALS.md", text = "| grouped sums, n = 5e6, 1000 groups | 3.0x |",
       evidence = "bench/results.md", figures = "3.0"),
  list(doc = "INTERNALS.md", text = "| smoother path | 1.00x |", evidence = "bench/results.md", figures = "1.00"),
  list(doc = "man/hat_linear.Rd", text = "the tests hold the traces\n  within 1e-10 relative and the formed hat matrix within 1e-12",
       evidence = "tests/testthat/test-hat-factored.R",
       check = "expect_lt(max(abs(fast$df - exact$df) / pmax(abs(exact$df), 1e-300)), 1e-10"),
  list(doc = "man/hat_linear.Rd", text = "the formed hat matrix within 1e-12",
       evidence = "tests/testthat/test-hat-factored.R", check = "expect_lt(max(abs(fast$hat - exact$hat)), 1e-12"),
  list(doc = "man/boost_l2.Rd", text = "several agree with it to about 1e-12 relative",
       evidence = "tests/testthat/test-chunks.R", check = "expect_lt(rel_err(several$risk, one$risk), 1e-12)"),
  list(doc = "man/cox_ngradient.Rd", text = "with the exact ones to about 1e-12 relative to their largest magnitude",
       evidence = "tests/testthat/test-coxsets.R",
       check = "expect_lt(rel_diff(cox_ngradient(rs, eta), cox_ngradient(time, event, eta, w)), 1e-12)"),
  list(doc = "README.md", text = "(6 to 32 µs in the\nlast run, of which the bare entry point took 0.9 to 4.5 µs)",
       evidence = "bench/results.md", figures = c("6", "32", "0.9", "4.5")),
  list(doc = "README.md", text = "same coefficients (`init`, `iter.max = 0`) within 1e-10",
       evidence = "tests/testthat/test-cox-predict.R",
       check = "expect_lt(max(abs(mine$hazard - ref$hazard) / pmax(1, ref$hazard)), 1e-10"),
  list(doc = "README.md", text = "iter.max = 0)` log likelihoods within 1e-10 on lung, pbc and colon",
       evidence = "tests/testthat/test-coxsets.R", check = "expect_lt(max(abs(risk[c(1, 17, 40)] - want)), 1e-10"),
  list(doc = "README.md", text = "the fit equals the matrix fit on `scale(x, scale = FALSE)` bit for bit",
       evidence = "tests/testthat/test-formula.R",
       check = "for (field in c(\"path\", \"risk\", \"df\", \"inc\", \"stop\")) expect_identical(f[[field]], m[[field]]"),
  list(doc = "README.md", text = "the same bits as one longer fit",
       evidence = "tests/testthat/test-methods.R", check = "same(continue_path(fits[[nm]](40), 60), longer")
)

# Every number written in a file (digits with an optional fraction).
numbers_in <- function(text) as.numeric(regmatches(text, gregexpr("[0-9]+(\\.[0-9]+)?", text))[[1L]])

# Decimals a figure is written with (figures are given as written).
decimals <- function(s) if (grepl(".", s, fixed = TRUE)) nchar(sub(".*\\.", "", s)) else 0L

read_text <- function(path) paste(readLines(path, warn = FALSE), collapse = "\n")
flat <- function(s) gsub("[[:space:]]+", " ", s)

bad <- 0L
for (c in claims) {
  doc <- read_text(c$doc)
  at <- regexpr(flat(c$text), flat(doc), fixed = TRUE)
  cat(sprintf("%s: \"%s\"\n", c$doc, flat(c$text)))
  if (at < 0) {
    cat("  STALE: the claim is no longer in the document\n")
    bad <- bad + 1L
    next
  }
  if (!file.exists(c$evidence)) {
    cat(sprintf("  MISSING: no evidence file %s (make bench writes it)\n", c$evidence))
    bad <- bad + 1L
    next
  }
  if (!is.null(c$check)) {
    if (grepl(c$check, read_text(c$evidence), fixed = TRUE)) {
      cat(sprintf("  held by %s: %s\n", c$evidence, c$check))
    } else {
      cat(sprintf("  NOT HELD: %s no longer has %s\n", c$evidence, c$check))
      bad <- bad + 1L
    }
    next
  }
  found <- numbers_in(read_text(c$evidence))
  for (f in c$figures) {
    half <- 0.5 * 10^-decimals(f) + 1e-9
    match <- found[abs(found - as.numeric(f)) <= half]
    if (length(match)) {
      cat(sprintf("  %s <- %s in %s\n", f, format(match[1L]), c$evidence))
    } else {
      cat(sprintf("  %s: NOT FOUND in %s\n", f, c$evidence))
      bad <- bad + 1L
    }
  }
}
cat(sprintf("claims: %d checked, %d without their evidence\n", length(claims), bad))
quit(status = if (bad) 1 else 0)

# Benchmark: each entry point of the installed library against (a) the
# straightforward loops (bench/reference.cpp, built with R's default flags)
# and (b) what an R user would write instead, with the rows of each
# subsystem's file (bench/hat.R, cox.R, aggregate.R; the R functions'
# overhead from functions.R, the compilers' from compilers.R).  Every
# library result is checked bit for bit against (a).  Prints a table and
# writes bench/results.md.  Run through `make bench` (single-threaded BLAS).
source("bench/harness.R")
for (part in c("hat", "cox", "aggregate", "functions", "compilers"))
  source(file.path("bench", paste0(part, ".R")))
args <- commandArgs(trailingOnly = TRUE)
quick <- "--quick" %in% args

ref_so <- file.path("bench", paste0("reference", .Platform$dynlib.ext))
if (!file.exists(ref_so) || file.mtime(ref_so) < file.mtime("tests/cpp/reference.h") ||
    file.mtime(ref_so) < file.mtime("bench/reference.cpp")) {
  status <- system2(file.path(R.home("bin"), "R"),
                    c("CMD", "SHLIB", "-o", ref_so, "bench/reference.cpp"), stdout = FALSE)
  if (status != 0) stop("building bench/reference.cpp failed")
}
dyn.load(ref_so)
lib <- function(name, ...) .Call(name, ..., PACKAGE = "vrelkoDevel")
ref <- function(name, ...) .Call(name, ..., PACKAGE = "reference")

rows <- list()
record <- function(name, size, t_lib, t_ref, t_r, same, target = "") {
  rows[[length(rows) + 1]] <<- data.frame(
    entry = name, size = size, lib_ms = 1000 * t_lib, ref_ms = 1000 * t_ref,
    r_ms = 1000 * t_r, ref_ratio = t_ref / t_lib, r_ratio = t_r / t_lib,
    identical = same, target = target, stringsAsFactors = FALSE)
  cat(sprintf("%-18s %-22s lib %9.2f ms  (a) %9.2f ms  x%6.1f  (b) %9.2f ms  x%7.1f  %s\n",
              name, size, 1000 * t_lib, 1000 * t_ref, t_ref / t_lib, 1000 * t_r,
              t_r / t_lib, if (same) "identical" else "DIFFERENT"))
}
set.seed(20261220)

invisible(list2env(hat_entries(), environment()))
invisible(list2env(cox_entries(), environment()))
aggregate_entries()
results <- do.call(rbind, rows)
overhead <- functions_overhead()
kernel_times <- compiler_kernel_times()

## Report ----------------------------------------------------------------------
cpu <- cpu_model()
path <- cpu_path()
fmt <- fmt_fixed
cross_text <- function(what, x)
  if (is.na(x)) sprintf("%s: the exact method is faster at every size measured where it ran.", what) else
    if (x == 0) sprintf("%s: `exact = FALSE` is faster at every size measured, from the smallest (n = %.0f).", what, big$n[1]) else
      sprintf("%s: `exact = FALSE` overtakes the exact method at about n = %.0f.", what, x)
md <- c(
  "# Benchmark results", "",
  sprintf("Machine: %s, %d cores; kernel path %s. %s; BLAS %s; OPENBLAS_NUM_THREADS=%s.",
          cpu, parallel::detectCores(), path, R.version.string,
          basename(extSoftVersion()[["BLAS"]]), Sys.getenv("OPENBLAS_NUM_THREADS")),
  sprintf("Run on %s with `make bench`. Times are medians of repeated calls in one run; the library and (a) are timed alternately.",
          format(Sys.time(), "%Y-%m-%d %H:%M UTC", tz = "UTC")),
  "", "(a) is the straightforward transcription of the same loops (bench/reference.cpp, R's default flags);",
  "(b) is what an R user would write instead. Every library result is identical, bit for bit, to (a).", "",
  "| entry point | size | library ms | (a) ms | (a) / library | (b) ms | (b) / library | identical | target |",
  "|---|---|---:|---:|---:|---:|---:|---|---|",
  sprintf("| `%s` | %s | %s | %s | %s | %s | %s | %s | %s |", results$entry, results$size,
          signif(results$lib_ms, 4), signif(results$ref_ms, 4), fmt(results$ref_ratio, 2),
          signif(results$r_ms, 4), fmt(results$r_ratio, 1),
          ifelse(results$identical, "yes", "**no**"), results$target),
  "", sprintf("`R_trace_gavrelko` against the bare `dgemm` calls of the same steps (%.3f ms): %+.1f%%.",
              1000 * t_dgemm, 100 * gav_overhead),
  "", "## Scale", "",
  "`R_trace_glvrelko`, 20 columns, 5 steps, each size in a fresh R process. The first call pays",
  "for the process's first touch of fresh memory (on this virtual machine mostly the host's); the",
  "repeat call runs after the first result is freed. Peak is the process's peak resident memory;",
  "extra is its growth during the calls beyond the result's size.", "",
  "| n | first call s | repeat call s | result MiB | before MiB | peak MiB | extra |",
  "|---:|---:|---:|---:|---:|---:|---:|",
  sprintf("| %d | %s | %s | %s | %s | %s | %s%% |", scale_glv$n, fmt(scale_glv$first_s, 3),
          fmt(scale_glv$repeat_s, 3),
          fmt(scale_glv$result_MiB, 0), fmt(scale_glv$before_MiB, 0), fmt(scale_glv$peak_MiB, 0),
          fmt(scale_glv$extra_pct, 1)),
  "", "`ngradientCoxPLik`, 70% events, tied times:", "",
  "| n | library ms | (a) ms | (a) / library |", "|---:|---:|---:|---:|",
  sprintf("| %d | %s | %s | %s |", scale_cox$n, fmt(scale_cox$lib_ms, 2),
          ifelse(is.na(scale_cox$ref_ms), "-", fmt(scale_cox$ref_ms, 1)),
          ifelse(is.na(scale_cox$ratio), "-", fmt(scale_cox$ratio, 1))))
md <- c(md, "", "## Very large n: `exact = FALSE`", "",
        "`cox_ngradient()` and `risk_sums()` on survival-shaped data (times in whole days, 60% events, unit weights), seconds per call: the exact method, `exact = FALSE` (risk sets built in the library on every call, then O(n) sums), survival's `coxph.fit(iter.max = 0)` (the same martingale residuals), and the straightforward loops (a). Single calls from n = 10^5 on; '-' where a method was not run. Plot: bench/cox-scaling.png.", "",
        "| n | distinct times | exact s | exact = FALSE s | survival s | loops s | risk exact s | risk exact = FALSE s | continuous: exact s | exact = FALSE s | risk exact s | risk exact = FALSE s |",
        "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|",
        sprintf("| %.0f | %d | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |", big$n, big$distinct,
                signif(big$exact_s, 3), signif(big$sorted_s, 3), signif(big$survival_s, 3),
                signif(big$loops_s, 3), signif(big$risk_exact_s, 3), signif(big$risk_sorted_s, 3),
                signif(big$cont_exact_s, 3), signif(big$cont_sorted_s, 3),
                signif(big$cont_risk_exact_s, 3), signif(big$cont_risk_sorted_s, 3)),
        "", paste(cross_text("Cox gradient, times in days", cox_cross),
                  cross_text("risk-set sums, times in days", risk_cross),
                  cross_text("Cox gradient, continuous times", cont_cox_cross),
                  cross_text("risk-set sums, continuous times", cont_risk_cross)))
md <- gsub("\\| +NA ", "| - ", md)
md <- c(md, "", "## R functions", "",
        "Small inputs (10 observations), microseconds per call: the R function; the bare entry point on the same, already converted arguments through the symbol bound at load (`.Call(sym, ...)`); the bare entry point called by name (`.Call(\"name\", ..., PACKAGE = \"vrelkoDevel\")`, a symbol lookup per call). Overhead is the R function's time beyond the bare call; lookup is what a call by name costs beyond a call through the symbol.", "",
        "| function | R function us | entry point by symbol us | entry point by name us | overhead us | lookup us |",
        "|---|---:|---:|---:|---:|---:|",
        sprintf("| `%s` | %s | %s | %s | %s | %s |", overhead$fun, fmt(overhead$r_us, 2),
                fmt(overhead$symbol_us, 2), fmt(overhead$name_us, 2), fmt(overhead$overhead_us, 2),
                fmt(overhead$lookup_us, 2)))
if (!is.null(kernel_times))
  md <- c(md, "", "## Compilers", "",
          sprintf("The core's kernels (bench/kernels.cpp: linear hat path n = 1500, 20 columns, 120 steps; risk-set sums and Cox gradient n = 6000) built with `-O2` by %s and by %s, best path, medians of 9 alternating runs. Target: within 15%%.",
                  system2("g++", "--version", stdout = TRUE)[1], system2("clang++", "--version", stdout = TRUE)[1]),
          "", "| kernel | GCC ms | clang ms | clang / GCC |", "|---|---:|---:|---:|",
          sprintf("| %s | %s | %s | %s |", kernel_times$kernel, fmt(kernel_times$gcc_ms, 2),
                  fmt(kernel_times$clang_ms, 2), fmt(kernel_times$ratio, 2)))
if (!quick) writeLines(md, "bench/results.md")
if (!all(results$identical)) {
  cat("\nSome results differ from the reference.\n")
  quit(status = 1)
}

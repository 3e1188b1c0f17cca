# Mutation check: each fault of the table is applied to a scratch copy of the
# repository by a small text patch, built, and run against the suites in turn
# (R tests, C++ tests, gctorture, the sanitizer build, valgrind over
# interrupted calls) until one fails.  A fault may also name suites that must
# catch it on their own (`must`), which shows that each check fires: those run
# too.  Prints which suites caught each fault and exits 1 if any survives, or
# if a named suite lets its fault through.  Run through `make mutate`.
faults <- list(
  list(id = "portable-nan", what = "portable path turns NaN risk-set sums into 0",
       file = "src/core/cox_simd.h",
       from = "for (int w = 0; w < nb; ++w) sums[w] = lanes[w];",
       to = "for (int w = 0; w < nb; ++w) sums[w] = (VRELKO_VBYTES == 16 && lanes[w] != lanes[w]) ? 0.0 : lanes[w];",
       must = "C++ tests"),
  list(id = "tie-outside", what = "a tie treated as outside the risk set",
       file = c("src/core/simd.h", "src/core/cox_simd.h"),
       from = c("return (vm)(a > b);", "_CMP_NGT_UQ"), to = c("return (vm)(a >= b);", "_CMP_NGE_UQ")),
  list(id = "diagonal-form", what = "the diagonal term as v - v B_jj instead of (1 - B_jj) v",
       file = c("src/core/core_hat.cpp", "src/core/hat_simd.h"),
       from = c("u[j] = ((1.0 - col[j]) * v[j]) + u[j];", "const vd on = ((1.0 - b) * vc) + acc;"),
       to = c("u[j] = (v[j] - col[j] * v[j]) + u[j];", "const vd on = (vc - b * vc) + acc;")),
  list(id = "sum-order", what = "grouped sums added from the last value to the first",
       file = "src/core/core.cpp",
       from = "    for (int i = 0; i < n; ++i)\n        if (g[i] != kNaInt)",
       to = "    for (int i = n - 1; i >= 0; --i)\n        if (g[i] != kNaInt)"),
  list(id = "projections-rows", what = "check removed: rows of a projections matrix",
       file = "src/hat.cpp", from = "|| prow != n))", to = "|| false))"),
  list(id = "smoother-dim", what = "check removed: dim of a selected smoother",
       file = "src/hat.cpp", from = "|| rows != n || cols != n))", to = "|| false))"),
  list(id = "ysum-codes", what = "check removed: group codes below 1",
       file = "src/aggregate.cpp",
       from = "        Rf_error(\"'g' holds a group code below 1\");", to = "        (void)0;"),
  list(id = "unprotected-result", what = "hat matrix and traces allocated without protection",
       file = "src/hat.cpp",
       from = c("SEXP res = Rf_protect(Rf_allocVector(VECSXP, 2));", "    Rf_unprotect(1);\n    return res;"),
       to = c("SEXP res = Rf_allocVector(VECSXP, 2);", "    return res;"), must = "gctorture"),
  list(id = "past-the-end", what = "risk-set sums write one element past the result",
       file = "src/core/core_cox.cpp",
       from = "for (int j = 0; j < n; ++j) out[j] = sums[c.cls[j]];",
       to = "for (int j = 0; j <= n; ++j) out[j] = sums[c.cls[j < n ? j : 0]];",
       must = "sanitizers"),
  list(id = "interrupt-leak", what = "an interrupted call keeps its scratch memory",
       file = "src/entry.cpp",
       from = "static void job_cleanup(void *data, Rboolean) {\n    JobState *s = (JobState *)data;\n    if (s->scratch) R_Free(s->scratch);",
       to = "static void job_cleanup(void *data, Rboolean jump) {\n    JobState *s = (JobState *)data;\n    if (s->scratch && !jump) R_Free(s->scratch);",
       must = "valgrind"),
  list(id = "contract-on", what = "the contraction header emptied on every target",
       file = "src/core/fp_contract_off.h",
       from = c("#pragma STDC FP_CONTRACT OFF", "#pragma GCC optimize(\"fp-contract=off\")"),
       to = c("", ""), must = "cross checks"),
  list(id = "contract-aarch64", what = "the contraction header skipped on aarch64 only",
       file = "src/core/fp_contract_off.h",
       from = "#elif defined(__GNUC__)", to = "#elif defined(__GNUC__) && !defined(__aarch64__)",
       must = "cross checks"),
  list(id = "clang-avx2-order", what = "clang's AVX2 smoother update as (S + B) - P",
       file = "src/core/hat_simd.h",
       from = "vstore(B + j, (vload(S + j) - vload(P + j)) + vload(B + j));",
       to = paste("\n#if defined(__clang__) && VRELKO_VBYTES == 32",
                  "vstore(B + j, (vload(S + j) + vload(B + j)) - vload(P + j));\n#else",
                  "vstore(B + j, (vload(S + j) - vload(P + j)) + vload(B + j));\n#endif", sep = "\n"),
       must = "cross checks"),
  list(id = "minus-zero-start", what = "risk-set sums that start at -0.0 instead of +0.0",
       file = "src/core/cox_simd.h", from = "        acc[r] = vsplat(0.0);", to = "        acc[r] = vsplat(-0.0);",
       must = "C++ tests"),
  list(id = "no-avx2-dispatch", what = "the dispatcher never picks AVX2",
       file = "src/core/core.cpp",
       from = "if (__builtin_cpu_supports(\"avx2\")) return kAvx2;", to = "",
       must = "C++ tests")
)

root <- normalizePath(".")
out <- file.path(root, "build", "mutate")
unlink(out, recursive = TRUE)
dir.create(out, recursive = TRUE)
files <- system2("git", c("ls-files"), stdout = TRUE)
sh <- function(dir, cmd, log) system(sprintf("cd '%s' && (%s) >'%s' 2>&1", dir, cmd, log)) == 0

vg <- paste("valgrind --leak-check=full --show-leak-kinds=definite,indirect,possible",
            "--log-file=build/vg.%p.log")
asan <- paste0("LD_PRELOAD=$(gcc -print-file-name=libasan.so):$(gcc -print-file-name=libubsan.so) ",
               "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1 ",
               "R_LIBS=$PWD/build/asan-lib Rscript --vanilla")
suites <- list(
  "R tests" = "R_LIBS=$PWD/build/lib Rscript --vanilla tools/run-tests.R",
  "C++ tests" = paste("cmake -S tests/cpp -B build/cpp \"-DVRELKO_CORE_FLAGS=$(R CMD config CXX17FLAGS)\" >/dev/null &&",
                      "cmake --build build/cpp -j 2 >/dev/null && cd build/cpp && ctest --output-on-failure"),
  "gctorture" = "R_LIBS=$PWD/build/lib Rscript --vanilla tests/memory/gctorture.R",
  "sanitizers" = paste("mkdir -p build/asan-lib && R_MAKEVARS_USER=$PWD/tests/memory/sanitize.mk",
                       "R CMD INSTALL --no-multiarch --no-test-load --library=build/asan-lib . >/dev/null 2>&1 &&",
                       asan, "tools/run-tests.R &&", asan, "tests/memory/sizes.R"),
  "cross checks" = "bash tools/test-cross.sh",
  "valgrind" = paste("R_LIBS=$PWD/build/lib R -d \"", vg, "\" --vanilla --no-echo -f tests/memory/interrupt.R &&",
                     "Rscript --vanilla tests/memory/valgrind-report.R --min=1 build/vg.*.log"))

mutant <- function(f) {
  dir <- file.path(out, f$id)
  for (p in files) {
    dir.create(dirname(file.path(dir, p)), recursive = TRUE, showWarnings = FALSE)
    file.copy(file.path(root, p), file.path(dir, p))
  }
  for (i in seq_along(f$file)) {
    path <- file.path(dir, f$file[i])
    text <- paste(readLines(path), collapse = "\n")
    if (!grepl(f$from[i], text, fixed = TRUE)) return(c(f$id, "patch does not apply"))
    writeLines(gsub(f$from[i], f$to[i], text, fixed = TRUE), path)
  }
  dir.create(file.path(dir, "build", "lib"), recursive = TRUE)
  if (!sh(dir, "R CMD INSTALL --no-multiarch --library=build/lib .", file.path(dir, "build", "install.log")))
    return(c(f$id, "build failed"))
  run <- function(s) !sh(dir, suites[[s]], file.path(dir, "build", paste0(gsub("[^a-z+]", "", s), ".log")))
  caught <- character(0)
  for (s in names(suites)) if (run(s)) { caught <- s; break }
  for (s in setdiff(f$must, caught))
    caught <- c(caught, if (run(s)) s else paste("NOT", s))
  c(f$id, if (length(caught)) paste(caught, collapse = ", ") else "SURVIVED")
}

jobs <- lapply(faults, function(f) parallel::mcparallel(mutant(f)))
res <- parallel::mccollect(jobs)
caught_by <- vapply(res, `[`, "", 2)
cat(sprintf("%-20s %-62s %s\n", "fault", "what", "caught by"))
for (i in seq_along(faults))
  cat(sprintf("%-20s %-62s %s\n", faults[[i]]$id, faults[[i]]$what, caught_by[i]))
bad <- caught_by %in% c("SURVIVED", "patch does not apply", "build failed") | grepl("NOT ", caught_by)
cat(sprintf("mutate: %d faults, %d caught, %d not\n", length(faults), sum(!bad), sum(bad)))
quit(status = if (any(bad)) 1 else 0)

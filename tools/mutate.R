# Mutation check: each fault of the table is applied to a scratch copy of the
# repository by a small text patch, built, and run against the suites in turn
# (R tests, C++ tests, gctorture, the sanitizer build, valgrind over
# interrupted calls) until one fails.  A fault may also name suites that must
# catch it on their own (`must`), which shows that each check fires: those run
# too.  A fault in code that only an AVX-512 CPU runs (`needs = "avx512"`) is
# reported as not runnable on a CPU without it, not as caught; each has a
# twin on the AVX2 or portable path that runs here.  Prints which suites
# caught each fault and exits 1 if any survives, or if a named suite lets its
# fault through.  Run through `make mutate`.
# Patches of the same loop on one path only (VRELKO_VBYTES picks the path).
coef_halves <- function(bytes) list(
  from = "            for (int l = 0; l < K; ++l) {\n                if (reached[l] == 0.0) continue;",
  to = paste0("            for (int q = 0; q < K; ++q) {\n                const int l = (VRELKO_VBYTES == ", bytes,
              " && K >= 48) ? (q + K / 2) % K : q;\n                if (reached[l] == 0.0) continue;"))
risk_full <- function(bytes) list(
  from = "    for (int i = 0; i < nl; ++i) {\n        const vd tk = vsplat(list[2 * i]);",
  to = paste0("    for (int q = 0; q < nl; ++q) {\n        const int i = (VRELKO_VBYTES == ", bytes,
              " && nb == kRiskBlock) ? nl - 1 - q : q;\n        const vd tk = vsplat(list[2 * i]);"))
faults <- list(
  list(id = "portable-nan", what = "portable path turns NaN risk-set sums into 0",
       file = "src/core/cox_exact_kernels.h",
       from = "for (int w = 0; w < nb; ++w) sums[w] = lanes[w];",
       to = "for (int w = 0; w < nb; ++w) sums[w] = (VRELKO_VBYTES == 16 && lanes[w] != lanes[w]) ? 0.0 : lanes[w];",
       must = "C++ tests"),
  list(id = "tie-outside", what = "a tie treated as outside the risk set",
       file = c("src/core/simd.h", "src/core/cox_exact_kernels.h"),
       from = c("return (vm)(a > b);", "_CMP_NGT_UQ"), to = c("return (vm)(a >= b);", "_CMP_NGE_UQ")),
  list(id = "diagonal-form", what = "the diagonal term as v - v B_jj instead of (1 - B_jj) v",
       file = c("src/core/hat.cpp", "src/core/hat_kernels.h"),
       from = c("u[j] = ((1.0 - col[j]) * v[j]) + u[j];", "const vd on = ((1.0 - b) * vc) + acc;"),
       to = c("u[j] = (v[j] - col[j] * v[j]) + u[j];", "const vd on = (vc - b * vc) + acc;")),
  list(id = "sum-order", what = "grouped sums added from the last value to the first",
       file = "src/core/aggregate.cpp",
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
       file = "src/core/cox_exact.cpp",
       from = "for (int j = 0; j < n; ++j) out[j] = sums[c.cls[j]];",
       to = "for (int j = 0; j <= n; ++j) out[j] = sums[c.cls[j < n ? j : 0]];",
       must = "sanitizers"),
  list(id = "interrupt-leak", what = "an interrupted call keeps its scratch memory",
       file = "src/entry.cpp",
       from = "static void job_cleanup(void *data, Rboolean) {\n    JobState *s = (JobState *)data;\n    if (s->scratch && !s->job->given) R_Free(s->scratch);",
       to = "static void job_cleanup(void *data, Rboolean jump) {\n    JobState *s = (JobState *)data;\n    if (s->scratch && !s->job->given && !jump) R_Free(s->scratch);",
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
       file = "src/core/hat_kernels.h",
       from = "vstore(B + j, (vload(S + j) - vload(P + j)) + vload(B + j));",
       to = paste("\n#if defined(__clang__) && VRELKO_VBYTES == 32",
                  "vstore(B + j, (vload(S + j) + vload(B + j)) - vload(P + j));\n#else",
                  "vstore(B + j, (vload(S + j) - vload(P + j)) + vload(B + j));\n#endif", sep = "\n"),
       must = "cross checks"),
  list(id = "minus-zero-start", what = "risk-set sums that start at -0.0 instead of +0.0",
       file = "src/core/cox_exact_kernels.h", from = "        acc[r] = vsplat(0.0);", to = "        acc[r] = vsplat(-0.0);",
       must = "C++ tests"),
  list(id = "no-avx2-dispatch", what = "the dispatcher never picks AVX2",
       file = "src/core/base.cpp",
       from = "if (__builtin_cpu_supports(\"avx2\")) return kAvx2;", to = "",
       must = "C++ tests"),
  c(list(id = "coef-halves-512", what = "AVX-512 coefficient step sums in two halves from K = 48",
         file = "src/core/factored_kernels.h", must = "C++ tests", needs = "avx512"), coef_halves(64)),
  c(list(id = "coef-halves-avx2", what = "AVX2 coefficient step sums in two halves from K = 48",
         file = "src/core/factored_kernels.h", must = "C++ tests"), coef_halves(32)),
  c(list(id = "risk-full-512", what = "AVX-512 risk block reorders its terms when full",
         file = "src/core/cox_exact_kernels.h", must = "C++ tests", needs = "avx512"), risk_full(64)),
  c(list(id = "risk-full-avx2", what = "AVX2 risk block reorders its terms when full",
         file = "src/core/cox_exact_kernels.h", must = "C++ tests"), risk_full(32)),
  list(id = "dispatch-512-to-avx2", what = "the dispatch macro sends AVX-512 to the AVX2 kernels",
       file = "src/core/paths.h", from = "((isa) == kAvx512 ? avx512::call :",
       to = "((isa) == kAvx512 ? avx2::call :", must = "C++ tests", needs = "avx512"),
  list(id = "dispatch-avx2-to-port", what = "the dispatch macro sends AVX2 to the portable kernels",
       file = "src/core/paths.h", from = "(isa) == kAvx2 ? avx2::call :",
       to = "(isa) == kAvx2 ? portable::call :", must = "C++ tests"),
  list(id = "glue-cap-avx2", what = "the R glue caps the factored path at AVX2",
       file = "src/hat.cpp", from = "vrelko::factor_path(vrelko::best_isa(),",
       to = "vrelko::factor_path(vrelko::best_isa() > vrelko::kAvx2 ? vrelko::kAvx2 : vrelko::best_isa(),",
       must = "C++ tests", needs = "avx512"),
  list(id = "glue-cap-portable", what = "the R glue runs the factored path on the portable kernels",
       file = "src/hat.cpp", from = "vrelko::factor_path(vrelko::best_isa(),",
       to = "vrelko::factor_path(vrelko::kPortable,", must = "C++ tests"),
  list(id = "contract-clang-arm", what = "the contraction guard skipped for clang on aarch64",
       file = "src/core/fp_contract_off.h", from = "#if defined(__clang__)",
       to = "#if defined(__clang__) && !defined(__aarch64__)", must = "cross checks"),
  list(id = "na-windows", what = "risk-set sums turn NA into a plain NaN on Windows only",
       file = "src/core/cox_exact_kernels.h", from = "    for (int w = 0; w < nb; ++w) sums[w] = lanes[w];",
       to = paste("\n#if defined(_WIN32)",
                  "    for (int w = 0; w < nb; ++w) sums[w] = lanes[w] != lanes[w] ? __builtin_nan(\"\") : lanes[w];",
                  "#else\n    for (int w = 0; w < nb; ++w) sums[w] = lanes[w];\n#endif", sep = "\n"),
       must = "cross checks"),
  list(id = "columns-left-only", what = "R_hat_factored checks columns against left only",
       file = "src/hat.cpp", from = "check_columns(columns, p < rp ? p : rp);",
       to = "check_columns(columns, p);", must = "R tests"),
  list(id = "finite-last", what = "R_finite_columns names the last bad column",
       file = "src/hat.cpp", from = "i < XLENGTH(columns) && first == 0; ++i)",
       to = "i < XLENGTH(columns); ++i)", must = "R tests"),
  list(id = "callable-short", what = "the C-callable risk sums take a scratch one n short",
       file = "src/cox_exact.cpp",
       from = "vrelko::run_job({run_risk, &r, vrelko::risk_scratch_size(n), scratch});",
       to = "vrelko::run_job({run_risk, &r, vrelko::risk_scratch_size(n) - n, scratch});",
       must = "sanitizers"),
  list(id = "callable-no-poll", what = "the C-callable risk sums never poll for an interrupt",
       file = "src/cox_exact.cpp",
       from = "Risk r = {n, time, values, out};\n    vrelko::run_job({run_risk,",
       to = paste0("Risk r = {n, time, values, out};\n    vrelko::run_job({[](void *a, double *s, ",
                   "const vrelko::Interrupt *) { run_risk(a, s, nullptr); },"),
       must = "C++ tests"),
  list(id = "setnames-import", what = "setNames no longer imported",
       file = "NAMESPACE", from = "na.exclude, setNames, coef", to = "na.exclude, coef",
       must = "package check"),
  list(id = "cv-trains-on-all", what = "every fold trains on all rows, its held-out rows too",
       file = "R/cross_validate.R",
       from = "tasks <- lapply(tests, function(t) list(train = all_rows[-t], test = t))",
       to = "tasks <- lapply(tests, function(t) list(train = all_rows, test = t))", must = "R tests"),
  list(id = "cv-stale-results", what = "cross-validation keeps a cluster's answers to an earlier call",
       file = "R/tasks.R", from = "if (!identical(msg$tag, c(tag, i))) next",
       to = "if (FALSE) next", must = "R tests"),
  list(id = "chunk-offset-shift", what = "chunks' residuals left centred on their own means",
       file = "R/boost_chunks.R", from = "if (!estimate || (delta <- c$mean - off) == 0) return(c[c(\"G\", \"H\")])",
       to = "if (TRUE) return(c[c(\"G\", \"H\")])", must = "R tests"),
  list(id = "chunk-shapes", what = "a chunk with other columns than the first is added in",
       file = "R/boost_chunks.R", from = 'if (!is.null(why)) chunk_failed(i, "has other columns',
       to = 'if (FALSE) chunk_failed(i, "has other columns', must = "R tests"),
  list(id = "tasks-left-running", what = "a failure on a cluster returns while other tasks still run",
       file = "R/tasks.R", from = "if (!is.null(results[[i]]$error)) failed <- TRUE",
       to = "if (!is.null(results[[i]]$error)) return(results)", must = "R tests"),
  list(id = "cv-empty-folds", what = "folds without held-out rows fitted and averaged in",
       file = "R/cross_validate.R", from = "if (any(empty)) abort(", to = "if (FALSE) abort(",
       must = "R tests"),
  list(id = "cox-subnormal", what = "exact = FALSE keeps subnormal weights in the structure",
       file = "R/cox.R", from = " || subnormal_weights(weights)", to = "", must = "R tests"),
  list(id = "stratum-end-merged", what = "a stratum's last row joins the next stratum's first group",
       file = "src/core/risk_sets.cpp", from = "            sfirst[s++] = G;\n            first = true;",
       to = "            sfirst[s++] = G;", must = "R tests"),
  list(id = "loglik-unshifted", what = "the log likelihood's w eta without the stratum's shift",
       file = "src/core/risk_sets.cpp",
       from = "weight(rs, p) * (shift != 0.0 ? eta[p] - shift : eta[p]);", to = "weight(rs, p) * eta[p];",
       must = "R tests"),
  list(id = "l2-tie-later", what = "a tie of the L2 gain goes to the later column",
       file = "src/core/boost.cpp", from = "            if (gain[j] > top) {",
       to = "            if (gain[j] >= top) {", must = "R tests"),
  list(id = "cox-tie-later", what = "a tie of the Cox criterion goes to the later column",
       file = "src/core/risk_sets.cpp", from = "if (best < 0 || crit > top) {",
       to = "if (best < 0 || crit >= top) {", must = "R tests"),
  list(id = "fold-efron-breslow", what = "the held-out risk with Breslow's ties when the fit has Efron's",
       file = "R/risk_sets.R", from = "pick(strata, test), ties, TRUE)", to = "pick(strata, test), \"breslow\", TRUE)",
       must = "R tests"),
  list(id = "chunks-reversed", what = "the chunks' summaries added from the last chunk back",
       file = "R/boost_chunks.R", from = "for (c in s[-1L]) {", to = "for (c in rev(s[-1L])) {",
       must = "R tests"),
  list(id = "scaled-sums-off", what = "strata whose sums fail the checks keep the plain sums",
       file = "src/core/risk_sets.cpp", from = "if (!ok && all_finite(eta + p0, p1 - p0))",
       to = "if (false && all_finite(eta + p0, p1 - p0))", must = "R tests"),
  list(id = "cancel-check-off", what = "entry times' cancelling risk-set sums pass the check",
       file = "src/core/risk_sets.cpp", from = " || (B > 0.0 && !(S >= A * 0x1p-16))", to = "",
       must = "R tests"),
  list(id = "hazard-check-off", what = "entry times' cancelling hazards since an entry pass the check",
       file = "src/core/risk_sets.cpp",
       from = "if (e[p] != 0.0 && e[p] * Hb > 0x1p16 * std::fmax(1.0, e[p] * Hk)) ok = false;", to = "",
       must = "R tests"),
  list(id = "exp-na-payload-512", what = "the AVX-512 exponential returns the canonical NaN for NA",
       file = "src/core/risk_sets_kernels.h", from = "    return vselect(nan, x + x, res);",
       to = "    return vselect(nan, VRELKO_VBYTES == 64 ? vsplat(__builtin_nan(\"\")) : x + x, res);",
       needs = "avx512", must = "C++ tests"),
  list(id = "status-unprotected", what = "the risk sets' converted status left unprotected",
       file = "src/risk_sets.cpp",
       from = "        SET_VECTOR_ELT(keep, 5, Rf_allocVector(INTSXP, n));\n        st = INTEGER(VECTOR_ELT(keep, 5));",
       to = "        st = INTEGER(Rf_allocVector(INTSXP, n));", must = c("R tests", "gctorture")),
  list(id = "ccallable-no-poll", what = "the C interface's Cox gradient without its interrupt poll",
       file = "src/cox_exact.cpp", from = "                         scratch + a->n, a->out, irq);",
       to = "                         scratch + a->n, a->out, nullptr);", must = "downstream"),
  list(id = "fma-call", what = "the diagonal sum through std::fma, a call of the C library",
       file = "src/core/aggregate.cpp", from = "for (int i = 0; i < n; ++i) sum = sum + x[i * stride];",
       to = "for (int i = 0; i < n; ++i) sum = __builtin_fma(1.0, x[i * stride], sum);",
       must = "compilers"),
  list(id = "cross-from-64-512", what = "AVX-512 cross products drop a row in column blocks from 64 on",
       file = "src/core/cross_kernels.h", from = "for (int r = 0; r < rows; ++r, p += Kp) {",
       to = "for (int r = 0; r < rows - (VRELKO_VBYTES == 64 && j0 >= 64 && rows > 1); ++r, p += Kp) {",
       needs = "avx512", must = "C++ tests"),
  list(id = "exp-tail-2048-512", what = "the AVX-512 exponential's tail rounds differently past 2048 values",
       file = "src/core/risk_sets_kernels.h",
       from = "for (int j = 0; j < kLanes; ++j) lane[j] = i + j < count ? x[i + j] : 0.0;",
       to = "for (int j = 0; j < kLanes; ++j) lane[j] = i + j < count ? x[i + j] * (VRELKO_VBYTES == 64 && count > 2048 ? 1.0000000000000002 : 1.0) : 0.0;",
       needs = "avx512", must = "C++ tests"),
  list(id = "hazard-3000-512", what = "the AVX-512 risk-set hazard off by an ulp in strata of more than 3000 rows",
       file = "src/core/risk_sets.cpp",
       from = "        VRELKO_DISPATCH(isa, exp_block(eta + p0, e + p0, p1 - p0));\n",
       to = paste0("        VRELKO_DISPATCH(isa, exp_block(eta + p0, e + p0, p1 - p0));\n",
                   "        if (isa == kAvx512 && p1 - p0 > 3000) e[p1 - 1] = e[p1 - 1] * 1.0000000000000002;\n"),
       needs = "avx512", must = "C++ tests"),
  list(id = "rss-64-touched-512", what = "the RSS on AVX-512 off by an ulp once more than 64 columns are touched",
       file = "src/core/boost.cpp", from = "        risk[m + 1] = l2_risk(st, rss0, c0);",
       to = "        risk[m + 1] = l2_risk(st, rss0, c0) * (isa == kAvx512 && st.ntouched > 64 ? 1.0000000000000002 : 1.0);",
       needs = "avx512", must = "C++ tests"),
  list(id = "coef-136-512", what = "the AVX-512 coefficient product off by an ulp from K = 136",
       file = "src/core/factored_kernels.h", from = "                    s[h][0] = s[h][0] + a0 * gl;",
       to = "                    s[h][0] = s[h][0] + a0 * (VRELKO_VBYTES == 64 && K >= 136 && l == K - 1 ? gl * 1.0000000000000002 : gl);",
       needs = "avx512", must = "C++ tests"),
  list(id = "shifted-exp-portable", what = "the shifted exponentials' second pass always on the portable path",
       file = "src/core/risk_sets.cpp", from = "            VRELKO_DISPATCH(isa, exp_block(shifted, shifted, p1 - p0));",
       to = "            portable::exp_block(shifted, shifted, p1 - p0);", must = "C++ tests"),
  list(id = "binomial-mean-512", what = "the AVX-512 binomial gradient rounds its mean as 1 times 1 / (1 + e)",
       file = "src/core/family_kernels.h",
       from = "    *u = y - vselect((vm)(f >= zero), one, e) / (one + e);",
       to = "    *u = VRELKO_VBYTES == 64 ? y - vselect((vm)(f >= zero), one, e) * (one / (one + e)) : y - vselect((vm)(f >= zero), one, e) / (one + e);",
       needs = "avx512", must = "C++ tests"),
  list(id = "huber-upper-median", what = "Huber's adaptive delta the upper median for an even count",
       file = "src/core/family.cpp", from = "    const int mid = (n - 1) / 2;", to = "    const int mid = n / 2;",
       must = "R tests"),
  list(id = "family-risk-unweighted", what = "the families' risk sums the loss without the weights",
       file = "src/core/family.cpp", from = "for (int i = 0; i < count; ++i) sum = sum + weight(w, i0 + i) * l[i];",
       to = "for (int i = 0; i < count; ++i) sum = sum + l[i];", must = "R tests"),
  list(id = "spline-right-end-open", what = "the spline basis leaves out the right end of its range",
       file = "src/core/spline.cpp", from = "        if (!(xi >= lo && xi <= hi)) {",
       to = "        if (!(xi >= lo && xi < hi)) {", must = "C++ tests"),
  list(id = "basis-cross-diagonal", what = "a basis's cross products with itself leave out their diagonal",
       file = "src/core/spline.cpp", from = "for (int q0 = 0; q0 <= q; ++q0)",
       to = "for (int q0 = 0; q0 < q; ++q0)", must = "R tests"),
  list(id = "tensor-runs-adjacent", what = "a tensor product's runs of values are taken as adjacent functions",
       file = "src/core/spline.h", from = "return (a / B.run) * B.stride + a % B.run;",
       to = "return a;", must = "C++ tests"),
  list(id = "basis-fit-skips-first", what = "a basis learner's fit in the families leaves out each row's first value",
       file = "src/core/spline.cpp", from = "for (int a = 0; a < B.width; ++a) s = s + vi[a] * ci[basis_column(B, a)];",
       to = "for (int a = 1; a < B.width; ++a) s = s + vi[a] * ci[basis_column(B, a)];", must = "R tests"),
  list(id = "lazy-batch-narrow", what = "the lazy mode forms the portable path's batch of columns on every path",
       file = "src/core/boost.cpp", from = "    const int batch = cross_block_cols(isa);",
       to = "    const int batch = cross_block_cols(kPortable);", must = "C++ tests"),
  list(id = "cvpl-plus-train", what = "the cross-validated partial likelihood adds the training rows' instead",
       file = "R/risk_sets.R", from = "-(.Call(.sets_loglik, full, eta) + fit$risk[m + 1L])",
       to = "-(.Call(.sets_loglik, full, eta) - fit$risk[m + 1L])", must = "R tests"),
  list(id = "concordance-censored-tie", what = "a row censored at a death's time left out of its comparisons",
       file = "src/core/risk_sets.cpp",
       from = c("                if (!rs.status[p]) {\n                    t.add(", "                if (rs.status[p]) {\n                    t.add("),
       to = c("                if (false) {\n                    t.add(", "                {\n                    t.add("),
       must = "R tests"),
  list(id = "hazard-efron-as-breslow", what = "the baseline hazard of an Efron fit by Breslow's estimator",
       file = "R/cox_predict.R", from = "  if (!sets$efron) {", to = "  if (TRUE) {", must = "R tests")
)

# VRELKO_MUTATE_ONLY: a comma-separated list of fault ids to run alone.
only <- strsplit(Sys.getenv("VRELKO_MUTATE_ONLY"), ",")[[1]]
if (length(only)) faults <- Filter(function(f) f$id %in% only, faults)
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
                       asan, "tools/run-tests.R &&", asan, "tests/memory/sizes.R &&",
                       "san='-fsanitize=address,undefined -fno-sanitize-recover=undefined' &&",
                       "cmake -S tests/cpp -B build/cpp-asan \"-DVRELKO_CORE_FLAGS=$(R CMD config CXX17FLAGS) $san\"",
                       "\"-DCMAKE_CXX_FLAGS=$san\" \"-DCMAKE_EXE_LINKER_FLAGS=$san\" >/dev/null &&",
                       "cmake --build build/cpp-asan -j 2 >/dev/null && cd build/cpp-asan &&",
                       "ASAN_OPTIONS=detect_leaks=0 R_HOME=$(R RHOME) ctest --output-on-failure"),
  "compilers" = "bash tools/check-compilers.sh",
  "package check" = paste("mkdir -p build/pkgcheck && cd build/pkgcheck && R CMD build --no-build-vignettes ../.. &&",
                          "_R_CHECK_FORCE_SUGGESTS_=false R_LIBS=../lib R CMD check --no-manual vrelkoDevel_*.tar.gz;",
                          "cd ../.. && bash tools/check-log.sh build/pkgcheck/vrelkoDevel.Rcheck/00check.log"),
  "valgrind" = paste("R_LIBS=$PWD/build/lib R -d \"", vg, "\" --vanilla --no-echo -f tests/memory/interrupt.R &&",
                     "Rscript --vanilla tests/memory/valgrind-report.R --min=1 build/vg.*.log"),
  "cross checks" = "bash tools/test-cross.sh",
  "downstream" = "bash tools/check-downstream.sh")
has_avx512 <- any(grepl("\\bavx512f\\b", tryCatch(readLines("/proc/cpuinfo"), error = function(e) "")))

mutant <- function(f) {
  if (identical(f$needs, "avx512") && !has_avx512) return(c(f$id, "not runnable here (needs AVX-512)"))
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
skipped <- grepl("^not runnable", caught_by)
bad <- caught_by %in% c("SURVIVED", "patch does not apply", "build failed") | grepl("NOT ", caught_by)
cat(sprintf("mutate: %d faults, %d caught, %d not, %d not runnable on this CPU\n", length(faults),
            sum(!bad & !skipped), sum(bad), sum(skipped)))
quit(status = if (any(bad)) 1 else 0)

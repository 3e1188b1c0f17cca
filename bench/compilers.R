# The core's kernels (bench/kernels.cpp) built by GCC and by clang with the
# same flags and run alternately: the Compilers section of bench/results.md
# (bench/run.R).  Medians over the runs; NULL where either compiler is
# missing.
source("bench/harness.R")

compiler_kernel_times <- function() {
  compilers <- c(gcc = "g++", clang = "clang++")
  kernel_times <- NULL
  if (all(nzchar(Sys.which(compilers)))) {
    dir.create("build", showWarnings = FALSE)
    for (cc in names(compilers)) {
      status <- system2(compilers[[cc]], c("-std=gnu++17", "-O2", "-Isrc/core", "bench/kernels.cpp",
                                            Sys.glob("src/core/*.cpp"),
                                            "-o", file.path("build", paste0("bench-kernels-", cc))))
      if (status != 0) stop("building bench/kernels.cpp with ", cc, " failed")
    }
    runs <- lapply(seq_len(9), function(i) lapply(names(compilers), function(cc) {
      out <- system2(file.path("build", paste0("bench-kernels-", cc)), stdout = TRUE)
      setNames(as.numeric(sub(".* ", "", out)), sub(" [^ ]*$", "", out))
    }))
    med <- function(k) apply(sapply(runs, `[[`, k), 1, median)
    kernel_times <- data.frame(kernel = names(med(1)), gcc_ms = med(1), clang_ms = med(2),
                               row.names = NULL)
    kernel_times$ratio <- kernel_times$clang_ms / kernel_times$gcc_ms
    cat("\nCore kernels, clang build against GCC build (within 15% is the target)\n")
    print(kernel_times, row.names = FALSE, digits = 4)
  }
  kernel_times
}

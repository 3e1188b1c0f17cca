# The benchmarks' shared harness: timers, peak memory, the machine's
# description, the per-BLAS launcher, and number formats.  Every bench/*.R
# file sources it; `make bench` runs them (bench/run.R writes the entry
# points' table from the subsystem files' rows).

suppressMessages(library(vrelkoDevel))

## Timers ---------------------------------------------------------------------
# Seconds of one evaluation of expr, after a garbage collection.
elapsed <- function(expr) system.time(expr, gcFirst = TRUE)[["elapsed"]]
# The least of reps calls of f(), in seconds.
best <- function(f, reps = 3) min(vapply(seq_len(reps), function(i) elapsed(f()), 0))
now <- function() as.numeric(Sys.time())  # microsecond resolution

# Median seconds per call.  A call shorter than 20 ms is timed in batches
# that take about 20 ms each; batches repeat until about half a second has
# passed (at least 3, at most max_reps).
timeit <- function(f, min_reps = 3, max_reps = 25, budget = 0.5) {
  batch <- 1
  repeat {
    t0 <- now()
    for (i in seq_len(batch)) f()
    dt <- now() - t0
    if (dt >= 0.02 || batch >= 2^16) break
    batch <- batch * 4
  }
  times <- dt / batch
  start <- now()
  while (length(times) < max_reps &&
         (length(times) < min_reps || now() - start < budget)) {
    gc(FALSE)
    t0 <- now()
    for (i in seq_len(batch)) f()
    times <- c(times, (now() - t0) / batch)
  }
  median(times)
}

# Medians of f's and g's seconds per call, timed alternately (a batch of f,
# then a batch of g, reps times) so that drift in the machine's speed hits
# both alike; each batch takes about 20 ms or one call.
paired <- function(f, g, reps = 9) {
  calibrate <- function(h) {
    batch <- 1
    repeat {
      t0 <- now()
      for (i in seq_len(batch)) h()
      if (now() - t0 >= 0.02 || batch >= 2^16) return(batch)
      batch <- batch * 4
    }
  }
  bf <- calibrate(f)
  bg <- calibrate(g)
  tf <- tg <- numeric(reps)
  for (r in seq_len(reps)) {
    gc(FALSE)
    t0 <- now(); for (i in seq_len(bf)) f(); tf[r] <- (now() - t0) / bf
    gc(FALSE)
    t0 <- now(); for (i in seq_len(bg)) g(); tg[r] <- (now() - t0) / bg
  }
  c(median(tf), median(tg))
}

# Medians of each function's seconds per call, the functions timed in turn.
timed <- function(fs, reps = 9) {
  t <- replicate(reps, vapply(fs, function(f) { gc(FALSE); t0 <- now(); f(); now() - t0 }, 0))
  apply(t, 1, median)
}

## Memory ---------------------------------------------------------------------
# Peak resident memory (MiB) of this process since the last reset.
hwm <- function() as.numeric(sub("[^0-9]*([0-9]+).*", "\\1",
                                 grep("VmHWM", readLines("/proc/self/status"), value = TRUE))) / 1024
reset_hwm <- function() cat("5", file = "/proc/self/clear_refs")

# Runs code (lines of R) in a fresh R process with the package and hwm()
# loaded; returns the numbers of its last line of output.
peak_run <- function(code) {
  script <- tempfile(fileext = ".R")
  writeLines(c("suppressMessages(library(vrelkoDevel))",
               "hwm <- function() as.numeric(sub('[^0-9]*([0-9]+).*', '\\\\1',",
               "  grep('VmHWM', readLines('/proc/self/status'), value = TRUE))) / 1024",
               code), script)
  out <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", script), stdout = TRUE)
  unlink(script)
  as.numeric(strsplit(out[length(out)], " ")[[1]])
}

## The machine ----------------------------------------------------------------
cpu_model <- function() sub(".*: ", "", grep("model name", readLines("/proc/cpuinfo"), value = TRUE)[1])
# The widest kernel path this CPU runs.
cpu_path <- function() {
  flags <- strsplit(sub(".*: ", "", grep("^flags", readLines("/proc/cpuinfo"), value = TRUE)[1]), " ")[[1]]
  if ("avx512f" %in% flags) "AVX-512" else if ("avx2" %in% flags) "AVX2" else "portable"
}
run_date <- function() format(Sys.time(), "%Y-%m-%d %H:%M UTC", tz = "UTC")
# "Run on DATE with `make bench` (SCRIPT): CPU, N cores, R VERSION." and
# then what.
run_line <- function(script, what)
  sprintf("Run on %s with `make bench` (%s): %s, %d cores, %s. %s", run_date(), script, cpu_model(),
          parallel::detectCores(), R.version.string, what)
# Each BLAS the per-BLAS runs loaded, as a list.
blas_lines <- function(runs) sprintf("- %s BLAS: `%s`", names(runs), vapply(runs, `[[`, "", "blas"))

## Formats --------------------------------------------------------------------
# A number for a results table: 3 significant digits, "-" when missing.
fmt <- function(x, d = 3) if (is.null(x) || length(x) == 0L || is.na(x)) "-" else formatC(x, format = "fg", digits = d)
# d digits after the point.
fmt_fixed <- function(x, d = 2) formatC(x, format = "f", digits = d)

## One process per BLAS -------------------------------------------------------
# Runs a benchmark script once per BLAS (the reference BLAS and OpenBLAS,
# where installed), each in its own R process pinned to that BLAS by
# R_LD_LIBRARY_PATH (R puts it first on the library path; LD_LIBRARY_PATH
# alone does not pin), with a single-threaded OpenBLAS.  The child runs
# `Rscript --vanilla script --child FILE ARGS` and saves its results to FILE
# with saveRDS(); extra(b) gives the ARGS for BLAS b.  Returns the children's
# results, named by BLAS.
run_per_blas <- function(script, extra = function(b) character(0)) {
  libdir <- "/usr/lib/x86_64-linux-gnu"
  blases <- list(reference = file.path(libdir, c("blas", "lapack")),
                 OpenBLAS = file.path(libdir, "openblas-pthread"))
  blases <- blases[vapply(blases, function(d) all(dir.exists(d)), NA)]
  if (!"OpenBLAS" %in% names(blases))
    message("OpenBLAS is not installed (Debian's libopenblas0-pthread): its column is left out")
  runs <- lapply(names(blases), function(b) {
    out <- tempfile(fileext = ".rds")
    env <- c(sprintf("R_LD_LIBRARY_PATH=%s", paste(c(blases[[b]], file.path(R.home(), "lib")), collapse = ":")),
             "OPENBLAS_NUM_THREADS=1")
    status <- system2(file.path(R.home("bin"), "Rscript"),
                      c("--vanilla", script, "--child", out, extra(b)), env = env)
    if (status != 0) stop("the benchmark child for ", b, " failed")
    readRDS(out)
  })
  names(runs) <- names(blases)
  runs
}

# The machine's limits on one core (bench/limits.cpp, built with the core at
# -O2): the mul+add peak of every path the CPU has (GFLOPS), one stream's read
# bandwidth (GB/s) and a random gather (ns per access).  Measured once per
# process, next to the rows that are measured against them.
machine_limits <- local({
  got <- NULL
  function() {
    if (!is.null(got)) return(got)
    dir.create("build", showWarnings = FALSE)
    status <- system2("g++", c("-std=gnu++17", "-O2", "-Isrc/core", "bench/limits.cpp",
                               Sys.glob("src/core/*.cpp"), "-o", "build/bench-limits"))
    if (status != 0) stop("building bench/limits.cpp failed")
    out <- read.table(text = system2("build/bench-limits", stdout = TRUE), col.names = c("name", "value"))
    got <<- setNames(out$value, out$name)
    got
  }
})

# One line that names the limits measured in this process.
limits_line <- function(l = machine_limits()) {
  peaks <- l[grepl("^peak_", names(l))]
  sprintf("Machine limits in this run (bench/limits.cpp, one core): mul+add peak %s GFLOPS; one stream's read bandwidth %s GB/s; a random gather %s ns per access.",
          paste(sprintf("%s %s", sub("^peak_", "", names(peaks)), vapply(peaks, fmt, "")), collapse = ", "),
          fmt(l[["read"]]), fmt(l[["gather"]]))
}

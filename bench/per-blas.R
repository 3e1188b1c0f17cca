# The harness of the benchmarks that run once per BLAS (bench/hat.R,
# bench/boost.R): the child's timer, the parent's launcher and its number
# format.

# Seconds of one evaluation of expr, after a garbage collection.
elapsed <- function(expr) system.time(expr, gcFirst = TRUE)[["elapsed"]]

# A number for a results table: 3 significant digits, "-" when missing.
fmt <- function(x, d = 3) if (is.null(x) || length(x) == 0L || is.na(x)) "-" else formatC(x, format = "fg", digits = d)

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

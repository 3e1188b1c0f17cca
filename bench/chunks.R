# boost_l2() on row chunks: 10^7 rows and 50 columns as 20 .rds chunks in
# tempdir(), fitted (mstop = 10^4) on 4 PSOCK workers and serially in one
# run, with the main process's R memory during the cluster fit; then 10^8
# rows as 100 chunks generated on 8 workers by the chunks' own functions.
# Writes bench/chunks-results.md.  Run through `make bench`; --quick runs
# smaller sizes and writes nothing.
source("bench/harness.R")

# Boosting from row chunks on PSOCK workers and serially.
chunks_main <- function() {
  source(system.file("cv-boosting.R", package = "vrelkoDevel"))
  quick <- "--quick" %in% commandArgs(trailingOnly = TRUE)
  p <- 50L
  rows <- if (quick) 5e4L else 5e5L
  n_chunks <- 20L
  big_chunks <- if (quick) 16L else 100L
  big_rows <- if (quick) 1e5L else 1e6L

  # One chunk of the benchmark design: standard normal columns, y from the
  # first ten and unit noise, from the chunk's own seed.
  make_chunk <- function(i, rows, p) {
    set.seed(i)
    x <- matrix(rnorm(rows * p), rows, dimnames = list(NULL, sprintf("x%02d", seq_len(p))))
    list(y = drop(x[, 1:10] %*% seq(1, 0.1, by = -0.1)) + rnorm(rows), x = x)
  }

  # The elapsed seconds of f() and R's peak memory in this process above the
  # level before it (MB).
  measure <- function(f) {
    before <- sum(gc(reset = TRUE)[, 2L])
    t <- system.time(value <- f())[["elapsed"]]
    list(value = value, seconds = t, mb = sum(gc()[, 6L]) - before)
  }
  same <- function(a, b) identical(a[names(a) != "call"], b[names(b) != "call"])

  dir <- file.path(tempdir(), "vrelko-bench-chunks")
  dir.create(dir, showWarnings = FALSE)
  files <- file.path(dir, sprintf("chunk%02d.rds", seq_len(n_chunks)))
  cl <- start_cluster(4L)
  invisible(parallel::clusterApply(cl, seq_len(n_chunks), function(i, files, rows, p, make_chunk) {
    saveRDS(make_chunk(i, rows, p), files[i], compress = FALSE)
    NULL
  }, files, rows, p, make_chunk))
  chunk_mb <- file.size(files[1]) / 2^20
  loaders <- lapply(files, function(f) function() readRDS(f))
  invisible(parallel::clusterCall(cl, function() loadNamespace("vrelkoDevel")))
  on_cluster <- measure(function() boost_l2(chunks = loaders, mstop = 1e4, cluster = cl))
  parallel::stopCluster(cl)
  serial <- measure(function() boost_l2(chunks = loaders, mstop = 1e4))
  unlink(dir, recursive = TRUE)

  # 10^8 rows: each chunk a function that generates its rows on the worker.
  # Each function carries what it needs in its own environment (a worker has
  # none of this session's objects).
  gen <- lapply(seq_len(big_chunks), function(i) {
    f <- function() make_chunk(seed, rows, p)
    environment(f) <- list2env(list(seed = 1000L + i, rows = big_rows, p = p, make_chunk = make_chunk),
                               parent = baseenv())
    f
  })
  cl <- start_cluster(8L)
  invisible(parallel::clusterCall(cl, function() loadNamespace("vrelkoDevel")))
  big <- measure(function() boost_l2(chunks = gen, mstop = 1e4, cluster = cl))
  parallel::stopCluster(cl)

  speedup <- serial$seconds / on_cluster$seconds
  cat(sprintf("%d x %d rows: 4 workers %.2f s, serial %.2f s, %.2fx, identical %s; main process %.1f MB (chunk %.0f MB)\n",
              n_chunks, rows, on_cluster$seconds, serial$seconds, speedup, same(on_cluster$value, serial$value),
              on_cluster$mb, chunk_mb))
  cat(sprintf("%d x %d rows generated on 8 workers: %.1f s, main process %.1f MB\n", big_chunks, big_rows,
              big$seconds, big$mb))
  md <- c("# L2 boosting from row chunks", "",
          sprintf("Run on %s with `make bench` (bench/chunks.R): %s, %d cores, R %s. Columns: 50 standard normal, y from the first ten plus unit noise; mstop = 10^4. Chunks of %d rows written uncompressed to `tempdir()` as .rds files (%.0f MB each) and read by a loader function where they are summarised; PSOCK workers on this machine, started before the timing. The ratio divides two times of the same run. Memory: R's peak (`gc()` max used) in the main process above its level before the fit.",
                  format(Sys.time(), "%Y-%m-%d %H:%M UTC", tz = "UTC"),
                  cpu_model(),
                  parallel::detectCores(), getRversion(), rows, chunk_mb), "",
          "| row | measured | target |", "|---|---:|---|",
          sprintf("| 10^7 rows, 50 columns, 20 chunks, mstop = 10^4: 4 PSOCK workers, s | %.2f | |", on_cluster$seconds),
          sprintf("| same, serially in the main process, s | %.2f | |", serial$seconds),
          sprintf("| 4 PSOCK workers / serial (fits identical: %s) | %.2fx | >= 3x |",
                  if (same(on_cluster$value, serial$value)) "yes" else "**no**", speedup),
          sprintf("| peak memory of the main process for the cluster fit, MB (one chunk: %.0f MB) | %.1f | <= 1 chunk + 10 MB |",
                  chunk_mb, on_cluster$mb),
          sprintf("| same, serial fit, MB | %.0f | |", serial$mb),
          sprintf("| 10^8 rows as 100 chunks generated on the workers (functions), 8 workers, s | %.1f | time printed, finishes |",
                  big$seconds),
          sprintf("| same, peak memory of the main process, MB | %.1f | |", big$mb), "",
          "Not measured here: a cluster of several machines (every worker here is on this machine, so the",
          "chunks are read from one disk and its page cache).")
  if (!quick) writeLines(md, "bench/chunks-results.md")
  if (!same(on_cluster$value, serial$value)) quit(status = 1)
}

if (sys.nframe() == 0L) chunks_main()

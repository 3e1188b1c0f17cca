## L2 boosting of data held as row chunks on disk: 10^7 rows and 50 columns
## written as 20 .rds files (4 GB) to tempdir(), each loaded where it is
## summarised.  Fitted on a PSOCK cluster of 4 workers of
## parallel::makeCluster() and then serially; the two fits are identical bit
## for bit, and the main process never holds a chunk.  For many machines,
##   options(vrelkoDevel.chunk.hosts = c("node1", "node1", "node2", "node2"))
## (ssh to each, R and vrelkoDevel installed there, and each chunk's path
## readable where it is loaded: a shared file system, or loaders that fetch
## their own rows).
## vrelkoDevel from the library demo() found this demo in (its lib.loc).
library(vrelkoDevel, lib.loc = local({
  at <- Filter(function(e) exists("pkgpath", e, inherits = FALSE), sys.frames())
  if (length(at)) dirname(get("pkgpath", at[[1L]]))
}))
source(system.file("cv-boosting.R", package = "vrelkoDevel"))
n_chunks <- 20L
rows <- 5e5L
p <- 50L
dir <- file.path(tempdir(), "vrelko-chunks")
dir.create(dir, showWarnings = FALSE)
files <- file.path(dir, sprintf("chunk%02d.rds", seq_len(n_chunks)))

hosts <- getOption("vrelkoDevel.chunk.hosts", 4L)
cl <- start_cluster(hosts)
# Each worker writes its own chunks: standard normal columns, y from the
# first ten and unit noise, a seed per chunk.
t_write <- system.time(parallel::clusterApply(cl, seq_len(n_chunks), function(i, files, rows, p) {
  set.seed(i)
  x <- matrix(rnorm(rows * p), rows, dimnames = list(NULL, sprintf("x%02d", seq_len(p))))
  y <- drop(x[, 1:10] %*% seq(1, 0.1, by = -0.1)) + rnorm(rows)
  saveRDS(list(y = y, x = x), files[i], compress = FALSE)
  NULL
}, files, rows, p))[["elapsed"]]
chunk_mb <- file.size(files[1]) / 2^20

# A loader per chunk: a function of no arguments that reads its file.
chunks <- lapply(files, function(f) function() readRDS(f))

# R's memory in this process (MB): the peak since gc(reset = TRUE), above the
# level before the fit.
peak_mb <- function(fit) {
  before <- sum(gc(reset = TRUE)[, 2L])
  t <- system.time(value <- fit())[["elapsed"]]
  list(value = value, seconds = t, mb = sum(gc()[, 6L]) - before)
}
on_cluster <- peak_mb(function() boost_l2(chunks = chunks, mstop = 1e4, cluster = cl))
workers <- unlist(parallel::clusterCall(cl, function() Sys.info()[["nodename"]]))
parallel::stopCluster(cl)
serial <- peak_mb(function() boost_l2(chunks = chunks, mstop = 1e4))
fit <- on_cluster$value

cat(sprintf("%d rows, %d columns, as %d chunks of %.0f MB in %s (written by the workers in %.1f s)\n",
            fit$n, p, n_chunks, chunk_mb, dir, t_write))
cat(sprintf("fit of 10^4 steps on %d PSOCK workers (%s): %.1f s; serially in this process: %.1f s (%.1fx)\n",
            length(workers), paste(unique(workers), collapse = ", "), on_cluster$seconds,
            serial$seconds, serial$seconds / on_cluster$seconds))
cat(sprintf("identical to the serial fit, bit for bit: %s\n",
            identical(fit[names(fit) != "call"], serial$value[names(serial$value) != "call"])))
cat(sprintf("R memory of the main process during the fit, above its start: %.1f MB on the cluster, %.0f MB serially (one chunk: %.0f MB)\n",
            on_cluster$mb, serial$mb, chunk_mb))
print(fit)
cat(sprintf("coefficients of x01 .. x12 at the AIC's stop (step %d; y was made from x01 .. x10 with 1, 0.9, .., 0.1):\n",
            fit$stop))
print(round(coef(fit, mstop = fit$stop)[1:12], 3))
# The risk over the first steps, and the corrected AIC around its minimum
# (over all 10^4 steps both curves are flat after a few hundred).
op <- par(mfrow = c(1, 2))
first <- seq_len(min(fit$mstop, 3L * fit$stop))
plot(first, fit$risk[first + 1L] / fit$n, type = "l", log = "y", xlab = "boosting step",
     ylab = "mean squared residual", main = sprintf("risk, first %d steps", length(first)))
abline(v = fit$stop, lty = 2, col = "red")
near <- max(1L, fit$stop - 600L):min(fit$mstop, fit$stop + 600L)
above <- fit$aic[near] - fit$aic[fit$stop]
plot(near, above, type = "l", ylim = c(0, 3 * max(above[near >= fit$stop])), xlab = "boosting step",
     ylab = "corrected AIC above its minimum",
     main = sprintf("corrected AIC near its minimum: stop at %d", fit$stop))
abline(v = fit$stop, lty = 2, col = "red")
par(op)
unlink(dir, recursive = TRUE)

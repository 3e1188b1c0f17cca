# The C interface stops at an interrupt as the R functions do: a forked child
# signals itself during long calls of each form (allocating, and on the
# caller's scratch) and must see R's interrupt condition, well before the
# calls would finish, and a right answer after.
library(vrelkoUser)
if (.Platform$OS.type == "unix" && capabilities("fifo")) {
  n <- 2e6
  tm <- as.double(seq_len(n))
  calls <- list(risk = function() risk_sums_compiled(tm, tm),
                risk_with = function() risk_sums_compiled(tm, tm, reps = 1L),
                gradient = function() cox_gradient_compiled(tm, rep(1L, n), numeric(n)),
                gradient_with = function() cox_gradient_compiled(tm, rep(1L, n), numeric(n), reps = 1L))
  for (name in names(calls)) {
    job <- parallel::mcparallel({
      system(sprintf("(sleep 0.3; kill -INT %d) &", Sys.getpid()), wait = TRUE)
      t0 <- proc.time()[["elapsed"]]
      outcome <- tryCatch({ calls[[name]](); "finished" }, interrupt = function(e) "interrupted")
      list(outcome = outcome, seconds = proc.time()[["elapsed"]] - t0,
           after = risk_sums_compiled(c(2, 3, 1, 2), c(2, 0.5, 1, 2)))
    }, silent = TRUE)
    # A call that never polls would run for hours: 60 s is its limit.
    got <- parallel::mccollect(job, wait = FALSE, timeout = 60)
    if (is.null(got)) {
      tools::pskill(job$pid, tools::SIGKILL)
      parallel::mccollect(job, wait = TRUE)
      stop(sprintf("%s: not interrupted within 60 s", name))
    }
    got <- got[[1L]]
    if (!identical(got$outcome, "interrupted") || !(got$seconds < 20) ||
        !identical(got$after, c(4.5, 0.5, 5.5, 4.5)))
      stop(sprintf("%s: %s", name, paste(format(got), collapse = " ")))
  }
}

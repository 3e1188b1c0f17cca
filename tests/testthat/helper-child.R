# Runs f() in a forked child R process and returns what happened there:
# list(value = ...) or list(error = message), or list(crash = TRUE) when the
# child died, so that a crash fails one case instead of the whole run.
# A child may still be exiting after it has sent its result (under valgrind
# its leak check takes seconds), so a new child waits while as many earlier
# ones as there are CPUs are still running.
in_child <- function(f) {
  wait_for_children()
  job <- parallel::mcparallel(imbalance_checked(
    tryCatch(list(value = f()), error = function(e) list(error = conditionMessage(e)))),
    silent = TRUE)
  children$pids <- c(children$pids, job$pid)
  res <- suppressWarnings(parallel::mccollect(job, wait = TRUE))[[1]]
  if (!is.list(res) || inherits(res, "try-error")) list(crash = TRUE) else res
}

# The value of expr, or list(error = ...) where R reported a protection
# stack imbalance while it ran (R prints it to the message stream, so it is
# not a condition).
imbalance_checked <- function(expr) {
  said <- character(0)
  con <- textConnection("said", "w", local = TRUE)
  sink(con, type = "message")
  res <- tryCatch(expr, finally = {
    sink(type = "message")
    close(con)
  })
  bad <- grep("stack imbalance", said, value = TRUE)
  if (length(bad)) list(error = paste("protection stack imbalance:", bad[1])) else res
}

children <- new.env()
children$pids <- integer(0)

# TRUE while the process runs (exited and zombie processes are not running);
# FALSE where there is no /proc to ask.
process_running <- function(pid) {
  stat <- suppressWarnings(tryCatch(readLines(sprintf("/proc/%d/stat", pid), warn = FALSE),
                                    error = function(e) character(0)))
  length(stat) > 0L && !grepl("^[0-9]+ \\(.*\\) [ZX]", stat[1L])
}

wait_for_children <- function() {
  limit <- max(1L, parallel::detectCores(), na.rm = TRUE)
  repeat {
    children$pids <- children$pids[vapply(children$pids, process_running, NA)]
    if (length(children$pids) < limit) return(invisible())
    Sys.sleep(0.02)
  }
}

skip_if_no_fork <- function() {
  skip_on_os("windows")
  skip_if_not(capabilities("fifo"), "no forking here")
}

# Runs f() in a forked child R process and returns what happened there:
# list(value = ...) or list(error = message), or list(crash = TRUE) when the
# child died, so that a crash fails one case instead of the whole run.
in_child <- function(f) {
  job <- parallel::mcparallel(
    tryCatch(list(value = f()), error = function(e) list(error = conditionMessage(e))),
    silent = TRUE)
  res <- suppressWarnings(parallel::mccollect(job, wait = TRUE))[[1]]
  if (!is.list(res) || inherits(res, "try-error")) list(crash = TRUE) else res
}

skip_if_no_fork <- function() {
  skip_on_os("windows")
  skip_if_not(capabilities("fifo"), "no forking here")
}

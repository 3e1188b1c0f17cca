# A SIGINT during a long call ends it with R's interrupt condition; the
# session goes on and the next call is right.  Runs in a child process that
# signals itself.
interrupt_during <- function(call) {
  in_child(function() {
    system(sprintf("(sleep 0.3; kill -INT %d) &", Sys.getpid()), wait = TRUE)
    t0 <- proc.time()[["elapsed"]]
    outcome <- tryCatch({ call(); "finished" }, interrupt = function(e) "interrupted")
    list(outcome = outcome, seconds = proc.time()[["elapsed"]] - t0,
         after = vc("R_risk", c(2, 3, 1, 2), c(2, 0.5, 1, 2)))
  })
}

test_that("long calls stop at an interrupt and the session goes on", {
  skip_if_no_fork()
  # Each call would take a minute or more to finish.
  n <- 2e6
  tm <- as.double(seq_len(n))
  X <- matrix(rnorm(5000 * 5), 5000)
  S <- matrix(0.001, 200, 200)
  calls <- list(
    risk = function() vc("R_risk", tm, tm),
    cox = function() vc("ngradientCoxPLik", tm, rep(1L, n), numeric(n), tm),
    linear_hat = function() vc("R_trace_glvrelko", X, X, rep(1:5, 20000)),
    smoother_hat = function() vc("R_trace_gavrelko", 200L, list(S), rep(1L, 100000))
  )
  for (name in names(calls)) {
    got <- interrupt_during(calls[[name]])
    expect_identical(got$value$outcome, "interrupted", label = name)
    expect_lt(got$value$seconds, 20)
    expect_identical(got$value$after, c(4.5, 0.5, 5.5, 4.5))
  }
})

test_that("an interrupted Cox call leaves every exponential in place", {
  skip_if_no_fork()
  got <- in_child(function() {
    n <- 150000
    lp <- rep(log(2), n)
    system(sprintf("(sleep 0.3; kill -INT %d) &", Sys.getpid()), wait = TRUE)
    outcome <- tryCatch({
      vc("ngradientCoxPLik", as.double(seq_len(n)), rep(1L, n), lp, rep(1, n)); "finished"
    }, interrupt = function(e) "interrupted")
    list(outcome, all(lp == 2))
  })
  expect_identical(got$value, list("interrupted", TRUE))
})

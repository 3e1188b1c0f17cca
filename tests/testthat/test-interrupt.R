# A SIGINT during a long call ends it with R's interrupt condition; the
# session goes on and the next call is right.  Runs in a child process that
# signals itself.
interrupt_during <- function(call) {
  in_child(function() {
    interrupt_after(0.3)
    t0 <- proc.time()[["elapsed"]]
    outcome <- tryCatch({ call(); "finished" }, interrupt = function(e) "interrupted")
    list(outcome = outcome, seconds = proc.time()[["elapsed"]] - t0,
         after = vc("R_risk", c(2, 3, 1, 2), c(2, 0.5, 1, 2)))
  })
}

test_that("long calls stop at an interrupt and the session goes on", {
  skip_if_no_fork()
  calls <- long_calls()
  # The bound tells a call that polls for interrupts from one that finishes
  # its work first; valgrind slows the time to the next poll many times over.
  bound <- if (nzchar(Sys.getenv("VRELKO_VALGRIND"))) 120 else 20
  for (name in names(calls)) {
    got <- interrupt_during(calls[[name]])
    expect_identical(got$value$outcome, "interrupted", label = name)
    expect_lt(got$value$seconds, bound, label = name)
    expect_identical(got$value$after, c(4.5, 0.5, 5.5, 4.5))
  }
})

test_that("an interrupted Cox call leaves every exponential in place", {
  skip_if_no_fork()
  got <- in_child(function() {
    n <- 150000
    lp <- rep(log(2), n)
    interrupt_after(0.3)
    outcome <- tryCatch({
      vc("ngradientCoxPLik", as.double(seq_len(n)), rep(1L, n), lp, rep(1, n)); "finished"
    }, interrupt = function(e) "interrupted")
    list(outcome, all(lp == 2))
  })
  expect_identical(got$value, list("interrupted", TRUE))
})

# Interrupts a long call of every looping entry point and then makes the same
# kind of call on small data; run under valgrind, whose leak check then shows
# whether an interrupt left scratch memory behind.
suppressMessages(library(vrelkoDevel))
source("tests/testthat/helper-vrelko.R")
source("tests/testthat/helper-interrupt.R")
calls <- long_calls()
for (name in names(calls)) {
  interrupt_after(2)
  outcome <- tryCatch({ calls[[name]](); "finished" }, interrupt = function(e) "interrupted")
  cat(name, outcome, "\n")
  if (outcome != "interrupted") quit(status = 1)
}
stopifnot(identical(vc("R_risk", c(2, 3, 1, 2), c(2, 0.5, 1, 2)), c(4.5, 0.5, 5.5, 4.5)))
stopifnot(identical(vc("R_trace_glvrelko", matrix(2, 1, 1), 0.1, c(1L, 1L))[[2]][1], 0.2))

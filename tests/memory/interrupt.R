# Interrupts a long call of every looping entry point and then makes the same
# kind of call on small data; run under valgrind, whose leak check then shows
# whether an interrupt left scratch memory behind.
suppressMessages(library(vrelkoDevel))
vc <- function(name, ...) .Call(name, ..., PACKAGE = "vrelkoDevel")
after <- function(s) system(sprintf("(sleep %g; kill -INT %d) &", s, Sys.getpid()), wait = TRUE)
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
  after(2)
  outcome <- tryCatch({ calls[[name]](); "finished" }, interrupt = function(e) "interrupted")
  cat(name, outcome, "\n")
  if (outcome != "interrupted") quit(status = 1)
}
stopifnot(identical(vc("R_risk", c(2, 3, 1, 2), c(2, 0.5, 1, 2)), c(4.5, 0.5, 5.5, 4.5)))
stopifnot(identical(vc("R_trace_glvrelko", matrix(2, 1, 1), 0.1, c(1L, 1L))[[2]][1], 0.2))

# Every entry point on small inputs with the garbage collector running at
# every allocation; results must equal those of the same calls without it.
suppressMessages(library(vrelkoDevel))
vc <- function(name, ...) .Call(name, ..., PACKAGE = "vrelkoDevel")
set.seed(9)
X <- matrix(rnorm(12), 4)
S <- lapply(1:2, function(i) matrix(runif(16) / 4, 4))
M <- matrix(rnorm(12), 3, dimnames = list(letters[1:3], NULL))
calls <- list(
  list("sumdiag", matrix(as.double(1:9), 3)),
  list("copymem", list(a = 1:3, b = list(c = "x", d = matrix(1, 2, 2)))),
  list("R_trace_glvrelko", X, X / 10, c(1L, 3L, 3L, 2L)),
  list("R_trace_gavrelko", 4L, S, c(2L, 1L, 2L)),
  list("ngradientCoxPLik", c(2, 3, 1, 2, NaN), c(1L, 1L, 1L, 0L, 3L), c(0.1, 0, -1, 2, 0),
       c(1, 2, 1, 0, 1)),
  list("R_risk", c(2, 3, 1, 2), c(2, 0.5, 1, 2)),
  list("R_ysum", c(1.5, 2, 4, 8), c(2L, NA, 2L, 4L)),
  list("R_mcumsum", M),
  list("R_ysum", c(1, 2), 1L),
  list("R_trace_gavrelko", 2L, list(1), 1L)
)
# The Cox call writes into its third argument, so every run gets a fresh one.
run <- function(args, torture) {
  args <- lapply(args, function(a) vc("copymem", a))
  gctorture(torture)
  on.exit(gctorture(FALSE))
  tryCatch(do.call(.Call, c(args, PACKAGE = "vrelkoDevel")), error = conditionMessage)
}
plain <- lapply(calls, run, torture = FALSE)
tortured <- lapply(calls, run, torture = TRUE)
same <- mapply(identical, plain, tortured)
cat(sprintf("gctorture: %d calls, %d identical to the untortured results\n", length(same), sum(same)))
if (!all(same)) quit(status = 1)

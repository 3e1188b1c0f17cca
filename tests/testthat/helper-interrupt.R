# Long calls of the looping entry points; each would run for a minute
# or more if left to finish.
long_calls <- function() {
  n <- 2e6
  tm <- as.double(seq_len(n))
  X <- matrix(rnorm(5000 * 5), 5000)
  S <- matrix(0.001, 200, 200)
  L <- matrix(rnorm(500 * 50), 500)
  pair <- list(L, L / 5000)
  sets <- cox_risk_sets(survival::Surv(tm[1:(n / 4)], rep(1L, n / 4)))
  Xc <- matrix(rnorm(n / 4 * 4), n / 4)
  # cross products of 3002 columns over 1e4 rows: about 9e10 multiplies, some
  # seconds on a fast AVX-512 path (2e10 could finish before the signal)
  Xw <- matrix(rnorm(1e4 * 3000), 1e4)
  Xl <- matrix(rnorm(3000 * 1000), 3000)
  list(
    boost = function() vc("R_boost_l2", NULL, list(pair, pair, pair, pair), rnorm(500), NULL, TRUE,
                          0.1, 100000L, integer(4)),
    boost_cross = function() vc("R_boost_cross", Xw, list(), rnorm(1e4), NULL, TRUE),
    risk = function() vc("R_risk", tm, tm),
    boost_cox = function() vc("R_boost_cox", sets, Xc, list(), list(), numeric(n / 4), 0.1, 1000000L),
    # The learners' loop: a basis of 3 functions, 2 values a row.
    boost_cox_learners = function() vc("R_boost_cox", sets, Xc, list(list(rep(1L, n / 4), matrix(0.5, 2, n / 4), 3L)),
                                       list(diag(3)), numeric(n / 4), 0.1, 1000000L),
    # The levels' L2 path: 1000 columns beside a factor of 3 levels.
    boost_levels = function() vc("R_boost_l2_levels", Xl, list(list(rep(1:3, 1000L), matrix(1, 1, 3000), 3L)),
                                 list(c(0.1, 0.1, 0.1)), rnorm(3000), 0, NULL, 0.1, 2000000L),
    cox = function() vc("ngradientCoxPLik", tm, rep(1L, n), numeric(n), tm),
    linear_hat = function() vc("R_trace_glvrelko", X, X, rep(1:5, 20000)),
    smoother_hat = function() vc("R_trace_gavrelko", 200L, list(S), rep(1L, 100000))
  )
}

# Sends this process SIGINT after the given seconds.
interrupt_after <- function(seconds)
  system(sprintf("(sleep %g; kill -INT %d) &", seconds, Sys.getpid()), wait = TRUE)

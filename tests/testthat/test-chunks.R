# boost_l2() on row chunks: the same fit as the data in one piece, the same
# bits on every backend, and errors that name the chunk.
source(system.file("cv-boosting.R", package = "vrelkoDevel"))

fields <- function(fit) fit[!names(fit) %in% "call"]
valgrind <- function() nzchar(Sys.getenv("VRELKO_VALGRIND"))

test_that("one chunk gives the bits of the fit in one piece; several agree to 1e-12", {
  d <- chunk_data()
  cases <- list(
    list(name = "estimated offset, weights", one = list(weights = d$w), chunk = list(weights = TRUE)),
    list(name = "no weights", one = list(), chunk = list(weights = FALSE)),
    list(name = "a fixed number", one = list(weights = d$w, offset = 3), chunk = list(weights = TRUE), offset = 3),
    list(name = "an offset per row", one = list(weights = d$w, offset = d$off),
         chunk = list(weights = TRUE, offset = TRUE)))
  for (case in cases) {
    one <- do.call(boost_l2, c(list(d$y, d$X, list(z = d$sp), mstop = 1500), case$one))
    by <- function(at) do.call(chunks_of, c(list(d, at), case$chunk))
    single <- boost_l2(chunks = by(rep(1, length(d$y))), mstop = 1500, offset = case$offset)
    for (f in c("path", "risk", "df", "inc", "aic", "stop", "excluded"))
      expect_identical(single[[f]], one[[f]], label = paste(case$name, f))
    # Seven chunks of unequal sizes.
    several <- boost_l2(chunks = by(sort(rep_len(1:7, length(d$y)) + (seq_along(d$y) %% 3 == 0))),
                        mstop = 1500, offset = case$offset)
    expect_identical(several$path, one$path, label = case$name)
    expect_lt(rel_err(several$risk, one$risk), 1e-12)
    expect_lt(rel_err(several$df, one$df), 1e-12)
    expect_lt(rel_err(unlist(coef(several)), unlist(coef(one))), 1e-12)
    expect_identical(several$n, length(d$y))
    # The fitted values come chunk by chunk from predict().
    pieces <- unlist(lapply(split(seq_along(d$y), rep(1:3, each = 300)), function(i)
      predict(several, d$X[i, ], list(d$sp[[1]][i, ]), offset = if (is.null(case$one$offset)) NULL
              else rep_len(case$one$offset, length(d$y))[i])))
    expect_lt(rel_err(pieces, fitted(one)), 1e-12)
  }
})

test_that("the same chunks give the same bits serially, forked and on a PSOCK cluster, as lists or loaders", {
  skip_if_no_fork()
  d <- chunk_data()
  ch <- chunks_of(d, rep(1:5, length.out = length(d$y)))
  serial <- fields(boost_l2(chunks = ch, mstop = 400))
  loaders <- lapply(ch, function(c) function() c)
  cl <- start_cluster(2)
  on.exit(parallel::stopCluster(cl))
  expect_identical(fields(boost_l2(chunks = ch, mstop = 400, cluster = 2)), serial)
  expect_identical(fields(boost_l2(chunks = loaders, mstop = 400)), serial)
  # Under valgrind this process computes R's long double sums (sum(), in the
  # chunks' checks) in 64 bits while the PSOCK workers run natively: their
  # bits are compared only outside valgrind.
  psock <- fields(boost_l2(chunks = loaders, mstop = 400, cluster = cl))
  if (!valgrind()) expect_identical(psock, serial)
})

test_that("a chunk that fails, differs from the first or dies is named; nothing is left running", {
  skip_if_no_fork()
  d <- chunk_data()
  ch <- chunks_of(d, rep(1:4, length.out = length(d$y)))
  bad <- list(
    list(function() stop("cannot open chunk4.rds"), "chunk 4 failed: cannot open chunk4.rds"),
    list(within(ch[[4]], x <- x[, 1:5]), "chunk 4 has other columns than chunk 1: 5 columns of 'x', not 6"),
    list(within(ch[[4]], colnames(x)[2] <- "w"), "chunk 4 has other columns than chunk 1: other column names of 'x'"),
    list(within(ch[[4]], smoothers <- NULL), "chunk 4 has other columns than chunk 1: 0 smoothers, not 1"),
    list(within(ch[[4]], y[3] <- NA), "chunk 4 failed: 'y' holds 1 value that is NA, NaN or infinite, at 3"),
    list(c(ch[[4]], list(z = 1)), "chunk 4 failed: it must be a list with 'y' and any of 'x', 'smoothers', 'weights', 'offset', 'learners' (or a function that returns one)"),
    list(within(ch[[4]], offset <- rep(0, length(y))), "chunk 4 has other columns than chunk 1: an 'offset' where the first has none"))
  cl <- start_cluster(2)
  on.exit(parallel::stopCluster(cl))
  for (b in bad) {
    for (backend in list(NULL, 2, cl)) {
      e <- tryCatch(boost_l2(chunks = c(ch[1:3], list(b[[1]])), mstop = 10, cluster = backend), error = identity)
      expect_s3_class(e, "vrelko_chunk_error")
      expect_identical(conditionMessage(e), paste0("boost_l2(): ", b[[2]]))
      expect_identical(e$chunk, 4L)
    }
  }
  # A failure waits for the chunks still running, so that none is left
  # running: the slow one has written its file when the error comes.
  done <- tempfile()
  slow <- function() { Sys.sleep(1); file.create(done); list(y = 1, x = matrix(1, 1, 1)) }
  e <- tryCatch(boost_l2(chunks = list(function() stop("gone"), slow), cluster = cl), error = identity)
  expect_identical(conditionMessage(e), "boost_l2(): chunk 1 failed: gone")
  expect_true(file.exists(done))
  die <- function() tools::pskill(Sys.getpid(), tools::SIGKILL)
  e <- tryCatch(boost_l2(chunks = c(ch[1], die), cluster = cl), error = identity)
  expect_match(conditionMessage(e), "chunk 2 failed: worker [0-9] of the cluster, which was running it, died")
  e <- tryCatch(boost_l2(chunks = c(ch[1], die), cluster = 2), error = identity)
  expect_identical(conditionMessage(e), "boost_l2(): chunk 2 failed: the forked process running it died")
  # The cluster goes on with its other worker.
  after <- fields(boost_l2(chunks = ch, mstop = 20, cluster = cl))
  if (!valgrind()) expect_identical(after, fields(boost_l2(chunks = ch, mstop = 20)))
  expect_identical(after$n, length(d$y))
})

test_that("the chunked call's own arguments are checked, and its fit keeps no rows", {
  d <- chunk_data(60)
  ch <- chunks_of(d, rep(1:2, 30))
  errors <- list(
    list(list(d$y, chunks = ch), "give the data either as 'y', 'x', 'smoothers' and 'weights' or as 'chunks', not both"),
    list(list(chunks = list()), "'chunks' must be a non-empty list of row chunks (lists or functions that load them)"),
    list(list(chunks = ch, offset = c(1, 2)), "'offset' must be NULL or one finite number with 'chunks' (per-row offsets go in the chunks)"),
    list(list(chunks = ch, cluster = 0), "'cluster' must be NULL, a cluster from parallel::makeCluster() or a whole number of cores from 1"),
    list(list(d$y, d$X, cluster = 2), "'cluster' is for 'chunks': a fit of one piece runs in this process"),
    list(list(chunks = lapply(ch, function(c) c["y"])), "there is no base-learner: the chunks give no 'x' and no 'smoothers'"),
    list(list(chunks = lapply(ch, function(c) within(c, weights <- 0 * weights))),
         "the chunks' 'weights' must have at least one value above 0"))
  for (e in errors)
    expect_error(do.call(boost_l2, e[[1]]), paste0("boost_l2(): ", e[[2]]), fixed = TRUE, class = "vrelko_error")
  fit <- boost_l2(chunks = ch, mstop = 5)
  expect_null(fit$x)
  expect_error(fitted(fit), "a fit from chunks keeps none of their rows", fixed = TRUE)
  expect_output(print(fit), "n = 60 in 2 chunks", fixed = TRUE)
})

test_that("chunks are added in their order: single-row chunks after the first give the one-piece bits", {
  d <- chunk_data()
  # The one-piece kernel adds rows in ascending order; a chunk of one row
  # adds that row's terms, so in order the sums are the same, and in any
  # other order they differ in the last bits.
  rows <- c(list(1:880), as.list(881:900))
  chunks <- lapply(rows, function(i) list(y = d$y[i], x = d$X[i, , drop = FALSE], weights = d$w[i]))
  one <- boost_l2(d$y, d$X, mstop = 300, weights = d$w, offset = 20)
  chunked <- boost_l2(chunks = chunks, mstop = 300, offset = 20)
  # (The corrected AIC takes the sum of the weights, which the chunks add in
  # another order.)
  for (f in c("path", "risk", "df", "inc"))
    expect_identical(chunked[[f]], one[[f]], label = f)
  # The fixture is one where the order matters.
  backwards <- boost_l2(chunks = c(chunks[1], rev(chunks[-1])), mstop = 300, offset = 20)
  expect_false(identical(backwards$risk, one$risk))
})

test_that("chunks carry learners: knots and levels from all chunks' ranges, the one-piece path, forked bits", {
  set.seed(5)
  n <- 600
  z <- runif(n); x2 <- runif(n); zz <- rnorm(n); g <- factor(sample(letters[1:5], n, TRUE))
  x <- cbind(a = rnorm(n)); w <- runif(n) * rep(0:1, c(20, n - 20))
  y <- sin(4 * z) + x2 * zz + as.integer(g) / 3 + x[, 1] + rnorm(n, sd = 0.3)
  terms <- function(i) list(s = learn_spline(z[i], df = 4, knots = 10), g = learn_random(g[i], df = 3),
                            v = learn_varying(zz[i], x2[i], df = 3, knots = 6),
                            x2 = learn_spline(x2[i], df = 2, knots = 8, split_linear = TRUE))
  one <- boost_l2(y, x, mstop = 200, weights = w, learners = terms(seq_len(n)))
  # Chunk 1 holds neither end of z's range nor level "e" at a positive weight.
  parts <- list(which(z > 0.1 & z < 0.9 & g != "e"), which(z <= 0.1 | g == "e"), which(z >= 0.9 & g != "e"))
  chunks <- lapply(parts, function(i) list(y = y[i], x = x[i, , drop = FALSE], weights = w[i], learners = terms(i)))
  fit <- boost_l2(chunks = chunks, mstop = 200)
  expect_identical(unname(fit$path), unname(one$path))
  expect_equal(fit$risk, one$risk, tolerance = 1e-12)
  expect_equal(fit$df, one$df, tolerance = 1e-10)
  expect_identical(fit$bases$s$knots, one$bases$s$knots)
  expect_identical(fit$bases$g$levels, one$bases$g$levels)
  at <- c(3, 300, 590)
  expect_equal(predict(fit, x[at, , drop = FALSE], list(z[at], g[at], cbind(zz, x2)[at, ], x2[at], x2[at])),
               fitted(one)[at], tolerance = 1e-12)
  skip_if_no_fork()
  expect_identical(boost_l2(chunks = lapply(chunks, function(ck) function() ck), mstop = 200, cluster = 2)[c("path", "risk")],
                   fit[c("path", "risk")])
  chunks[[2]]$learners <- NULL
  expect_error(boost_l2(chunks = chunks, mstop = 5), "chunk 2 has no 'learners' where chunk 1 has them", class = "vrelko_chunk_error")
  chunks[[2]]$learners <- lapply(terms(parts[[2]]), function(v) { attr(v, "spec")$df <- 3.5; v })
  expect_error(boost_l2(chunks = chunks, mstop = 5), "chunk 2 has other learners than chunk 1", class = "vrelko_chunk_error")
})

# Tasks run serially, on a parallel cluster or in forked processes, for
# cross_validate() and the chunked boost_l2(): one(task, arg) for every task,
# each returning list(value = ) or list(error = message).

# The results in task order.  Serially they stop at the first error; on a
# cluster the tasks after a failure are not started (those running finish).
# A task whose worker died gives list(died = why), or NULL when forked.
run_tasks <- function(tasks, one, arg, cluster) {
  if (is.null(cluster)) {
    done <- vector("list", length(tasks))
    for (i in seq_along(tasks)) {
      done[[i]] <- one(tasks[[i]], arg)
      if (!is.null(done[[i]]$error)) break
    }
    done
  } else if (inherits(cluster, "cluster")) {
    if (all(vapply(cluster, socket_node, NA))) run_on_sockets(cluster, tasks, one, arg)
    else parallel::parLapply(cluster, tasks, one, arg)
  } else {
    # A task whose process dies comes back as NULL; mclapply's warning about
    # it would only repeat the caller's error.
    suppressWarnings(parallel::mclapply(tasks, one, arg, mc.cores = as.integer(cluster),
                                        mc.preschedule = FALSE))
  }
}

# Why a task of run_tasks() failed, or NULL.
task_failure <- function(r) {
  if (is.null(r)) "the forked process running it died" else if (!is.null(r$died)) r$died else r$error
}

# `cluster` as the task runners take it: NULL, a cluster, or a whole number
# of forked processes.
check_cluster <- function(cluster) {
  if (is.null(cluster) || inherits(cluster, "cluster")) return(invisible())
  if (!is.numeric(cluster) || length(cluster) != 1L || is.na(cluster) || cluster < 1 ||
      cluster != trunc(cluster) || cluster > 4096)
    abort("'cluster' must be NULL, a cluster from parallel::makeCluster() or a whole number of cores from 1")
}

# A worker of a socket cluster (PSOCK or fork cluster).
socket_node <- function(node) is.list(node) && inherits(node$con, "connection")

# Whether a worker of a socket cluster is alive.  An idle worker has nothing
# to read unless an earlier, interrupted call left its answer there (read
# and dropped here); a worker that died reads as the end of its connection.
node_alive <- function(node) {
  repeat {
    ready <- tryCatch(socketSelect(list(node$con), timeout = 0), error = function(e) NA)
    if (is.na(ready)) return(FALSE)
    if (!ready) return(TRUE)
    if (is.null(tryCatch(suspendInterrupts(unserialize(node$con)), error = function(e) NULL))) return(FALSE)
  }
}

# The tasks on a socket cluster, each sent to the next free worker.  Every
# task carries this call's tag, and a result with another tag (the answer to
# a task of an earlier call that an interrupt left running) is dropped, so a
# call never returns another call's results.  After a failure no task is
# started and the running ones are waited for, so that none is left running.
# A worker that dies is reported with its task; later calls leave it out.
run_on_sockets <- function(cluster, tasks, one, arg) {
  live <- which(vapply(cluster, node_alive, NA))
  if (!length(live)) abort("no worker of 'cluster' is running: make a new cluster")
  tag <- sprintf("vrelko-%d-%s", Sys.getpid(), paste(sample(c(letters, 0:9), 16L, TRUE), collapse = ""))
  check_workers(cluster, live, tag)
  results <- vector("list", length(tasks))
  running <- rep(NA_integer_, length(cluster))  # the task each worker runs
  next_task <- 1L
  failed <- FALSE
  # A message goes out or comes in whole: an interrupt waits until it has
  # (half a message would leave the worker reading garbage).
  send <- function(k) {
    suspendInterrupts(serialize(list(type = "EXEC", tag = NULL,
                                     data = list(fun = one, args = list(tasks[[next_task]], arg),
                                                 return = TRUE, tag = c(tag, next_task))),
                                cluster[[k]]$con))
    running[k] <<- next_task
    next_task <<- next_task + 1L
  }
  for (k in live) if (next_task <= length(tasks)) send(k)
  while (any(!is.na(running))) {
    busy <- which(!is.na(running))
    ready <- socketSelect(lapply(cluster[busy], `[[`, "con"))
    for (k in busy[ready]) {
      msg <- tryCatch(suspendInterrupts(unserialize(cluster[[k]]$con)), error = function(e) NULL)
      i <- running[k]
      if (is.null(msg)) {
        results[[i]] <- list(died = sprintf(paste(
          "worker %d of the cluster, which was running it, died; later calls use the other workers",
          "(parallel::stopCluster() still ends the cluster)"), k))
        running[k] <- NA_integer_
        failed <- TRUE
        next
      }
      if (!identical(msg$tag, c(tag, i))) next  # the answer to an earlier call's task
      results[[i]] <- if (isTRUE(msg$success)) msg$value else list(error = as.character(msg$value))
      running[k] <- NA_integer_
      if (!is.null(results[[i]]$error)) failed <- TRUE
      if (!failed && next_task <= length(tasks)) send(k)
    }
  }
  results
}

# Refuses a socket cluster of which a live worker cannot load this package
# (a task sent there would run without the package's functions): one round
# trip to each, answered by a function that needs nothing of the package.
check_workers <- function(cluster, live, tag) {
  probe <- function() list(ok = requireNamespace("vrelkoDevel", quietly = TRUE), paths = .libPaths(),
                           host = Sys.info()[["nodename"]])
  environment(probe) <- baseenv()
  for (k in live)
    suspendInterrupts(serialize(list(type = "EXEC", tag = NULL,
                                     data = list(fun = probe, args = list(), return = TRUE, tag = c(tag, -k))),
                                cluster[[k]]$con))
  for (k in live) {
    repeat {
      msg <- tryCatch(suspendInterrupts(unserialize(cluster[[k]]$con)), error = function(e) NULL)
      if (is.null(msg) || identical(msg$tag, c(tag, -k))) break  # else an earlier call's answer
    }
    if (is.null(msg) || !isTRUE(msg$success)) next  # a dying worker is reported with its task
    if (!isTRUE(msg$value$ok))
      abort_classed("vrelko_cluster_error", list(worker = k, paths = msg$value$paths),
                    "worker %d of 'cluster' (on %s) cannot load vrelkoDevel from its library paths %s: install it there, or give the workers the library it is loaded from here first: parallel::clusterCall(cluster, function(p) .libPaths(p), \"%s\")",
                    k, msg$value$host, paste0("\"", msg$value$paths, "\"", collapse = ", "),
                    dirname(find.package("vrelkoDevel")))
  }
}

## Cross-validated stopping for Cox boosting (boost_cox_fold(), the package's
## fold fit of boost_cox()) on the lung data and L2 boosting
## (boost_l2_fold(), the package's fold fit of boost_l2()) on the swiss data:
## 10 folds each, fitted on a PSOCK cluster of
## parallel::makeCluster().  Give it host names for many machines,
##   options(vrelkoDevel.cv.hosts = c("node1", "node1", "node2", "node2"))
## (ssh to each, R and vrelkoDevel installed there); the default is two
## local workers.  The fold results are then compared with a serial run.
## vrelkoDevel from the library demo() found this demo in (its lib.loc).
library(vrelkoDevel, lib.loc = local({
  at <- Filter(function(e) exists("pkgpath", e, inherits = FALSE), sys.frames())
  if (length(at)) dirname(get("pkgpath", at[[1L]]))
}))
source(system.file("cv-boosting.R", package = "vrelkoDevel"))
lung <- na.omit(survival::lung[, c("time", "status", "age", "sex", "ph.ecog", "ph.karno",
                                  "pat.karno", "meal.cal", "wt.loss")])
cox_fold <- boost_cox_fold(survival::Surv(lung$time, lung$status == 2),
                           scale(as.matrix(lung[, -(1:2)])), mstop = 300, nu = 0.1)
cox_folds <- fold_ids(nrow(lung), 10, seed = 1)
l2_fold <- boost_l2_fold(swiss$Fertility, scale(as.matrix(swiss[, -1])), mstop = 300, nu = 0.1)
l2_folds <- fold_ids(nrow(swiss), 10, seed = 2)

hosts <- getOption("vrelkoDevel.cv.hosts", 2L)
cl <- start_cluster(hosts)
t_cluster <- system.time({
  cox_cv <- cross_validate(cox_folds, cox_fold, cluster = cl)
  l2_cv <- cross_validate(l2_folds, l2_fold, cluster = cl)
})[["elapsed"]]
workers <- unlist(parallel::clusterCall(cl, function() Sys.info()[["nodename"]]))
parallel::stopCluster(cl)
t_serial <- system.time({
  cox_serial <- cross_validate(cox_folds, cox_fold)
  l2_serial <- cross_validate(l2_folds, l2_fold)
})[["elapsed"]]

cat(sprintf("cross-validation: 10 folds each, on a PSOCK cluster of %d workers (%s) in %.1f s; serially in %.1f s\n",
            length(workers), paste(unique(workers), collapse = ", "), t_cluster, t_serial))
# The same folds with the paired standard errors of the one-SE rule (each
# step against the best one, fold by fold).
cox_paired <- cross_validate(cox_folds, cox_fold, se = "paired")
cat(sprintf("  Cox boosting, lung (n = %d): the cross-validated partial likelihood is least at step %d of 300; one-SE step %d (%d with paired standard errors)\n",
            nrow(lung), cox_cv$best, cox_cv$best_1se, cox_paired$best_1se))
cat(sprintf("  L2 boosting, swiss (n = %d): out-of-fold risk is least at step %d of 300; one-SE step %d\n",
            nrow(swiss), l2_cv$best, l2_cv$best_1se))
cat(sprintf("  cluster results identical to the serial run, bit for bit: %s (Cox), %s (L2)\n",
            identical(cox_cv, cox_serial), identical(l2_cv, l2_serial)))

op <- par(mfrow = c(1, 2), mar = c(4.2, 4.5, 2.5, 1))
plot(cox_paired, "Cox boosting, lung: 10-fold CV (paired SE)", "negative CV partial likelihood per held-out row")
plot(l2_cv, "L2 boosting, swiss: 10-fold CV", "out-of-fold mean squared error")
par(op)

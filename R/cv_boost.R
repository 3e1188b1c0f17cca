# Cross-validated stopping in one call: the fold fits of a fit's own call
# (boost_l2_fold, boost_cox_fold or boost_fold with the same arguments), run
# by cross_validate(), and the fit with its stop at the chosen step.

fold_functions <- c(boost_l2 = "boost_l2_fold", boost_cox = "boost_cox_fold", boost = "boost_fold")

cv_boost <- function(fit, folds = NULL, cluster = NULL, rule = c("min", "1se"), se = c("folds", "paired"),
                     envir = parent.frame()) {
  if (!inherits(fit, "vrelko_boost") || !is.call(fit[["call"]]))
    abort("'fit' must be a fit from boost_l2(), boost_cox() or boost()")
  rule <- check_choice(rule, c("min", "1se"), "rule")
  se <- check_choice(se, c("folds", "paired"), "se")
  if (inherits(fit, "vrelko_boost_formula")) {
    if (fit$formula_offset)
      abort("'fit' was given an offset, which the fold fits do not take: cross-validate it with cross_validate()")
    data <- eval(fit$call$data, envir)
    if (is.data.frame(data) && !is.null(fit$data_rows))
      return(cv_stop(fit, formula_fold(fit, data, envir), folds, cluster, rule, se))
    # Without a data frame to take rows from: the formula's columns as built
    # on all rows, its learners built again on each fold's training rows.
    family <- if (!is.null(fit[["family_object"]])) fit[["family_object"]] else fit$family
    fold <- boost_fold(fit$y, fit$x, if (length(fit$pairs)) fit$pairs, family = family, mstop = fit$mstop,
                       nu = fit$nu, weights = fit[["weights_given"]],
                       tau = if (is.null(fit[["tau"]])) 0.5 else fit[["tau"]], delta = fit[["delta"]],
                       learners = fit[["learner_terms"]])
    return(cv_stop(fit, fold, folds, cluster, rule, se))
  }
  call <- fit[["call"]]
  name <- sub("[.]default$", "", sub("^.*::", "", paste(deparse(call[[1L]]), collapse = "")))
  if (!name %in% names(fold_functions))
    abort("'fit' must be a fit from boost_l2(), boost_cox() or boost() (its call is to %s())", name)
  if (!is.null(fit[["chunks"]]))
    abort("'fit' was fitted from row chunks: cross-validate it with cross_validate() and folds of your own")
  args <- as.list(call)[-1L]
  if (!is.null(args[["offset"]]))
    abort("'fit' was given an offset, which the fold fits do not take: cross-validate it with cross_validate()")
  fold_name <- fold_functions[[name]]
  fold_fun <- get(fold_name, envir = asNamespace("vrelkoDevel"))
  unknown <- setdiff(names(args), names(formals(fold_fun)))
  if (length(unknown))
    abort("'fit' was fitted with %s, which %s() does not take", paste(sprintf("'%s'", unknown), collapse = ", "),
          fold_name)
  # The call's arguments evaluated again where the fit was made, as update() does.
  values <- lapply(args, eval, envir = envir)
  cv_stop(fit, do.call(fold_fun, values), folds, cluster, rule, se)
}

# The fit stopped where the fold fits' cross-validation chooses.
cv_stop <- function(fit, fold, folds, cluster, rule, se) {
  if (is.null(folds)) folds <- cv_folds(fit$n, 10L)
  cv <- cross_validate(folds, fold, cluster = cluster, n = fit$n, se = se)
  step <- if (rule == "min") cv$best else cv$best_1se
  if (step == fit$mstop)
    warning(structure(class = c("vrelko_warning", "warning", "condition"),
                      list(message = sprintf("cv_boost(): the cross-validated step is the fit's last (%d): the risk may still fall after it; refit with a larger 'mstop'",
                                             step), call = NULL)))
  fit$stop <- step
  fit$stop_rule <- sprintf("cross-validation (%s)", if (rule == "min") "least mean risk" else "one-SE rule")
  fit$cv <- cv
  fit
}

# The fold function of a formula fit: the formula fitted again on the fold's
# training rows of data (every learner built there: centring, levels, knots
# and penalties), its held-out risk after every step on the test rows, the
# family's (for Cox the cross-validated partial likelihood on all rows).
formula_fold <- function(fit, data, envir) {
  call <- fit$call
  # The arguments that model.frame() evaluates in the data stay expressions;
  # the others are evaluated here, so the fold needs nothing of this frame.
  for (name in setdiff(names(call)[-1L], c("", "y", "data", "weights", "subset", "na.action", "offset")))
    call[[name]] <- eval(call[[name]], envir)
  call$subset <- NULL
  call$na.action <- NULL
  # The formula itself; one of the global environment looks its functions
  # up through the package first, so that a worker that has only loaded the
  # package finds learn_spline() and the others.
  form <- eval(call$y, envir)
  if (identical(environment(form), globalenv())) environment(form) <- new.env(parent = asNamespace("vrelkoDevel"))
  call$y <- form
  rows <- fit$data_rows
  y <- fit$y
  w <- fit[["weights_given"]]
  full <- fit[["sets"]]
  function(train, test) {
    ns <- asNamespace("vrelkoDevel")
    quiet <- function(expr) withCallingHandlers(expr, vrelko_warning = function(c) invokeRestart("muffleWarning"))
    fc <- call
    fc$data <- data[rows[train], , drop = FALSE]
    fk <- eval(fc, new.env(parent = ns))
    if (identical(fk$family, "cox")) {
      drawn <- if (anyDuplicated(train)) sort(unique(train))
      own <- if (!is.null(drawn))
        ns$risk_sets_from(ns$surv_data(y[drawn]), if (is.null(w)) NULL else w[drawn], NULL, full$ties, TRUE)
      all <- quiet(ns$formula_design(fk, data[rows, , drop = FALSE]))
      lefts <- quiet(lapply(seq_along(all$lefts), function(b) ns$learner_rows_at(fk$bases[[b]], all$lefts[[b]])))
      return(ns$cvpl_path(fk, all$x, full, own, drawn, length(test), lefts))
    }
    des <- quiet(ns$formula_design(fk, data[rows[test], , drop = FALSE]))
    # The learners' bases at the test rows, from the fold's own knots.
    if (!is.null(fk[["bases"]]))
      des$lefts <- quiet(lapply(seq_along(des$lefts), function(b) ns$learner_rows_at(fk$bases[[b]], des$lefts[[b]])))
    wt <- if (is.null(w)) NULL else w[test]
    if (identical(fk$family, "gaussian")) ns$path_risk(fk, des$x, des$lefts, y[test], wt)
    else ns$family_path_risk(fk, des$x, des$lefts, y[test], wt)
  }
}

# Cross-validated stopping in one call: the fold fits of a fit's own call
# (boost_l2_fold, boost_cox_fold or boost_fold with the same arguments), run
# by cross_validate(), and the fit with its stop at the chosen step.

fold_functions <- c(boost_l2 = "boost_l2_fold", boost_cox = "boost_cox_fold", boost = "boost_fold")

cv_boost <- function(fit, folds = NULL, cluster = NULL, rule = c("min", "1se"), envir = parent.frame()) {
  if (!inherits(fit, "vrelko_boost") || !is.call(fit[["call"]]))
    abort("'fit' must be a fit from boost_l2(), boost_cox() or boost()")
  if (!is.character(rule) || !length(rule) || !rule[1L] %in% c("min", "1se"))
    abort("'rule' must be \"min\" or \"1se\"")
  rule <- rule[1L]
  if (inherits(fit, "vrelko_boost_formula")) {
    # The learners as the formula built them, on the fit's own rows.
    if (fit$formula_offset)
      abort("'fit' was given an offset, which the fold fits do not take: cross-validate it with cross_validate()")
    family <- if (!is.null(fit[["family_object"]])) fit[["family_object"]] else fit$family
    fold <- boost_fold(fit$y, fit$x, if (length(fit$pairs)) fit$pairs, family = family, mstop = fit$mstop,
                       nu = fit$nu, weights = fit[["weights_given"]],
                       tau = if (is.null(fit[["tau"]])) 0.5 else fit[["tau"]], delta = fit[["delta"]])
    return(cv_stop(fit, fold, folds, cluster, rule))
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
  cv_stop(fit, do.call(fold_fun, values), folds, cluster, rule)
}

# The fit stopped where the fold fits' cross-validation chooses.
cv_stop <- function(fit, fold, folds, cluster, rule) {
  if (is.null(folds)) folds <- cv_folds(fit$n, 10L)
  cv <- cross_validate(folds, fold, cluster = cluster, n = fit$n)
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

## Boosting from a formula on the airquality data: log ozone on smooth
## effects of wind and temperature, a linear effect of solar radiation and
## the month as a factor; the stop chosen by 10-fold cross-validation
## (cv_boost()), then the importance of each term, its smooth effects and
## the cross-validation curve.
## vrelkoDevel from the library demo() found this demo in (its lib.loc).
library(vrelkoDevel, lib.loc = local({
  at <- Filter(function(e) exists("pkgpath", e, inherits = FALSE), sys.frames())
  if (length(at)) dirname(get("pkgpath", at[[1L]]))
}))
aq <- na.omit(airquality)
aq$Month <- factor(month.abb[aq$Month], levels = month.abb[5:9])
fit <- boost(log(Ozone) ~ learn_spline(Wind, df = 3, knots = 10) + learn_spline(Temp, df = 3, knots = 10) +
               Solar.R + Month, data = aq, mstop = 400, nu = 0.1)
set.seed(1)
fit <- cv_boost(fit, folds = cv_folds(nrow(aq), 10))
print(fit)
print(importance(fit))
held <- aq[c(5, 50, 100), ]
cat("log ozone at three days, observed and predicted at the chosen step:\n")
print(round(cbind(observed = log(held$Ozone), predicted = predict(fit, held)), 3))

op <- par(mfrow = c(1, 2), mar = c(4.5, 4.5, 3, 1))
plot(fit, what = "effects", lwd = 2)
par(op)
op <- par(mfrow = c(1, 2), mar = c(4.5, 6, 3, 1))
plot(fit, what = "importance", col = "steelblue")
par(mar = c(4.5, 4.5, 3, 1))
plot(fit$cv, main = "10-fold cross-validation")
par(op)

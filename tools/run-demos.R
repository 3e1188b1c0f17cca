# Runs the package's demos (installed) and says where the plots are.  A demo
# that draws on the current graphics device gets a PNG device here.
suppressMessages(library(vrelkoDevel))
dir.create("demo-output", showWarnings = FALSE)
for (name in c("linear", "smoother", "cox", "diamonds", "cv")) {
  cat("\n")
  device <- name %in% c("diamonds", "cv")
  if (device) png(file.path("demo-output", paste0(name, "-%d.png")), width = 1000, height = 750)
  t <- system.time(demo(name, package = "vrelkoDevel", character.only = TRUE, ask = FALSE,
                        echo = FALSE))[["elapsed"]]
  if (device) invisible(dev.off())
  cat(sprintf("(demo %s: %.1f s)\n", name, t))
}
cat("\nplots written to", normalizePath("demo-output"), ":\n")
cat(paste(" ", list.files("demo-output", pattern = "\\.png$")), sep = "\n")

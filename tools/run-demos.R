# Runs the package's demos (installed), each drawing on a PNG device opened
# here (the demos draw on the current device, as demo() users expect), and
# says where the plots are.
suppressMessages(library(vrelkoDevel))
dir.create("demo-output", showWarnings = FALSE)
unlink(list.files("demo-output", pattern = "\\.png$", full.names = TRUE))
for (name in c("linear", "smoother", "cox", "diamonds", "cv", "chunks")) {
  cat("\n")
  png(file.path("demo-output", paste0(name, "-%d.png")), width = 1000, height = 750)
  t <- system.time(demo(name, package = "vrelkoDevel", character.only = TRUE, ask = FALSE,
                        echo = FALSE))[["elapsed"]]
  invisible(dev.off())
  cat(sprintf("(demo %s: %.1f s)\n", name, t))
}
cat("\nplots written to", normalizePath("demo-output"), ":\n")
cat(paste(" ", list.files("demo-output", pattern = "\\.png$")), sep = "\n")

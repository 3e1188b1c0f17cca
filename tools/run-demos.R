# Runs the package's demos (installed) and says where the plots are.
suppressMessages(library(vrelkoDevel))
for (d in c("linear", "smoother", "cox")) {
  cat("\n")
  demo(d, package = "vrelkoDevel", character.only = TRUE, ask = FALSE, echo = FALSE)
}
cat("\nplots written to", normalizePath("demo-output"), ":\n")
cat(paste(" ", list.files("demo-output", pattern = "\\.png$")), sep = "\n")

# Reads gcov's JSON reports (gcov --json-format -b) of the core's test build
# and reports, for every kernel file and every instruction path, the lines
# and branches that the suites never executed.  Each kernel file is compiled
# once per path into its own namespace, so gcov attributes each line to the
# function of one path (its mangled name holds the namespace).  Exits 1 when
# a kernel line on a path this CPU has was never executed, naming the file,
# line and path; the lines of paths the CPU lacks are listed as such.
# Usage: Rscript tools/coverage-report.R DIR (the directory of the .gcov.json.gz files)
args <- commandArgs(trailingOnly = TRUE)
dir <- if (length(args)) args[1] else "."
paths <- c(portable = "8portable", avx2 = "4avx2", avx512 = "6avx512")
flags <- tryCatch(strsplit(grep("^flags", readLines("/proc/cpuinfo"), value = TRUE)[1], "[ \t:]+")[[1]],
                  error = function(e) character())
has <- c(portable = TRUE, avx2 = "avx2" %in% flags, avx512 = "avx2" %in% flags && "avx512f" %in% flags)
kernel_file <- function(f) grepl("(_kernels\\.h|/simd\\.h)$", f)

lines <- list()
branches <- list()
for (report in list.files(dir, "\\.gcov\\.json\\.gz$", full.names = TRUE)) {
  d <- jsonlite::fromJSON(gzfile(report), simplifyVector = FALSE)
  for (f in d$files) {
    if (!kernel_file(f$file)) next
    for (l in f$lines) {
      if (is.null(l$function_name)) next
      path <- names(paths)[vapply(paths, grepl, TRUE, x = l$function_name, fixed = TRUE)]
      if (length(path) != 1) next
      lines[[length(lines) + 1]] <- data.frame(file = basename(f$file), path = path, line = l$line_number,
                                               count = l$count)
      if (length(l$branches))
        branches[[length(branches) + 1]] <- data.frame(
          file = basename(f$file), path = path, line = l$line_number,
          branch = seq_along(l$branches), count = vapply(l$branches, function(b) b$count, 0))
    }
  }
}
if (!length(lines)) stop("no kernel lines in the reports under ", dir)
lines <- do.call(rbind, lines)
branches <- do.call(rbind, branches)
# A line (or branch) that several translation units or functions of one path
# hold counts once, with all their executions.
lines <- aggregate(count ~ file + path + line, lines, sum)
branches <- aggregate(count ~ file + path + line + branch, branches, sum)

summary <- merge(aggregate(cbind(lines = 1, unrun = count == 0) ~ file + path, lines, sum),
                 aggregate(cbind(branches = 1, untaken = count == 0) ~ file + path, branches, sum),
                 all.x = TRUE)
summary[is.na(summary)] <- 0
summary$path <- factor(summary$path, names(paths))
summary <- summary[order(summary$file, summary$path), ]
summary$runs_here <- ifelse(has[as.character(summary$path)], "yes", "no (this CPU lacks it)")
cat("Kernel lines and branches the C++ suites and the fingerprint never executed, by path:\n")
print(summary, row.names = FALSE)

show <- function(rows, what) {
  if (!nrow(rows)) return()
  rows <- rows[order(rows$file, rows$line), ]
  for (i in seq_len(nrow(rows)))
    cat(sprintf("  %s:%d %s, %s path%s\n", rows$file[i], rows$line[i], what, rows$path[i],
                if (has[[rows$path[i]]]) "" else " (another CPU runs it)"))
}
unrun <- lines[lines$count == 0, ]
untaken <- branches[branches$count == 0, ]
if (nrow(unrun)) {
  cat("Lines never executed:\n")
  show(unrun, "never executed")
}
if (nrow(untaken)) {
  cat("Branches never taken:\n")
  show(transform(untaken, file = paste0(file, ":", line), line = branch), "branch never taken")
}
missing <- unrun[has[unrun$path], ]
cat(sprintf("coverage: %d kernel lines on the paths this CPU has (%s), %d never executed; %d branches, %d never taken\n",
            sum(has[lines$path]), paste(names(has)[has], collapse = ", "), nrow(missing),
            sum(has[branches$path]), sum(untaken$count == 0 & has[untaken$path])))
quit(status = if (nrow(missing)) 1 else 0)

# Reads valgrind memcheck logs; fails when any error or any definitely,
# indirectly or possibly lost block has a frame in the library.  Possibly lost
# counts too: scratch memory leaked by a call that R ended early is often
# still pointed into from inside the block itself.
# The first argument, --min=N, is the least number of processes (the R
# session and its forked children) whose logs must have a summary.
args <- commandArgs(trailingOnly = TRUE)
min_processes <- as.numeric(sub("--min=", "", args[1]))
logs <- args[-1]
# A frame is the library's when it names the library, its namespace or one of
# its C++ sources (R and the packages the tests load are C).
ours <- "vrelko|\\.cpp:[0-9]+|_simd\\.h:[0-9]+"
errors <- 0; lost <- 0; ours_errors <- 0; ours_lost <- 0; processes <- 0
for (log in logs) {
  lines <- sub("^==[0-9]+== ?", "", readLines(log))
  # A child that went on to run another program (system()) has no summary.
  if (!any(grepl("ERROR SUMMARY", lines))) next
  processes <- processes + 1
  summary <- grep("ERROR SUMMARY: [0-9]+ errors", lines, value = TRUE)
  errors <- errors + as.numeric(sub(".*ERROR SUMMARY: ([0-9]+) errors.*", "\\1", summary[length(summary)]))
  # Records are separated by blank lines.
  blocks <- split(lines, cumsum(lines == ""))
  for (b in blocks) {
    b <- b[b != ""]
    if (!length(b)) next
    is_loss <- grepl("(definitely|indirectly|possibly) lost in loss record", b[1])
    is_error <- grepl("^(Invalid|Conditional jump|Use of uninitialised|Syscall param|Mismatched|Source and destination|Argument)", b[1])
    if (is_loss) lost <- lost + 1
    if (any(grepl(ours, b))) {
      if (is_loss) ours_lost <- ours_lost + 1
      if (is_error) ours_errors <- ours_errors + 1
      if (is_loss || is_error) writeLines(c(paste("in", log), b, ""))
    }
  }
}
cat(sprintf("valgrind: %d processes; %d errors in all (%d in the library); %d lost-block records in all (%d from the library)\n",
            processes, errors, ours_errors, lost, ours_lost))
if (processes < min_processes || ours_errors > 0 || ours_lost > 0) quit(status = 1)

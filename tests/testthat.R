library(testthat)
library(vrelkoDevel)

test_check("vrelkoDevel")

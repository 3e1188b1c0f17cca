# Build flags for the sanitizer run of `make check-memory` (R_MAKEVARS_USER).
# Scratch from R's own pages gets guard values (VRELKO_GUARD_SCRATCH).
CXX17FLAGS = -g -O1 -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined -DVRELKO_GUARD_SCRATCH
LDFLAGS = -fsanitize=address,undefined

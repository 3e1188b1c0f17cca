# Build flags for the sanitizer run of `make check-memory` (R_MAKEVARS_USER).
CXX17FLAGS = -g -O1 -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined
LDFLAGS = -fsanitize=address,undefined

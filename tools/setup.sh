#!/usr/bin/env bash
# Installs what building and testing the package needs on a Debian or Ubuntu
# machine, when it is missing.  As root it runs apt-get itself; otherwise it
# prints the one command to run.  Extra needs by argument: "memory" (valgrind,
# for `make check-memory`), "cross" (cross compilers, qemu-user and the
# GoogleTest sources, clang, MinGW-w64 and wine, for `make test-cross`),
# "clang" (for the clang build of `make check-compilers`), "demo" (ggplot2,
# whose diamonds data a demonstration fits), "bench" (clang, and OpenBLAS
# beside the reference BLAS, which stays the system's default).
set -eu

pkgs=""
need() { pkgs="$pkgs $1"; }

command -v Rscript >/dev/null 2>&1 && [ -f "$(Rscript -e 'cat(R.home("include"))' 2>/dev/null)/Rinternals.h" ] || need r-base-dev
command -v g++ >/dev/null 2>&1 || need g++
command -v gcov >/dev/null 2>&1 || need gcc
command -v make >/dev/null 2>&1 || need make
command -v cmake >/dev/null 2>&1 || need cmake
command -v nm >/dev/null 2>&1 || need binutils
[ -f /usr/include/gtest/gtest.h ] || need libgtest-dev
if command -v Rscript >/dev/null 2>&1; then
    Rscript -e 'quit(status = !requireNamespace("testthat", quietly = TRUE))' >/dev/null 2>&1 || need r-cran-testthat
    Rscript -e 'quit(status = !requireNamespace("survival", quietly = TRUE))' >/dev/null 2>&1 || need r-cran-survival
    Rscript -e 'quit(status = !requireNamespace("mgcv", quietly = TRUE))' >/dev/null 2>&1 || need r-cran-mgcv
    Rscript -e 'quit(status = !requireNamespace("quantreg", quietly = TRUE))' >/dev/null 2>&1 || need r-cran-quantreg
else
    need r-cran-testthat
    need r-cran-survival
    need r-cran-mgcv
    need r-cran-quantreg
fi
rblas=/usr/lib/x86_64-linux-gnu/blas/libblas.so.3
rlapack=/usr/lib/x86_64-linux-gnu/lapack/liblapack.so.3
case "${1:-}" in
memory)
    command -v valgrind >/dev/null 2>&1 || need valgrind ;;
cross)
    for t in aarch64 powerpc64le s390x riscv64 i686; do
        command -v $t-linux-gnu-g++ >/dev/null 2>&1 || need g++-$t-linux-gnu
    done
    command -v qemu-s390x >/dev/null 2>&1 || need qemu-user
    command -v clang++ >/dev/null 2>&1 || need clang
    command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || need g++-mingw-w64-x86-64-posix
    command -v x86_64-w64-mingw32-objdump >/dev/null 2>&1 || need binutils-mingw-w64-x86-64
    command -v wine >/dev/null 2>&1 || { need wine; need wine64; }
    [ -f /usr/src/googletest/googletest/CMakeLists.txt ] || need googletest ;;
clang)
    command -v clang++ >/dev/null 2>&1 || need clang ;;
demo)
    Rscript -e 'quit(status = !requireNamespace("ggplot2", quietly = TRUE))' >/dev/null 2>&1 || need r-cran-ggplot2 ;;
bench)
    command -v clang++ >/dev/null 2>&1 || need clang
    for p in collapse:r-cran-collapse data.table:r-cran-data.table matrixStats:r-cran-matrixstats glmnet:r-cran-glmnet; do
        Rscript -e "quit(status = !requireNamespace('${p%%:*}', quietly = TRUE))" >/dev/null 2>&1 || need "${p#*:}"
    done
    [ -d /usr/lib/x86_64-linux-gnu/openblas-pthread ] || [ "$(uname -m)" != x86_64 ] || need libopenblas0-pthread ;;
esac

[ -z "$pkgs" ] && exit 0
cmd="apt-get update && apt-get install -y --no-install-recommends$pkgs"
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "setup: installing$pkgs"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q >/dev/null
    apt-get install -y -q --no-install-recommends $pkgs >/dev/null
    # Installing OpenBLAS makes it the default BLAS; the reference BLAS stays
    # the default here, and the benchmark pins each per process.
    case "$pkgs" in *openblas*)
        [ -e "$rblas" ] && update-alternatives --set libblas.so.3-x86_64-linux-gnu "$rblas" >/dev/null
        [ -e "$rlapack" ] && update-alternatives --set liblapack.so.3-x86_64-linux-gnu "$rlapack" >/dev/null ;;
    esac
else
    echo "setup: missing$pkgs; run as root:" >&2
    echo "  $cmd" >&2
    exit 1
fi

# Build, test and demonstration targets.  Every target installs what a fresh
# Debian or Ubuntu machine lacks first (tools/setup.sh).
SHELL := /bin/bash
LIB := $(CURDIR)/build/lib
PKG_SO := $(LIB)/vrelkoDevel/libs/vrelkoDevel.so
SOURCES := $(wildcard R/*.R src/*.cpp src/*.h src/core/*.cpp src/core/*.h) src/Makevars DESCRIPTION NAMESPACE $(wildcard man/*.Rd demo/*)
export R_LIBS := $(LIB)
export OPENBLAS_NUM_THREADS := 1

.PHONY: setup install test test-r test-cpp coverage test-cross check check-compilers demo bench check-memory mutate claims clean

setup:
	@bash tools/setup.sh

$(PKG_SO): $(SOURCES)
	@mkdir -p $(LIB)
	R CMD INSTALL --no-multiarch --preclean --clean --library=$(LIB) . >build/install.log 2>&1 || { cat build/install.log; exit 1; }

install: setup $(PKG_SO)

test: install
	@$(MAKE) --no-print-directory test-r test-cpp coverage

test-r:
	Rscript --vanilla tools/run-tests.R

# The core compiled with R's own flags and no contraction flag of its own.
test-cpp:
	cmake -S tests/cpp -B build/cpp "-DVRELKO_CORE_FLAGS=$$(R CMD config CXX17FLAGS)" >/dev/null
	cmake --build build/cpp -j 2 >/dev/null
	cd build/cpp && ctest --output-on-failure

# The core's tests built natively by GCC and clang, and for arm64, ppc64el,
# s390x, riscv64 and i386 under qemu-user and Windows under wine.
test-cross: setup
	@bash tools/setup.sh cross
	bash tools/test-cross.sh

# The package built with GCC and with clang at -Wall -Wextra: no warning from
# src/, vector paths in both, no fused multiply-add; every include of the
# core needed; the R tests on the clang build.
check-compilers: setup
	@bash tools/setup.sh clang
	bash tools/check-compilers.sh

# The package is built from a copy of the files git knows (tracked, or new and
# not ignored), so nothing under build/ goes into R CMD build's copy, and
# checked as CRAN does (every example, \donttest ones too; the PDF manual
# only where LaTeX is installed), offline: no NOTE but the timestamp one.
check: setup
	rm -rf build/check && mkdir -p build/check/vrelkoDevel
	git ls-files -co --exclude-standard -z | xargs -0 cp --parents -t build/check/vrelkoDevel
	cd build/check && R CMD build --no-build-vignettes vrelkoDevel && \
	  _R_CHECK_FORCE_SUGGESTS_=false _R_CHECK_CRAN_INCOMING_REMOTE_=false \
	  R CMD check --as-cran $$(command -v pdflatex >/dev/null || echo --no-manual) vrelkoDevel_*.tar.gz
	bash tools/check-log.sh build/check/vrelkoDevel.Rcheck/00check.log
	$(MAKE) --no-print-directory install
	bash tools/check-downstream.sh

demo: install
	@bash tools/setup.sh demo
	Rscript --vanilla tools/run-demos.R

# The reference BLAS is pinned for bench/run.R; bench/hat.R and bench/boost.R
# run one process per BLAS; bench/cv.R times the cross-validation on 1 to 8 workers;
# bench/functions.R the R functions against their entry points at scale;
# bench/chunks.R boosting from row chunks on PSOCK workers.
bench: install
	@bash tools/setup.sh bench
	R_LD_LIBRARY_PATH=/usr/lib/x86_64-linux-gnu/blas:/usr/lib/x86_64-linux-gnu/lapack:$$(R RHOME)/lib \
	  MALLOC_MMAP_THRESHOLD_=33554432 MALLOC_TRIM_THRESHOLD_=4000000000 Rscript --vanilla bench/run.R
	Rscript --vanilla bench/hat.R
	Rscript --vanilla bench/boost.R
	Rscript --vanilla bench/cox.R
	Rscript --vanilla bench/cv.R
	Rscript --vanilla bench/chunks.R
	Rscript --vanilla bench/functions.R
	Rscript --vanilla bench/family.R
	Rscript --vanilla bench/learners.R

check-memory: install
	@bash tools/setup.sh memory
	bash tests/memory/run.sh

# Every kernel line reached on every path this CPU has (gcov by path).
coverage: setup
	bash tools/coverage.sh

# Realistic faults applied to scratch copies, built and run against the suites.
mutate: setup
	@bash tools/setup.sh memory
	Rscript --vanilla tools/mutate.R

# The README's benchmark figures beside the bench files they come from.
claims:
	Rscript --vanilla tools/claims.R

clean:
	rm -rf build demo-output

# Front door of the build. `make test` is what CI runs.
SHELL := /bin/bash

DEPS := python3 g++ clang clang-tools-14 libclang-rt-dev lld cmake ninja-build pkg-config clang-format ccache \
        libexpat1-dev nlohmann-json3-dev zlib1g-dev libicu-dev libpcre2-dev \
        libsqlite3-dev libzip-dev libcurl4-openssl-dev libssl-dev libcairo2-dev libpango1.0-dev fonts-dejavu-core \
        libsdl2-dev librsvg2-dev libasio-dev libgtest-dev libgmock-dev libbenchmark-dev \
        libsecret-1-dev liburing-dev ca-certificates \
        xvfb xdotool openbox gnome-keyring dbus

JOBS ?= $(shell nproc)
CMAKE_COMMON := -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
# The sanitizer builds compile with clang: at -O0 under the sanitizers it takes about half of GCC's CPU
# time and memory per unit. Every header is still compiled by GCC, the program's compiler, in the header
# check's unit of all headers together (docs/architecture.md, "Build").
CMAKE_CLANG := -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZADAVU_HEADERS_TOGETHER_CXX=g++

.PHONY: deps test tsan-test build-test format-check format bench release programs fuzz-build run clean check-includes \
        check-names check-thread-safety check-files-alone

deps:
	@missing=""; for p in $(DEPS); do \
	  dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  export DEBIAN_FRONTEND=noninteractive; \
	  apt-get update -qq && apt-get install -y -qq --no-install-recommends $$missing; \
	fi

# In batches side by side: one clang-format over every file took a minute of wall time on a busy machine.
format-check: deps
	@find platform foundation fuzz framework zadavu app audio music library webservice uninstaller resources bench tools \
	  \( -name '*.h' -o -name '*.cpp' \) -print0 2>/dev/null | xargs -0 -r -n 100 -P $(JOBS) clang-format --dry-run -Werror

format: deps
	@find platform foundation fuzz framework zadavu app audio music library webservice uninstaller resources bench tools \
	  \( -name '*.h' -o -name '*.cpp' \) 2>/dev/null | xargs -r clang-format -i

# Every include goes along the table "Include direction" of docs/architecture.md.
check-includes: deps
	python3 cmake/check_includes_test.py
	python3 cmake/check_includes.py .

# Every code name of the table "Names the design gives that the code writes otherwise" of
# docs/decisions.md is in the sources: a rename that forgets its row fails here.
check-names: deps
	python3 cmake/check_names_test.py
	python3 cmake/check_names.py .

# Clang's thread-safety analysis of the annotated locks (syntax only, no build). `make test` needs it not:
# its builds are clang's, and the analysis runs in every library unit and header check they compile.
check-thread-safety: deps
	python3 cmake/check_thread_safety_test.py
	JOBS=$(JOBS) sh cmake/check_thread_safety.sh

# Every file that the test build compiles in a batch also compiles on its own (syntax only, with its batch's
# command): one that leans on an include, a name or a whole type of another file of its batch, or warns
# only alone, fails here. It takes the test tree's configuration and its precompiled GoogleTest, not its
# build; `make test` leaves it out for its time (docs/decisions.md, "Build").
check-files-alone: deps build/test/build.ninja
	python3 cmake/check_files_alone_test.py build/test
	cmake --build build/test -j $(JOBS) --target zadavu_gtest_pch
	python3 cmake/check_files_alone.py build/test --jobs $(JOBS)

build/test/build.ninja: | deps
	cmake -S . -B build/test $(CMAKE_COMMON) $(CMAKE_CLANG) -DCMAKE_BUILD_TYPE=Debug -DZADAVU_SANITIZE=ON \
	  -DZADAVU_WERROR=ON

build-test: deps build/test/build.ninja
	cmake --build build/test -j $(JOBS)

# Besides its own builds, CI builds what a user runs, as `make run` and `make fuzz` build it: GCC is the
# program's compiler, and a source only it refuses passes the clang test builds (docs/architecture.md, "Build").
test: format-check check-includes check-names programs fuzz-build build-test
	cd build/test && ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/cmake/lsan.supp \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest -j $(JOBS) --output-on-failure --timeout 300; status=$$?; \
	  echo "pictures of every page at each size: $(CURDIR)/build/test/screenshots/self-test"; \
	  echo "pictures of every form: $(CURDIR)/build/test/screenshots/forms"; \
	  echo "pictures of the editing demo: $(CURDIR)/build/test/screenshots/editing"; \
	  exit $$status
	$(MAKE) --no-print-directory tsan-test

# The test programs of every library that starts threads, under ThreadSanitizer in a build of their own:
# the transport, the system library's threads, pool, main wait and signal handler, web requests, the
# GUI's signal waiter and desktop services, the worker, the log buffer, file searches, the preset manager's
# worker pool, the browser's search, the server and the client.
TSAN_TESTS := platform_trunnel_tests platform_system_threads_tests platform_net_tests platform_gui_views_tests \
              platform_gui_services_tests foundation_storage_threads_tests foundation_storage_logging_tests \
              foundation_storage_files_tests library_presets_manager_tests library_browser_search_tests \
              zadavu_server_tests zadavu_client_tests
build/tsan/build.ninja: | deps
	cmake -S . -B build/tsan $(CMAKE_COMMON) $(CMAKE_CLANG) -DCMAKE_BUILD_TYPE=Debug -DZADAVU_TSAN=ON -DZADAVU_WERROR=ON \
	  -DZADAVU_CHECK_HEADERS=OFF

tsan-test: deps build/tsan/build.ninja
	cmake --build build/tsan -j $(JOBS) --target $(TSAN_TESTS)
	cd build/tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/cmake/tsan.supp \
	  ctest -j $(JOBS) --output-on-failure --timeout 300 -R '^($(subst $(eval) ,|,$(TSAN_TESTS)))$$'

build/release/build.ninja: | deps
	cmake -S . -B build/release $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release -DZADAVU_BENCH=ON

release: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS)

# The program, and the stand-alone demo host beside it. With a display it opens the built-in demo host once
# start-up is done; without one it runs the self-test (headless) and prints the folder its screenshots
# went to.
ZADAVU := build/release/app/shell/app/zadavu
programs: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS) --target zadavu zadavu-demohost

run: programs
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  $(ZADAVU) --demo; \
	else \
	  echo "no display: running the self-test"; \
	  $(ZADAVU) --self-test $(CURDIR)/build/release/screenshots/self-test; \
	fi

bench: release
	@for b in build/release/bench/*_bench; do [ -x "$$b" ] && { echo "== $$b"; "$$b"; }; done; true

clean:
	rm -rf build

# libFuzzer targets of the readers of outside input (fuzz/*Fuzz.cpp; FUZZ_TARGETS picks some). Each target runs FUZZ_SECONDS on its corpus build/fuzz/corpus/<Target>,
# seeded from fuzz/corpus and fuzz/regressions; undefined behaviour, a crash or an input running over 10 s
# fails it, and its input is kept under build/fuzz/crashes/<Target>/. Every target runs; the make fails
# at the end when any of them failed.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?= $(patsubst fuzz/%Fuzz.cpp,%,$(wildcard fuzz/*Fuzz.cpp))
.PHONY: fuzz fuzz-seeds
build/fuzz/build.ninja: | deps
	CC=clang CXX=clang++ cmake -S fuzz -B build/fuzz $(CMAKE_COMMON)

# The cheapest target: it needs no library beyond the few every target links, and proves that the
# project configures, compiles with libFuzzer's instrumentation and links.
fuzz-build: deps build/fuzz/build.ninja
	cmake --build build/fuzz -j $(JOBS) --target PngFuzz

fuzz: deps build/fuzz/build.ninja
	cmake --build build/fuzz -j $(JOBS)
	@failed=""; for t in $(FUZZ_TARGETS); do \
	  mkdir -p build/fuzz/corpus/$$t build/fuzz/crashes/$$t; echo "== $$t"; \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 build/fuzz/$${t}Fuzz -max_total_time=$(FUZZ_SECONDS) \
	    -max_len=4096 -timeout=10 -artifact_prefix=build/fuzz/crashes/$$t/ \
	    build/fuzz/corpus/$$t fuzz/corpus/$$t fuzz/regressions/$$t || failed="$$failed $$t"; \
	done; \
	if [ -n "$$failed" ]; then echo "fuzz targets failed:$$failed (inputs in build/fuzz/crashes)"; exit 1; fi

# Rewrites the committed seed inputs under fuzz/corpus with the project's own writers.
fuzz-seeds: build-test
	build/test/fuzz/fuzz_seed_writer fuzz/corpus

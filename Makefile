BUILD ?= build
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
# The programs scripts/demo.sh runs (meshoutcli is the meshout program);
# the demo builds these alone.
DEMO_PROGRAMS = levelgen bspbuild lixbake mapcook menuc stash meshoutcli

# The sanitized build (clang, AddressSanitizer + UndefinedBehaviorSanitizer,
# libFuzzer coverage): `make sanitize` runs the tests in it, `make fuzz`
# runs every fuzz target for FUZZ_SECONDS seconds.
SAN_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60

.PHONY: all deps configure build demo test install clean san-configure sanitize fuzz

all: build

deps:
	@sh scripts/deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release > /dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS) -- --no-print-directory

demo: configure
	@cmake --build $(BUILD) -j $(JOBS) --target $(DEMO_PROGRAMS) -- --no-print-directory
	@sh scripts/demo.sh $(BUILD)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Installs the programs, the plug-in and the documents under PREFIX.
install: configure
	@cmake --build $(BUILD) -j $(JOBS) --target programs -- --no-print-directory
	@cmake --install $(BUILD) --prefix $(PREFIX)

san-configure: deps
	@CC=clang CXX=clang++ cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Release -DFUZZ=ON -DBENCHMARKS=OFF > /dev/null

sanitize: san-configure
	@cmake --build $(SAN_BUILD) -j $(JOBS) -- --no-print-directory
	@cd $(SAN_BUILD) && LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitize/leaks.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

fuzz: san-configure
	@cmake --build $(SAN_BUILD) -j $(JOBS) --target fuzzers -- --no-print-directory
	@sh tests/fuzz/run.sh $(SAN_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD) $(SAN_BUILD)

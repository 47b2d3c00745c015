BUILD ?= build
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
# The programs scripts/demo.sh runs (meshoutcli is the meshout program);
# the demo builds these alone.
DEMO_PROGRAMS = levelgen bspbuild lixbake mapcook menuc stash meshoutcli

.PHONY: all deps configure build demo test install clean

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

clean:
	rm -rf $(BUILD)

# The two set-up commands are `make demo` and `make test`; everything else here
# is what they are made of.
SANITIZE ?=
ifeq ($(SANITIZE),)
BUILD ?= build
else ifeq ($(SANITIZE),thread)
BUILD ?= build-tsan
else
BUILD ?= build-sanitize
endif
LABEL ?=
# A run of the "threads" label builds only what it runs.
ifeq ($(LABEL),threads)
BUILD_TARGET := --target dbi_tests_threads
endif

.PHONY: all deps build test demo bench services-start services-stop clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DDBI_SANITIZE=$(SANITIZE)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) $(BUILD_TARGET)

# Starts the test servers, runs every label (or LABEL=...), stops the servers.
test: build
	@scripts/run-tests $(BUILD) $(LABEL)

demo: build
	$(BUILD)/bin/zorn examples/quickstart.zs

# The benchmarks' peers (lua5.4, psycopg2, mysqlclient, pyodbc) are installed here only.
bench: deps $(BUILD)/build.ninja
	@scripts/install-bench-deps
	cmake --build $(BUILD) --target bench

services-start:
	@scripts/test-services start

services-stop:
	@scripts/test-services stop

clean:
	rm -rf build build-sanitize build-tsan

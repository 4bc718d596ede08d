# Two entry points: `make demo` runs the main job on the simulated host, `make test` builds and runs the tests.
# Both install missing Debian packages first and build incrementally. BUILD picks the build folder; any folder
# other than the default gets its own package tree under it, so several builds never overwrite each other.
BUILD  ?= build
MAKEFLAGS += --no-print-directory
JOBS   ?= $(shell nproc)
PYTHON_EXE := $(shell scripts/find-python)
ABS_BUILD := $(abspath $(BUILD))
ifeq ($(BUILD),build)
PKG_ROOT := $(CURDIR)
else
PKG_ROOT := $(ABS_BUILD)/root
endif
PYTEST_SITE := $(shell scripts/pytest-site "$(PYTHON_EXE)" "$(ABS_BUILD)/pytest-site" 2>/dev/null)
RUN_ENV := PYTHONPATH="$(PKG_ROOT)/src$(if $(PYTEST_SITE),:$(PYTEST_SITE))" ORVELA_BUILD_DIR="$(ABS_BUILD)" \
           ORVELA_HOST_INSTALL="$(ABS_BUILD)/kompas" PYTHONDONTWRITEBYTECODE=1

.PHONY: all deps build test test-native test-py demo bench clean
all: build

deps:
	@scripts/install-deps

$(BUILD)/CMakeCache.txt:
	@scripts/install-deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPYTHON_EXECUTABLE="$(PYTHON_EXE)" \
	      -DORVELA_ROOT="$(PKG_ROOT)" >/dev/null

build: deps $(BUILD)/CMakeCache.txt
	@cmake --build $(BUILD) -j$(JOBS)

test-native: build
	@cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

test-py: build
	@PYTEST_SITE="$(PYTEST_SITE)" scripts/pytest-site "$(PYTHON_EXE)" "$(ABS_BUILD)/pytest-site" >/dev/null
	@$(RUN_ENV) "$(PYTHON_EXE)" -m pytest -q $(or $(PYTEST_ARGS),tests)

test: test-native test-py

demo: build
	@$(RUN_ENV) "$(PYTHON_EXE)" demo/main_job.py

bench: build
	@for b in $(BUILD)/bench/*; do [ -f "$$b" ] && [ -x "$$b" ] && $(RUN_ENV) "$$b"; done; \
	 for b in bench/*.py; do [ -f "$$b" ] && $(RUN_ENV) "$(PYTHON_EXE)" "$$b"; done; true

clean:
	rm -rf $(BUILD)

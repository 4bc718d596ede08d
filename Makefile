# Two entry points: `make demo` runs the main job on the simulated host, `make test` builds and runs the tests.
# Both install missing Debian packages first and build incrementally. BUILD picks the build folder; any folder
# other than the default gets its own package tree under it, so several builds never overwrite each other.
BUILD  ?= build
MAKEFLAGS += --no-print-directory
JOBS   ?= $(shell nproc)
# Python test processes (pytest-xdist workers, each with its own host); 0 runs the tests in one process.
PYTEST_JOBS ?= $(shell n=$$(nproc); echo $$((n < 8 ? n : 8)))
# Extra CMake options for a new build folder, e.g. CMAKE_ARGS=-DORVELA_SANITIZE=ON; extra environment for
# the native and the Python test runs (make test-asan sets them).
CMAKE_ARGS ?=
NATIVE_RUN_ENV ?=
PY_RUN_ENV ?=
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

.PHONY: all deps build test test-native test-py test-asan demo demo-picture demo-panel bench clean install-sim plugin-dll
all: build

deps:
	@scripts/install-deps

$(BUILD)/CMakeCache.txt:
	@scripts/install-deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPYTHON_EXECUTABLE="$(PYTHON_EXE)" \
	      -DORVELA_ROOT="$(PKG_ROOT)" $(CMAKE_ARGS) >/dev/null

build: deps $(BUILD)/CMakeCache.txt
	@cmake --build $(BUILD) -j$(JOBS)

test-native: build
	@cd $(BUILD) && $(NATIVE_RUN_ENV) ctest --output-on-failure -j$(JOBS)

test-py: build
	@PYTEST_SITE="$(PYTEST_SITE)" scripts/pytest-site "$(PYTHON_EXE)" "$(ABS_BUILD)/pytest-site" >/dev/null
	@$(RUN_ENV) $(PY_RUN_ENV) "$(PYTHON_EXE)" -m pytest -q -n $(PYTEST_JOBS) --dist loadfile \
	  -o cache_dir="$(ABS_BUILD)/pytest-cache" $(or $(PYTEST_ARGS),tests)

test: test-native test-py

# The native tests and the Python tests (ASAN_PY_TESTS picks a slice), built with AddressSanitizer and
# UndefinedBehaviorSanitizer in a build folder of their own; in parallel processes the whole suite takes
# under a minute on a warm build. The interpreter itself is not instrumented, so the sanitizer runtime is
# preloaded into it, with the C++ runtime beside it so that the runtime finds the exception functions it
# wraps; CPython leaks at exit by design, so leak checks stay off. AddressSanitizer writes its reports to
# files. UndefinedBehaviorSanitizer beside it writes only to the standard error stream, so the hosts keep
# theirs (ORVELA_HOST_STDERR), pytest leaves that stream alone (--capture=sys) and the output is searched
# for its reports. Any report fails the target.
ASAN_BUILD ?= build-asan
ASAN_PY_TESTS ?= tests
SAN_LOGS = $(abspath $(ASAN_BUILD))/sanitizer-reports
SAN_ENV = ASAN_OPTIONS=detect_leaks=0:log_path=$(SAN_LOGS)/asan UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# With the error stream left open, the old pytest's own deprecation notices would fill the output.
SAN_PY_ENV = ORVELA_HOST_STDERR=1 PYTHONWARNINGS=ignore::DeprecationWarning
test-asan:
	@rm -rf "$(SAN_LOGS)" && mkdir -p "$(SAN_LOGS)"
	@{ s=0; \
	   $(MAKE) BUILD=$(ASAN_BUILD) CMAKE_ARGS=-DORVELA_SANITIZE=ON test-native NATIVE_RUN_ENV="$(SAN_ENV)" || s=1; \
	   $(MAKE) BUILD=$(ASAN_BUILD) CMAKE_ARGS=-DORVELA_SANITIZE=ON test-py PYTEST_ARGS="--capture=sys $(ASAN_PY_TESTS)" \
	     PY_RUN_ENV="$(SAN_ENV) $(SAN_PY_ENV) \
	                 LD_PRELOAD=$$(g++ -print-file-name=libasan.so):$$(g++ -print-file-name=libstdc++.so)" || s=1; \
	   echo "test-asan: tests exit $$s"; } 2>&1 | tee "$(SAN_LOGS)/output"
	@status=0; \
	 grep -q '^test-asan: tests exit 0$$' "$(SAN_LOGS)/output" || status=1; \
	 grep -n 'runtime error:' "$(SAN_LOGS)/output" >&2 && status=1; \
	 for f in "$(SAN_LOGS)"/asan*; do [ -f "$$f" ] && { echo "== $$f" >&2; cat "$$f" >&2; status=1; }; done; \
	 exit $$status

# After the main job, the launch from inside the host on a private display: the installation root of
# install-sim installs the plug-in, the restarted host loads it, the rail appears by itself, the menu
# command opens the dock.
demo: build install-sim
	@$(RUN_ENV) "$(PYTHON_EXE)" demo/main_job.py
	@$(RUN_ENV) "$(PYTHON_EXE)" demo/panel_demo.py launch "$(abspath $(INSTALL_DIR))"

# The README's picture: the demo's four-view sheet, refreshed only on request so `make demo` leaves the
# tracked files alone.
demo-picture: demo
	@cp "$(ABS_BUILD)/demo-out/sheet.png" docs/demo-sheet.png
	@echo "docs/demo-sheet.png refreshed"

# The panel docked beside the visible host on a private display runs one scripted turn (no model is
# called); the screenshot goes to build/demo-out/panel.png and refreshes the README's copy docs/panel.png.
demo-panel: build
	@$(RUN_ENV) "$(PYTHON_EXE)" demo/panel_demo.py turn "$(ABS_BUILD)/demo-out/panel.png"
	@cp "$(ABS_BUILD)/demo-out/panel.png" docs/panel.png
	@echo "docs/panel.png refreshed"

# Every benchmark runs (bench/_*.py are helpers the benchmarks share); the target fails when any of them
# failed, naming them.
bench: build
	@failed=""; \
	 for b in $(BUILD)/bench/*; do \
	   if [ -f "$$b" ] && [ -x "$$b" ]; then $(RUN_ENV) "$$b" || failed="$$failed $$b"; fi; \
	 done; \
	 for b in bench/*.py; do \
	   case "$${b##*/}" in _*) continue;; esac; \
	   if [ -f "$$b" ]; then $(RUN_ENV) "$(PYTHON_EXE)" "$$b" || failed="$$failed $$b"; fi; \
	 done; \
	 if [ -n "$$failed" ]; then echo "bench: failed:$$failed" >&2; exit 1; fi

# An installation root as the user's setup leaves it, in INSTALL_DIR (default build/install-sim): the plug-in
# library and the launcher side by side, the library's Vantrel_MCP.ini (UTF-16LE with its mark, naming the
# launcher and the root's src), the package in src/orvela, configs/ and data/. `Vantrel_MCP.exe
# --install-plugin` there registers the library in the host.
INSTALL_DIR ?= $(ABS_BUILD)/install-sim
install-sim: build
	@d="$(abspath $(INSTALL_DIR))"; mkdir -p "$$d/src/orvela" "$$d/configs" "$$d/data" && \
	 cp -f "$(ABS_BUILD)/plugin/Vantrel_MCP.rtw" "$(ABS_BUILD)/launcher/Vantrel_MCP.exe" "$$d/" && \
	 cp -fL "$(PKG_ROOT)"/src/orvela/*.py "$(PKG_ROOT)"/src/orvela/*.so "$$d/src/orvela/" && \
	 printf '[Paths]\nPythonExe=%s\nProjectRoot=%s\nSrcDir=%s\n' "$$d/Vantrel_MCP.exe" "$$d" "$$d/src" | \
	   iconv -f UTF-8 -t UTF-16LE | { printf '\377\376'; cat; } > "$$d/Vantrel_MCP.ini" && \
	 echo "install-sim: $$d"

# The plug-in library as the Windows DLL, cross-built with Debian's g++-mingw-w64-x86-64 into
# build/plugin-win64 (CI runs it where the compiler is installed); the exports and the imported DLLs are
# checked with objdump. The built-in paths are those of a per-user interpreter installation.
MINGW ?= x86_64-w64-mingw32
DLL_DIR := $(ABS_BUILD)/plugin-win64
DLL_DEFS := -DVANTREL_BUILTIN_PYTHON='"C:\\Users\\Public\\Python313\\python.exe"' \
            -DVANTREL_BUILTIN_PYTHONW='"C:\\Users\\Public\\Python313\\pythonw.exe"' \
            -DVANTREL_BUILTIN_SRCDIR='"C:\\Program Files\\Vantrel MCP\\src"' \
            -DVANTREL_BARE_PYTHON='"python.exe"' -DVANTREL_PANEL_MODULE_FILE='"sidekeel.pyd"'
plugin-dll:
	@command -v $(MINGW)-g++ >/dev/null || { echo "plugin-dll: $(MINGW)-g++ is not installed" >&2; exit 1; }
	@mkdir -p "$(DLL_DIR)"
	@$(MINGW)-windres -c 65001 -O coff plugin/vantrel_mcp.rc -o "$(DLL_DIR)/vantrel_mcp_rc.o"
	@$(MINGW)-g++ -std=c++20 -O2 -Wall -Wextra -Wno-unused-parameter -Werror -shared -static -municode \
	  -Iplugin -Inative $(DLL_DEFS) plugin/vantrel_mcp.cpp plugin/profile.cpp plugin/system_layer_win32.cpp \
	  plugin/message_layer.cpp native/winlayer/text_utf16.cpp "$(DLL_DIR)/vantrel_mcp_rc.o" plugin/exports.def \
	  -o "$(DLL_DIR)/Vantrel_MCP.rtw" -luser32 -lkernel32
	@$(MINGW)-objdump -p "$(DLL_DIR)/Vantrel_MCP.rtw" > "$(DLL_DIR)/objdump.txt"
	@for e in LIBRARYID LIBRARYNAMEW LIBRARYENTRY; do \
	   grep -qE "\] +$$e$$" "$(DLL_DIR)/objdump.txt" || { echo "plugin-dll: $$e is not exported" >&2; exit 1; }; done
	@grep "DLL Name" "$(DLL_DIR)/objdump.txt" | sed 's/^[[:space:]]*/plugin-dll: imports /'
	@echo "plugin-dll: $(DLL_DIR)/Vantrel_MCP.rtw"

clean:
	rm -rf $(BUILD)

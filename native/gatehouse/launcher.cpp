// SPDX-License-Identifier: MIT
// Vantrel_MCP.exe, the launcher that the installation root carries beside the plug-in library: an
// interpreter embedded in a program of its own that runs orvela._gatehouse.main(). It is frozen as a
// packed launcher is (sys.frozen true, sys.executable itself), takes the package from <its folder>/src
// before anything else, and hands its arguments on unchanged, so the library may name it as PythonExe
// and start the panel with the command line an interpreter takes ("-m orvela.sidekeel --mode rail").
#include <Python.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#ifndef LAUNCHER_PYTHON_HOME
#define LAUNCHER_PYTHON_HOME ""
#endif

static std::string own_path(const char* argv0) {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) return std::string(buf, static_cast<size_t>(n));
  return ::realpath(argv0, buf) ? std::string(buf) : std::string(argv0);
}

static int fail(PyStatus status) {
  if (PyStatus_IsExit(status)) return status.exitcode;
  Py_ExitStatusException(status);
  return 1;
}

int main(int argc, char** argv) {
  std::string self = own_path(argv[0]);
  std::string folder = self.substr(0, self.rfind('/'));
  PyConfig config;
  PyConfig_InitPythonConfig(&config);
  config.parse_argv = 0;  // the arguments are the entry's, not the interpreter's
  config.install_signal_handlers = 1;
  PyStatus st = PyConfig_SetBytesArgv(&config, argc, argv);
  if (!PyStatus_Exception(st) && *LAUNCHER_PYTHON_HOME)
    st = PyConfig_SetBytesString(&config, &config.home, LAUNCHER_PYTHON_HOME);
  if (PyStatus_Exception(st)) {
    PyConfig_Clear(&config);
    return fail(st);
  }
  st = Py_InitializeFromConfig(&config);
  PyConfig_Clear(&config);
  if (PyStatus_Exception(st)) return fail(st);

  PyObject* exe = PyUnicode_DecodeFSDefault(self.c_str());
  PyObject* src = PyUnicode_DecodeFSDefault((folder + "/src").c_str());
  PySys_SetObject("executable", exe);
  PySys_SetObject("frozen", Py_True);
  PyObject* path = PySys_GetObject("path");  // borrowed
  if (path && src) PyList_Insert(path, 0, src);
  Py_XDECREF(exe);
  Py_XDECREF(src);
  // A SystemExit ends the process with its status inside PyRun_SimpleString; any other error is reported
  // by the interpreter and ends the launcher with status 1.
  int rc = PyRun_SimpleString("from orvela import _gatehouse\n_gatehouse.main()\n");
  if (Py_FinalizeEx() < 0 && rc == 0) rc = 120;
  return rc == 0 ? 0 : 1;
}

// SPDX-License-Identifier: MIT
// What the help index needs of the interpreter it runs in: the syntax of a Python module (the typed
// wrapper modules are Python source, and only the interpreter's own parser reads every valid module
// exactly as the language defines it) and HTML character references decoded by the HTML5 rules the
// interpreter's html module applies. Declared here in plain C++, implemented by the binding, which
// registers it when the module loads; the implementation takes the interpreter lock itself, so the
// index code may call it from a thread that released the lock.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvela::lorebook {

// One expression of the source, reduced to what the help index reads of it.
enum class ExprKind { Name, Attribute, Constant, Other };
struct ExprSyntax {
  ExprKind kind = ExprKind::Other;
  std::string text;  // the name; the attribute's last part; the literal form of the constant
};

// One function definition (asynchronous ones are not included).
struct FunctionSyntax {
  std::string name;
  int lineno = 0;                       // line of the `def` keyword, counted from 1
  std::vector<std::string> args;        // the ordinary positional parameters, in order
  std::vector<ExprSyntax> defaults;     // their defaults, which belong to the last of `args`
  std::optional<std::string> docstring; // indentation cleaned as the language's docstring rules do
};

// One statement directly in a class body.
struct ClassStatement {
  enum class Kind { Assign, Function, Other } kind = Kind::Other;
  std::vector<std::string> target_names;               // Assign: the targets that are plain names
  std::optional<std::vector<std::string>> dict_keys;   // Assign: string-literal keys of a dict display
  FunctionSyntax function;                             // Function
};

// One class statement at the top level of the module.
struct ClassSyntax {
  std::string name;
  std::vector<std::string> base_names;  // the bases written as plain names, in order
  std::optional<std::string> docstring;
  std::vector<ClassStatement> body;
};

class PythonServices {
 public:
  virtual ~PythonServices() = default;
  // The top-level class statements of `source` in file order. Throws SourceSyntaxError for text that
  // is not valid source.
  virtual std::vector<ClassSyntax> module_classes(const std::string& source, const std::string& filename) = 0;
  // `s` with its HTML character references decoded.
  virtual std::string html_unescape(const std::string& s) = 0;
};

// Registers the implementation (the binding does so once, at load); `services` must outlive its use.
void set_python_services(PythonServices* services);
// The registered implementation; throws std::logic_error when none is registered.
PythonServices& python_services();

}  // namespace orvela::lorebook

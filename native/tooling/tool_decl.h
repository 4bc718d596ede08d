// SPDX-License-Identifier: MIT
// One declaration per tool: its name, its parameters in order with their declared Python types and
// defaults, its result type and its Russian documentation text. The Python function (tooling/pytool.h)
// and the JSON input schema that the tool server publishes are both made from it, so the keyword names,
// defaults and texts the agent sees can never drift from the function it calls.
//
// This layer is plain C++; the process-wide registry of declared tools lives in the modules' shared
// library, so every module and the tool server see one list.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvela {

// A parameter's default, one of the Python values a declaration may give: None, a bool, an int, a float
// or a str. Each constructor takes the C++ literal of that kind, so {"offset", "float", 0.0} declares
// offset=0.0 and {"offset", "float", 0} would declare offset=0.
class PyDefault {
 public:
  struct NoneValue {
    bool operator==(const NoneValue&) const = default;
  };
  using Storage = std::variant<NoneValue, bool, int64_t, double, std::string>;

  PyDefault(std::nullptr_t) : v_(NoneValue{}) {}
  PyDefault(bool b) : v_(b) {}
  PyDefault(int i) : v_(static_cast<int64_t>(i)) {}
  PyDefault(int64_t i) : v_(i) {}
  PyDefault(double d) : v_(d) {}
  PyDefault(const char* s) : v_(std::string(s)) {}
  PyDefault(std::string s) : v_(std::move(s)) {}

  const Storage& value() const { return v_; }
  bool operator==(const PyDefault&) const = default;

 private:
  Storage v_;
};

struct ToolParam {
  ToolParam(std::string name, std::string type) : name(std::move(name)), type(std::move(type)) {}
  ToolParam(std::string name, std::string type, PyDefault def)
      : name(std::move(name)), type(std::move(type)), default_value(std::move(def)) {}

  std::string name;  // the keyword name callers use
  std::string type;  // the declared type as Python writes it: "float", "Optional[str]", "list[dict[str, Any]]"
  std::optional<PyDefault> default_value;  // none: the argument is required
};

// Whether a tool's Python function carries its declared types as annotations. The help tools and the
// topology functions have always been published by name and default alone ("(query, source='all',
// limit=12)"); their types still make the input schema.
enum class AnnotationKind { Shown, Omitted };

struct ToolDecl {
  std::string name;
  std::vector<ToolParam> params;  // in positional order; parameters with defaults come last
  std::string returns;            // the declared result type, empty for none
  std::optional<std::string> doc;  // the documentation text exactly; none for a function without one
  AnnotationKind annotations = AnnotationKind::Shown;
};

// A declared type parsed from its text: a name with optional arguments ("Optional" [ "float" ]). A union
// written with "|" is kept as "Union".
struct TypeExpr {
  std::string name;
  std::vector<TypeExpr> args;
};

// Parses a declared type text. Throws std::invalid_argument naming the text when it is not a type
// expression.
TypeExpr parse_type_text(std::string_view text);

// The scalar types a declared type lets through, looking through Optional, Union, lists, sequences and
// tuples (not through dict, Any or a class): "Optional[list[float]]" lets floats through.
struct ScalarKinds {
  bool text = false;     // str
  bool integer = false;  // int
  bool real = false;     // float
};
ScalarKinds scalar_kinds(const TypeExpr& type);

// The default of parameter `name` of `decl`, which must be an int (a caller that takes a false value as
// "use the default", as `int(limit or 12)` does, reads it here). Throws std::logic_error when the
// declaration has no such parameter or its default is no int: a programming error.
int64_t int_default(const ToolDecl& decl, std::string_view name);

// Checks a declaration: identifiers for the tool and its parameters, no parameter twice, no required
// parameter after one with a default, every type text parsable. Throws std::invalid_argument naming the
// tool and the fault; a faulty declaration is a programming error found when its module loads.
void validate_decl(const ToolDecl& decl);

// The JSON schema of one declared type: "str" {"type": "string"}, "int" integer, "float" number, "bool"
// boolean, "None" null, "Any" {}, list/List[X] an array (with "items" when X is given), dict/Dict an
// object, tuple[...] an array of those items, Optional[X] and unions "anyOf". Throws
// std::invalid_argument for a type that has no JSON form (a host session, a class of ours).
nlohmann::ordered_json type_schema(const TypeExpr& type);

// The input schema the tool server publishes for a tool: {"type": "object", "properties": {...},
// "required": [...]}, properties in declaration order for every parameter except `session`, each with its
// type's schema and its "default" when it has one; "required" lists the parameters without default in
// order. Throws like type_schema.
nlohmann::ordered_json input_schema(const ToolDecl& decl);

// The signature of the function made from the declaration, in the declaration's own words: names in
// order, each with its declared type when annotations are shown and its default as Python's repr() writes
// it, then the declared result type: "(session: KompasSession, offset: float, base_plane: str = 'XOY') ->
// dict[str, Any]"; "(query, source='all', limit=12)" with annotations omitted. Python spaces it as
// inspect.signature() does; only the type texts stay as declared ("Any", not "typing.Any").
std::string signature_text(const ToolDecl& decl);

// A tool defined in a module, as the registry lists it.
struct RegisteredTool {
  std::string module;  // the full module name, "orvela.partwright"
  std::shared_ptr<const ToolDecl> decl;
};

// Adds a defined tool to the process-wide registry; a second definition of the same module and name
// replaces the first in its place. Thread-safe.
void register_tool(std::string module, const ToolDecl& decl);

// Every registered tool, in the order of definition. Thread-safe; returns a copy.
std::vector<RegisteredTool> registered_tools();

// The registered tool of that module and name, if any.
std::optional<RegisteredTool> find_registered_tool(std::string_view module, std::string_view name);

// The registry as Python sees it: the private function orvela._automation._tool_registry() (defined by
// pytool::define_tool_registry_view, tooling/pytool.h) returns, for every registered tool in the order
// of definition, the dict {"module", "name", "signature" (signature_text), "doc" (the text or None),
// "input_schema" (input_schema as JSON text, or None for a private tool whose types have no JSON
// form)}. It is a read-only copy, taken at the call: a module's tools appear once it is imported, and
// the tests walk it to check every public tool against the function its module shows.

}  // namespace orvela

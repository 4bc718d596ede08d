// SPDX-License-Identifier: MIT
// Tool declarations: type texts, validation, JSON input schemas and the registry of defined tools.
#include "tooling/tool_decl.h"

#include "common/pycompat.h"
#include "common/pyfmt.h"

#include <algorithm>
#include <cstdint>
#include <cctype>
#include <mutex>
#include <set>
#include <stdexcept>

namespace orvela {

namespace {

// Type texts are parsed into TypeExpr trees, which type_schema and scalar_kinds walk recursively.
// input_schema and signature_text go through a declaration's parameters in order; the first parses
// each type except that of `session`, while the second copies the texts unparsed. Registering a
// tool does not validate it, so a caller that wants a declaration checked calls validate_decl
// itself. Registered declarations are shared constant copies in one list, and the functions here
// that touch that list hold its mutex.
bool is_identifier(std::string_view s) {
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

// A recursive-descent reader of: type := primary ("|" primary)*; primary := name ["[" type ("," type)* "]"];
// name := identifier ("." identifier)* | "...".
class TypeTextReader {
 public:
  explicit TypeTextReader(std::string_view text) : s_(text) {}

  TypeExpr read_all() {
    TypeExpr t = read_union();
    skip_blanks();
    // Text left over after a complete type is an error: "int]" reads `int`, stops at index 3 of 4
    // and fails here.
    if (i_ != s_.size()) fail();
    return t;
  }

 private:
  TypeExpr read_union() {
    TypeExpr first = read_primary();
    skip_blanks();
    // A lone type is returned unwrapped, so a "Union" built here has at least two members.
    if (i_ >= s_.size() || s_[i_] != '|') return first;
    TypeExpr u{"Union", {std::move(first)}};
    while (i_ < s_.size() && s_[i_] == '|') {
      ++i_;
      u.args.push_back(read_primary());
      skip_blanks();
    }
    return u;
  }

  TypeExpr read_primary() {
    skip_blanks();
    TypeExpr t;
    // At the end of the text substr gives an empty view rather than throwing, because i_ never
    // passes s_.size(). Returning at once means "..." cannot take bracketed arguments.
    if (s_.substr(i_, 3) == "...") {
      i_ += 3;
      t.name = "...";
      return t;
    }
    // The cast to unsigned char in the loop is needed because std::isalnum is undefined for
    // negative char values, which non-ASCII bytes can be.
    const size_t start = i_;
    while (i_ < s_.size() && (s_[i_] == '_' || s_[i_] == '.' || std::isalnum(static_cast<unsigned char>(s_[i_])))) ++i_;
    t.name = std::string(s_.substr(start, i_ - start));
    // A missing operand also ends up here: "int |", "list[]" and "dict[str,]" each reach this
    // point with nothing read.
    if (t.name.empty()) fail();
    skip_blanks();
    if (i_ < s_.size() && s_[i_] == '[') {
      ++i_;
      // Arguments are read as unions, so "dict[str, int | None]" gets two arguments, the second a
      // "Union" of `int` and `None`.
      t.args.push_back(read_union());
      skip_blanks();
      while (i_ < s_.size() && s_[i_] == ',') {
        ++i_;
        t.args.push_back(read_union());
        skip_blanks();
      }
      if (i_ >= s_.size() || s_[i_] != ']') fail();
      ++i_;
    }
    return t;
  }

  void skip_blanks() {
    while (i_ < s_.size() && s_[i_] == ' ') ++i_;
  }

  [[noreturn]] void fail() const {
    throw std::invalid_argument("not a type expression: '" + std::string(s_) + "'");
  }

  // A view, not a copy: the text must outlive the reader.
  std::string_view s_;
  size_t i_ = 0;
};

nlohmann::ordered_json default_json(const PyDefault& d) {
  // The lambda's return type is spelled out because std::visit needs one type from every branch,
  // and nullptr and the stored values differ.
  return std::visit(
      [](const auto& v) -> nlohmann::ordered_json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, PyDefault::NoneValue>) return nullptr;
        else return v;
      },
      d.value());
}

// A default as Python's repr() writes it.
std::string default_repr(const PyDefault& d) {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, PyDefault::NoneValue>) return "None";
        else if constexpr (std::is_same_v<T, bool>) return v ? "True" : "False";
        else if constexpr (std::is_same_v<T, int64_t>) return std::to_string(v);
        else if constexpr (std::is_same_v<T, double>) return py_float_repr(v);
        else return py_str_repr(v);
      },
      d.value());
}

struct Registry {
  std::mutex mu;
  std::vector<RegisteredTool> tools;
};

Registry& registry() {
  static Registry* r = new Registry;  // never destroyed: modules may still read it while the process ends
  return *r;
}

}  // namespace

TypeExpr parse_type_text(std::string_view text) { return TypeTextReader(text).read_all(); }

ScalarKinds scalar_kinds(const TypeExpr& t) {
  ScalarKinds k;
  if (t.name == "str") k.text = true;
  if (t.name == "int") k.integer = true;
  if (t.name == "float") k.real = true;
  // Names outside this list stop the descent: "Union[int, dict[str, float]]" reports integer but
  // not real.
  static const char* const kThrough[] = {"Optional", "Union", "list", "List", "Sequence", "tuple", "Tuple"};
  for (const char* n : kThrough) {
    if (t.name != n) continue;
    for (const auto& a : t.args) {
      const ScalarKinds inner = scalar_kinds(a);
      k.text |= inner.text;
      k.integer |= inner.integer;
      k.real |= inner.real;
    }
  }
  return k;
}

// Stops at the first fault. Types are checked for syntax only, so a class name passes here even
// though type_schema has no schema for it.
void validate_decl(const ToolDecl& decl) {
  auto fail = [&](const std::string& what) {
    throw std::invalid_argument("tool declaration '" + decl.name + "': " + what);
  };
  if (!is_identifier(decl.name)) fail("the name is not an identifier");
  std::set<std::string> seen;
  bool defaults_started = false;
  for (const auto& p : decl.params) {
    if (!is_identifier(p.name)) fail("parameter '" + p.name + "' is not an identifier");
    if (!seen.insert(p.name).second) fail("parameter '" + p.name + "' is declared twice");
    // Once a default has been seen, each later parameter needs one: in (a, b=1, c) it is `c` that
    // fails.
    if (p.default_value) defaults_started = true;
    else if (defaults_started) fail("required parameter '" + p.name + "' follows a parameter with a default");
    try {
      parse_type_text(p.type);
    } catch (const std::invalid_argument& e) {
      fail("parameter '" + p.name + "': " + e.what());
    }
  }
  // An empty result type means none was declared; the parser would reject the empty text.
  if (!decl.returns.empty()) {
    try {
      parse_type_text(decl.returns);
    } catch (const std::invalid_argument& e) {
      fail(std::string("result: ") + e.what());
    }
  }
}

nlohmann::ordered_json type_schema(const TypeExpr& t) {
  using J = nlohmann::ordered_json;
  const std::string& n = t.name;
  auto one_arg = [&]() -> const TypeExpr& {
    if (t.args.size() != 1) throw std::invalid_argument(n + "[...] takes one type");
    return t.args[0];
  };
  // Scalars match only without arguments, so "str[int]" falls through to the throw at the end.
  if (t.args.empty()) {
    if (n == "str") return J{{"type", "string"}};
    if (n == "int") return J{{"type", "integer"}};
    if (n == "float") return J{{"type", "number"}};
    if (n == "bool") return J{{"type", "boolean"}};
    if (n == "None" || n == "NoneType") return J{{"type", "null"}};
    if (n == "Any" || n == "object") return J::object();
  }
  if (n == "list" || n == "List" || n == "Sequence") {
    J s{{"type", "array"}};
    if (!t.args.empty()) s["items"] = type_schema(one_arg());
    return s;
  }
  if (n == "dict" || n == "Dict" || n == "Mapping") {
    J s{{"type", "object"}};
    // The key type is ignored, as JSON object keys are strings. "dict[str, int]" restricts the
    // values to integers, while "dict[str, Any]" stays a plain object.
    if (t.args.size() == 2 && t.args[1].name != "Any") s["additionalProperties"] = type_schema(t.args[1]);
    return s;
  }
  if (n == "tuple" || n == "Tuple") {
    J s{{"type", "array"}};
    if (t.args.size() == 2 && t.args[1].name == "...") {
      s["items"] = type_schema(t.args[0]);
    } else if (!t.args.empty()) {
      J items = J::array();
      for (const auto& a : t.args) items.push_back(type_schema(a));
      s["prefixItems"] = items;
      // prefixItems alone does not fix the length, so both bounds are set: "tuple[int, str]" gets
      // 2 and 2.
      s["minItems"] = t.args.size();
      s["maxItems"] = t.args.size();
    }
    return s;
  }
  // A bare "Optional" throws through one_arg.
  if (n == "Optional") return J{{"anyOf", J::array({type_schema(one_arg()), J{{"type", "null"}}})}};
  if (n == "Union" && !t.args.empty()) {
    J any = J::array();
    for (const auto& a : t.args) any.push_back(type_schema(a));
    return J{{"anyOf", any}};
  }
  throw std::invalid_argument("no JSON schema for the type '" + n + "'");
}

nlohmann::ordered_json input_schema(const ToolDecl& decl) {
  using J = nlohmann::ordered_json;
  J properties = J::object();
  // Created as an array so that a tool without required parameters publishes [] rather than null.
  J required = J::array();
  for (const auto& p : decl.params) {
    if (p.name == "session") continue;  // the host session is the server's own, never the caller's
    J prop;
    try {
      prop = type_schema(parse_type_text(p.type));
    } catch (const std::invalid_argument& e) {
      throw std::invalid_argument("tool '" + decl.name + "', parameter '" + p.name + "': " + e.what());
    }
    // A default of None still counts as a default: it gives "default": null and keeps the
    // parameter out of `required`.
    if (p.default_value) prop["default"] = default_json(*p.default_value);
    else required.push_back(p.name);
    properties[p.name] = std::move(prop);
  }
  return J{{"type", "object"}, {"properties", std::move(properties)}, {"required", std::move(required)}};
}

int64_t int_default(const ToolDecl& decl, std::string_view name) {
  for (const auto& p : decl.params) {
    if (p.name != name) continue;
    if (p.default_value) {
      // A bool is a separate alternative of the variant, so a default of True is not accepted as
      // an int and ends in the throw below.
      if (const auto* i = std::get_if<int64_t>(&p.default_value->value())) return *i;
    }
    break;
  }
  throw std::logic_error("tool declaration '" + decl.name + "' has no int default for '" + std::string(name) + "'");
}

std::string signature_text(const ToolDecl& decl) {
  const bool shown = decl.annotations == AnnotationKind::Shown;
  std::string out = "(";
  for (size_t i = 0; i < decl.params.size(); ++i) {
    const ToolParam& p = decl.params[i];
    if (i) out += ", ";
    out += p.name;
    if (shown) out += ": " + p.type;
    // The parentheses make the chosen separator, whichever it is, join the default's text.
    if (p.default_value) out += (shown ? " = " : "=") + default_repr(*p.default_value);
  }
  out += ")";
  if (shown && !decl.returns.empty()) out += " -> " + decl.returns;
  return out;
}

void register_tool(std::string module, const ToolDecl& decl) {
  auto& r = registry();
  std::lock_guard lock(r.mu);
  auto d = std::make_shared<const ToolDecl>(decl);
  for (auto& t : r.tools) {
    if (t.module == module && t.decl->name == decl.name) {
      // Only the pointer is swapped, so the tool keeps its position, and copies handed out earlier
      // still hold the old declaration.
      t.decl = std::move(d);
      return;
    }
  }
  r.tools.push_back({std::move(module), std::move(d)});
}

std::vector<RegisteredTool> registered_tools() {
  auto& r = registry();
  std::lock_guard lock(r.mu);
  return r.tools;
}

std::optional<RegisteredTool> find_registered_tool(std::string_view module, std::string_view name) {
  auto& r = registry();
  std::lock_guard lock(r.mu);
  for (const auto& t : r.tools) {
    // The result holds its own shared_ptr, so it stays valid after the lock is released and even
    // if the tool is defined again.
    if (t.module == module && t.decl->name == name) return t;
  }
  return std::nullopt;
}

}  // namespace orvela

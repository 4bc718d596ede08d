// SPDX-License-Identifier: MIT
#include "sdkfiles/script_wrapper.h"

#include <cstdio>
#include <set>
#include <sstream>
#include <stdexcept>

namespace hostsim::sdkfiles {
namespace {

using orvela::typelib::Member;
using orvela::typelib::MemberKind;

// Case counts, as in Python: "None" is a keyword and "none" is not.
bool is_keyword(const std::string& s) {
  static const std::set<std::string> kw = {
      "False", "None",   "True",     "and",    "as",   "assert", "async",  "await", "break",
      "class", "continue", "def",    "del",    "elif", "else",   "except", "finally", "for",
      "from",  "global", "if",       "import", "in",   "is",     "lambda", "nonlocal", "not",
      "or",    "pass",   "raise",    "return", "try",  "while",  "with",   "yield"};
  return kw.count(s) != 0;
}

// Accepts ASCII names only, although Python itself allows other letters. The bytes of a Cyrillic
// letter in UTF-8 fall outside the ranges, so such a name is refused, as is an empty one.
bool is_identifier(const std::string& s) {
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  for (unsigned char c : s)
    if (!(c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// A parameter name Python accepts: keywords and "self" take a trailing underscore, as Python code does.
std::string param_name(const std::string& p, const std::string& where) {
  // Renaming is harmless because the generated call passes arguments by position: "from" becomes
  // "from_" and the application never sees the name. A name that is no identifier cannot be mended
  // this way and ends the run.
  if (!is_identifier(p)) throw std::runtime_error("parameter name '" + p + "' of " + where + " is no Python name");
  if (is_keyword(p) || p == "self") return p + "_";
  return p;
}

// A one-line Python string literal in double quotes.
std::string py_text(const std::string& s) {
  std::string out = "\"";
  // The bytes are taken as unsigned so that those of UTF-8 letters, 0x80 and above, do not count
  // as control characters where char is signed; they pass through unchanged, which fits the
  // module's utf-8 coding line.
  for (unsigned char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// py_text already supplies one quote at each end, so two more make a triple-quoted string. Quotes
// and line ends inside are escaped, so the text can neither close the docstring early nor break
// its line.
std::string docstring(const std::string& s) { return "\"\"" + py_text(s) + "\"\""; }

std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Copied unchanged to the top of the module; the classes written below it rely on ksAPI, _ks_call
// and _ks_results by name. Wrapping None yields None, because _ks_new then returns no instance and
// Python skips __init__. _ks_init stores "_o" through object, since the class's own __setattr__
// would forward the write to an object not yet stored. The text must not contain a closing bracket
// followed directly by a double quote, which would end the literal.
const char* kHead = R"(# -*- coding: utf-8 -*-
# ksapi.py — обёртка сценариев Python для интерфейсов автоматизации КОМПАС-3D (API5 и API7).
#
# Каждый класс модуля соответствует одному интерфейсу библиотек типов установки, каждый метод класса —
# методу интерфейса. Интерфейсы, которыми отвечают методы и свойства, возвращаются обёрнутыми в классы
# этого модуля; пустой ответ приложения остаётся None. Свойства читаются и задаются у объекта приложения
# напрямую.
#
#     app = IApplication(KompasAPI7_Application)   # объект приложения, полученный через COM
#     doc = app.Documents.Add(4, True)
#
# Файл записан по библиотекам типов установки; изменения в нём будут потеряны.


def _ks_unwrap(value):
    return object.__getattribute__(value, "_o") if isinstance(value, ksAPI) else value


def _ks_call(self, name, *args):
    return getattr(object.__getattribute__(self, "_o"), name)(*[_ks_unwrap(a) for a in args])


def _ks_new(cls, obj=None):
    if obj is None:
        return None
    return object.__new__(cls)


def _ks_init(self, obj=None):
    object.__setattr__(self, "_o", obj)


def _ks_getattr(self, name):
    value = getattr(object.__getattribute__(self, "_o"), name)
    result = type(self)._ks_results.get(name.lower())
    return globals()[result](value) if result else value


def _ks_setattr(self, name, value):
    setattr(object.__getattribute__(self, "_o"), name, _ks_unwrap(value))


def _ks_repr(self):
    return "<ksapi." + type(self).__name__ + " " + repr(object.__getattribute__(self, "_o")) + ">"


# Общая основа обёрток. Она создаётся вызовом type, а не оператором class: сама она не интерфейс приложения.
ksAPI = type("ksAPI", (), {
    "__doc__": "Основа обёрток интерфейсов КОМПАС-3D: хранит объект приложения и передаёт ему свойства.",
    "__new__": _ks_new,
    "__init__": _ks_init,
    "__getattr__": _ks_getattr,
    "__setattr__": _ks_setattr,
    "__repr__": _ks_repr,
    "_ks_results": {},
})
)";

}  // namespace

// Writes one Python class per interface after the fixed head: methods become real Python methods,
// while properties appear only in the docstring and in the _ks_results table that _ks_getattr
// reads. The text is returned only when complete, so a name Python cannot take throws before the
// caller has anything to write.
std::string script_wrapper_source(const std::vector<SdkLibrary>& libs, std::vector<std::string>& warnings) {
  const std::vector<SdkInterface> ifaces = sdk_interfaces(libs, warnings);
  // Gathered before any class is written, so a member may answer with an interface whose class
  // comes later; Python looks the class up only when the member is used.
  std::set<std::string> known;
  for (const auto& si : ifaces) known.insert(si.iface->name);
  // The interface a member answers with, when this module has a class for it.
  auto result_class = [&](const Member& m, const std::string& owner) -> std::string {
    // An empty result means that the value is handed on unwrapped. An interface without a class
    // here is treated the same way, but with a warning, since a call to a missing class would fail
    // in the script.
    if (m.returns.empty()) return "";
    if (known.count(m.returns)) return m.returns;
    warnings.push_back(owner + "." + m.name + " answers with " + m.returns + ", which no library declares");
    return "";
  };

  std::ostringstream o;
  o << kHead;
  for (const auto& [lib, iface] : ifaces) {
    const std::string& cls = iface->name;
    if (!is_identifier(cls) || is_keyword(cls))
      throw std::runtime_error("interface name '" + cls + "' of " + lib->file + " is no Python class name");

    std::string doc = iface->doc;
    doc += std::string(doc.empty() ? "" : " ") + "Интерфейс " + cls + " (" + lib->label + ") из библиотеки типов " +
           lib->lib.name + " (" + lib->file + ").";
    std::string props;
    std::string results;
    for (const Member& m : iface->members) {
      if (m.kind != MemberKind::Property) continue;
      // A property's name goes only into string literals, so it needs no identifier check. A
      // read-only Documents answering with IDocuments is listed as "Documents (только чтение) ->
      // IDocuments".
      props += std::string(props.empty() ? "" : ", ") + m.name + (m.readonly ? " (только чтение)" : "");
      std::string r = result_class(m, cls);
      if (r.empty()) continue;
      props += " -> " + r;
      // The key is in lower case because _ks_getattr looks up name.lower(), so app.documents and
      // app.Documents both find the entry "documents": "IDocuments".
      results += std::string(results.empty() ? "" : ", ") + py_text(lower_ascii(m.name)) + ": " + py_text(r);
    }
    if (!props.empty()) doc += " Свойства: " + props + ".";

    o << "\n\nclass " << cls << "(ksAPI):\n    " << docstring(doc) << "\n";
    // Without entries the class inherits the empty table of ksAPI.
    if (!results.empty()) o << "    _ks_results = {" << results << "}\n";
    for (const Member& m : iface->members) {
      if (m.kind != MemberKind::Method) continue;
      const std::string where = lib->file + " " + cls + "." + m.name;
      // Unlike a parameter, a method is not renamed: scripts call it by this name, so an unusable
      // one stops the run.
      if (!is_identifier(m.name) || is_keyword(m.name))
        throw std::runtime_error("method name '" + m.name + "' of " + lib->file + " " + cls + " is no Python name");
      // Each entry brings its own leading comma, so both strings fit after a first argument even
      // when empty. Parameters type and None give "def Add(self, type, None_):" and the call
      // _ks_call(self, "Add", type, None_).
      std::string params, args;
      for (const std::string& p : m.params) {
        std::string n = param_name(p, where);
        params += ", " + n;
        args += ", " + n;
      }
      o << "\n    def " << m.name << "(self" << params << "):\n";
      if (!m.doc.empty()) o << "        " << docstring(m.doc) << "\n";
      std::string call = "_ks_call(self, " + py_text(m.name) + args + ")";
      std::string r = result_class(m, cls);
      if (r.empty()) {
        o << "        return " << call << "\n";
      } else {
        // The call's result goes through the class's constructor, which turns an empty answer into
        // None and not into a wrapper round nothing.
        o << "        res = " << r << "(" << call << ")\n        return res\n";
      }
    }
  }
  return o.str();
}

}  // namespace hostsim::sdkfiles

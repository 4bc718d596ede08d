// SPDX-License-Identifier: MIT
// Reads a typed wrapper module through the interpreter's own syntax tree: the module is never imported
// or run. Each top-level interface class gives its methods (with the result type that the generator
// writes as a comment above each `def`), its properties from the getter and setter maps, and one row
// for the class itself.
#include <set>
#include <string_view>

#include "lorebook/parsers.h"
#include "lorebook/text.h"

namespace orvela::lorebook {
namespace {

constexpr std::string_view kResultMarker = "# Result is of type ";

bool begins(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

std::vector<std::string_view> split_lines(std::string_view src) {
  // The parser counts lines by line feeds (the other line ends were read as line feeds), so the
  // comment scan counts the same way.
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < src.size(); ++i)
    if (src[i] == '\n') {
      lines.push_back(src.substr(start, i - start));
      start = i + 1;
    }
  if (start < src.size()) lines.push_back(src.substr(start));
  return lines;
}

// The result type from a "# Result is of type X" comment on one of the three lines above the `def`,
// looking past blank lines and other comments but never past code.
std::string result_type(const std::vector<std::string_view>& lines, int def_lineno) {
  for (int back = 1; back <= 3; ++back) {
    long li = static_cast<long>(def_lineno) - 1 - back;
    if (li < 0 || li >= static_cast<long>(lines.size())) continue;
    std::string ln = text::strip(lines[static_cast<size_t>(li)]);
    if (begins(ln, kResultMarker)) {
      std::string rest;
      for (size_t p = 0; p < ln.size();) {
        if (ln.compare(p, kResultMarker.size(), kResultMarker) == 0) {
          p += kResultMarker.size();
        } else {
          rest.push_back(ln[p++]);
        }
      }
      return text::strip(rest);
    }
    if (!ln.empty() && ln[0] != '#') return "";
  }
  return "";
}

std::string join(const std::vector<std::string>& parts, std::string_view sep, size_t limit = SIZE_MAX) {
  std::string out;
  for (size_t i = 0; i < parts.size() && i < limit; ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

}  // namespace

std::string format_ast_args(const FunctionSyntax& fn) {
  std::vector<std::string> entries;
  const long offset = static_cast<long>(fn.args.size()) - static_cast<long>(fn.defaults.size());
  for (size_t idx = 0; idx < fn.args.size(); ++idx) {
    const std::string& name = fn.args[idx];
    if (idx == 0 && name == "self") continue;
    long def_idx = static_cast<long>(idx) - offset;
    if (def_idx < 0) {
      entries.push_back(name);
      continue;
    }
    const ExprSyntax& d = fn.defaults[static_cast<size_t>(def_idx)];
    std::string dtxt;
    switch (d.kind) {
      case ExprKind::Name:
        // The generator's placeholders: a required argument, an optional one passed as None.
        if (d.text == "defaultNamedNotOptArg" || d.text == "defaultUnnamedArg") dtxt = "";
        else if (d.text == "defaultNamedOptArg") dtxt = "=None";
        else dtxt = "=" + d.text;
        break;
      case ExprKind::Attribute:
        dtxt = d.text == "Missing" ? "=optional" : "";
        break;
      case ExprKind::Constant:
        dtxt = "=" + d.text;
        break;
      case ExprKind::Other:
        break;
    }
    entries.push_back(name + dtxt);
  }
  return join(entries, ", ");
}

IndexRows parse_gen_py_com_file(const std::string& path, const std::string& source_tag) {
  const std::string src = text::read_text_file(path);
  const std::vector<ClassSyntax> classes = python_services().module_classes(src, path);
  const std::vector<std::string_view> lines = split_lines(src);

  IndexRows rows;
  for (const ClassSyntax& cls : classes) {
    if (begins(cls.name, "_") || cls.name == "CoClassBaseClass" || cls.name == "DispatchBaseClass") continue;
    bool coclass = false;
    for (const std::string& b : cls.base_names) coclass = coclass || b == "CoClassBaseClass";
    if (coclass) continue;

    const std::string cls_doc = text::strip(cls.docstring.value_or(""));
    std::vector<std::string> prop_names;
    std::set<std::string> prop_put_names;
    int method_count = 0;
    for (const ClassStatement& st : cls.body) {
      if (st.kind == ClassStatement::Kind::Assign) {
        for (const std::string& t : st.target_names) {
          if (!st.dict_keys) continue;
          if (t == "_prop_map_get_") prop_names.insert(prop_names.end(), st.dict_keys->begin(), st.dict_keys->end());
          if (t == "_prop_map_put_") prop_put_names.insert(st.dict_keys->begin(), st.dict_keys->end());
        }
      } else if (st.kind == ClassStatement::Kind::Function) {
        const FunctionSyntax& fn = st.function;
        if (begins(fn.name, "_")) continue;
        ++method_count;
        std::string sig = fn.name + "(" + format_ast_args(fn) + ")";
        std::string ret = result_type(lines, fn.lineno);
        if (!ret.empty()) sig += " -> " + ret;
        rows.push_back({source_tag, "method", fn.name, cls.name, sig, text::strip(fn.docstring.value_or("")), ret});
      }
    }
    const std::string prop_summary = text::prefix(cls_doc, 140);
    for (const std::string& p : prop_names) {
      std::string access = prop_put_names.count(p) ? "rw" : "ro";
      rows.push_back({source_tag, "property", p, cls.name, p + " [" + access + "]", prop_summary, access});
    }
    const std::string base_str = join(cls.base_names, ", ");
    std::vector<std::string> summary_parts;
    if (!cls_doc.empty()) summary_parts.push_back(cls_doc);
    summary_parts.push_back("Методов: " + std::to_string(method_count) + ", свойств: " + std::to_string(prop_names.size()));
    if (!prop_names.empty()) summary_parts.push_back("Свойства: " + join(prop_names, ", ", 20));
    rows.push_back({source_tag, "class", cls.name, source_tag, "class " + cls.name + "(" + base_str + ")",
                    join(summary_parts, " | "), base_str});
  }
  return rows;
}

}  // namespace orvela::lorebook

// SPDX-License-Identifier: MIT
// The Python face of the help index, module orvela.lorebook: converts arguments the way the
// interpreter's own code would (absent texts as empty, numbers through int(), truth values through
// bool()), releases the interpreter lock while the index works (a build takes seconds, and a waiting
// caller must not keep the builder from the parser it calls back into), hands back the answers as their
// Python values (answer_values.h), and maps the index's failures onto the exceptions callers expect. The
// public functions come from their declarations beside them (tooling/pytool.h), the private helpers get
// a Python signature of their own (tooling/pysignature.h), so every wrong call is answered with the
// interpreter's own TypeError.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <sqlite3.h>

#include <cstring>

#include "tooling/pysignature.h"
#include "tooling/py_errors.h"
#include "tooling/py_numbers.h"
#include "tooling/pytool.h"
#include "lorebook/answer_values.h"
#include "lorebook/errors.h"
#include "lorebook/help_archive.h"
#include "lorebook/index_db.h"
#include "lorebook/parsers.h"
#include "lorebook/python_bridge.h"
#include "lorebook/search_terms.h"
#include "lorebook/sources.h"
#include "lorebook/tools.h"

namespace py = pybind11;
using namespace orvela;
using namespace orvela::lorebook;
using namespace orvela::lorebook::binding;

namespace {

// ---- arguments ----

// A text argument: None counts as the empty text, anything but str is refused.
std::string text_arg(const py::handle& v, const char* name) {
  if (v.is_none()) return std::string();
  if (!py::isinstance<py::str>(v))
    throw py::type_error(std::string(name) + " must be str or None, not " + std::string(py::str(v.get_type().attr("__name__"))));
  return v.cast<std::string>();
}

// A path argument: str (or os.PathLike), encoded as the file system expects.
std::string path_arg(const py::handle& v) {
  py::object p = py::module_::import("os").attr("fsencode")(v);
  return p.cast<std::string>();
}


// A whole number the way "int(value or default)" takes it; values beyond 64 bits saturate (every
// caller clamps far below that).
long long whole_arg(const py::handle& v, long long dflt) {
  int truth = v.is_none() ? 0 : PyObject_IsTrue(v.ptr());
  if (truth < 0) throw py::error_already_set();
  if (!truth) return dflt;
  return pytool::py_int_saturating(v);
}

bool truth_arg(const py::handle& v) {
  int t = PyObject_IsTrue(v.ptr());
  if (t < 0) throw py::error_already_set();
  return t != 0;
}

SdkSources sources_arg(const py::handle& d) {
  auto get = [&](const char* key) -> std::optional<std::string> {
    py::object v = d.attr("get")(key);
    if (v.is_none()) return std::nullopt;
    return path_arg(v);
  };
  SdkSources s;
  s.kompas_dir = get("kompas_dir");
  s.ksapi = get("ksapi");
  s.constants = get("constants");
  s.constants3d = get("constants3d");
  s.help_zip = get("help_zip");
  s.api5_gen_py = get("api5_gen_py");
  s.api7_gen_py = get("api7_gen_py");
  return s;
}

// Runs the index code without the interpreter lock.
template <class Fn>
auto unlocked(Fn&& fn) {
  py::gil_scoped_release release;
  return fn();
}

// ---- failures ----

// A text argument that must be a str, as the interpreter's own functions refuse other values.
std::string str_arg(const py::handle& v, const char* name) {
  if (!py::isinstance<py::str>(v))
    throw py::type_error(std::string(name) + " must be str, not " + std::string(py::str(v.get_type().attr("__name__"))));
  return v.cast<std::string>();
}

// The three tools, from their declarations beside them (tools.h). A false limit takes the declared
// default, as `int(limit or 12)` would.
void define_tools(pytool::ToolModule& tools) {
  tools.define(kSearchKompasSdkDecl, [](py::handle query, py::handle source, py::handle limit) {
    std::string q = search_question(text_arg(query, "query"));
    std::string src = str_arg(source, "source");
    long long lim = whole_arg(limit, int_default(kSearchKompasSdkDecl, "limit"));
    return search_value(unlocked([&] { return search_kompas_sdk(q, src, lim); }));
  });
  tools.define(kInspectSdkInterfaceDecl,
               [](py::handle name, py::handle method_filter, py::handle source, py::handle limit) {
                 std::string n = interface_request(text_arg(name, "interface_name"));
                 std::optional<std::string> filter;
                 if (!method_filter.is_none()) filter = text_arg(method_filter, "method_filter");
                 std::string src = str_arg(source, "source");
                 long long lim = whole_arg(limit, int_default(kInspectSdkInterfaceDecl, "limit"));
                 return card_value(unlocked([&] { return inspect_sdk_interface(n, filter, src, lim); }));
               });
  tools.define(kGetKompasHelpArticleDecl, [](py::handle page_or_query, py::handle max_chars) {
    std::string q = help_request(text_arg(page_or_query, "page_or_query"));
    long long lim = whole_arg(max_chars, int_default(kGetKompasHelpArticleDecl, "max_chars"));
    return article_value(unlocked([&] { return get_kompas_help_article(q, lim); }));
  });
}

// Defines `name` as a Python function with these parameters over `impl` (tooling/pysignature.h).
template <class F>
void def(py::module_& m, const char* name, std::vector<pysig::Param> params, const char* doc, F&& impl) {
  py::object f = pysig::signature_function(m.attr("__name__").cast<std::string>(), name, params, doc,
                                           py::cpp_function(std::forward<F>(impl), py::name(name)));
  m.attr(name) = f;
}

}  // namespace

PYBIND11_MODULE(lorebook, m) {
  m.doc() = "Offline index of the KOMPAS-3D SDK and its Russian help, and the three help tools built on it.";
  binding::register_python_services();
  pytool::register_error_map();

  m.attr("INDEX_SCHEMA_VERSION") = kIndexSchemaVersion;
  pytool::ToolModule tools(m);

  def(m, "_split_identifier_tokens", {"text"}, "The words of an identifier joined by single blanks.",
      [](py::object t) { return split_identifier_tokens(text_arg(t, "text")); });
  def(m, "_find_kompas_install_dir", {}, "The host installation folder, or None.",
      [] { return optional_path(unlocked([] { return find_kompas_install_dir(); })); });
  def(m, "_find_gen_py_file", {"guid_prefix"}, "The largest generated wrapper module with this name prefix, or None.",
      [](py::object prefix) {
        std::string p = str_arg(prefix, "guid_prefix");
        return optional_path(unlocked([&] { return find_gen_py_file(p); }));
      });
  tools.define(kDiscoverSdkSourcesDecl, [] { return sources_value(unlocked([] { return discover_sdk_sources(); })); });
  def(m, "_get_index_db_path", {}, "The path of the index database file.",
      [] { return path_value(unlocked([] { return get_index_db_path(); })); });
  def(m, "_sources_fingerprint", {"sources"}, "The text that identifies the state of the source files.",
      [](py::object s) {
        SdkSources src = sources_arg(s);
        return unlocked([&] { return sources_fingerprint(src); });
      });
  def(m, "_format_ast_args", {"fn"}, "The parameter list a method signature shows, from an ast function node.",
      [](py::object fn) { return format_ast_args(binding::function_syntax(fn)); });
  def(m, "_parse_gen_py_com_file", {"path", "source_tag"}, "Index rows of a generated typed wrapper module.",
      [](py::object path, py::object tag) {
        std::string p = path_arg(path);
        std::string t = str_arg(tag, "source_tag");
        return rows_value(unlocked([&] { return parse_gen_py_com_file(p, t); }));
      });
  def(m, "_parse_ksapi_py", {"path"}, "Index rows of the host's script wrapper ksapi.py.", [](py::object path) {
    std::string p = path_arg(path);
    return rows_value(unlocked([&] { return parse_ksapi_py(p); }));
  });
  def(m, "_parse_constants_file", {"path", "file_label"}, "Index rows of a constants module.",
      [](py::object path, py::object label) {
        std::string p = path_arg(path);
        std::string l = str_arg(label, "file_label");
        return rows_value(unlocked([&] { return parse_constants_file(p, l); }));
      });
  def(m, "_extract_html_article", {"raw_html"}, "Title, breadcrumb section and clean text of one help page.",
      [](py::object raw_html) {
        std::string raw = str_arg(raw_html, "raw_html");
        CleanArticle a = unlocked([&] { return extract_html_article(raw); });
        return py::make_tuple(a.title, a.section, a.text);
      });
  def(m, "_parse_help_zip", {"zip_path"}, "Index rows of the articles of the help archive.", [](py::object path) {
    std::string p = path_arg(path);
    return rows_value(unlocked([&] { return parse_help_zip(p); }));
  });
  tools.define(kEnsureSdkIndexDecl, [](py::handle force) {
    bool f = truth_arg(force);
    return status_value(unlocked([&] { return ensure_sdk_index(f); }));
  });
  def(m, "_read_index_meta", {"db_path", "sources"}, "The statistics stored in an index file.",
      [](py::object db_path, py::object s) {
        std::string p = path_arg(db_path);
        SdkSources src = sources_arg(s);
        return status_value(unlocked([&] { return read_index_meta(p, src); }));
      });
  def(m, "_stem_ru_prefix", {"word"}, "The word in lower case, a long Russian word shortened to its stem.",
      [](py::object w) { return stem_ru_prefix(text_arg(w, "word")); });
  def(m, "_fts_term", {"word"}, "The word as a quoted FTS5 term.",
      [](py::object w) { return fts_term(text_arg(w, "word")); });
  def(m, "_build_fts_queries", {"query"}, "The FTS5 MATCH expressions tried for a question, narrow to broad.",
      [](py::object q) { return build_fts_queries(text_arg(q, "query")); });
  def(m, "_row_to_result", {"r", "match_type"}, "One search hit from an index row read by column name.",
      [](py::object r, py::object match_type) {
        auto field = [&](const char* k) { return text_arg(r[py::str(k)], k); };
        IndexRow row{field("source"), field("kind"),    field("name"),     field("parent"),
                     field("signature"), field("summary"), field("extra_ref")};
        return hit_value(row_to_result(row, str_arg(match_type, "match_type")));
      });
  define_tools(tools);
}

// SPDX-License-Identifier: MIT
// The help index's records and answers as the Python values its functions return: dictionaries with
// their keys in the order callers read them, paths decoded as the file system encodes them. Part of the
// module itself (beside the interpreter-backed services), so the index's own code never sees the
// interpreter.
#pragma once

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <optional>
#include <string>

#include "lorebook/index_db.h"
#include "lorebook/index_row.h"
#include "lorebook/sources.h"
#include "lorebook/tools.h"

namespace orvela::lorebook::binding {

namespace py = pybind11;

// A path as os.fsdecode gives it; None for none.
py::object path_value(const std::string& p);
py::object optional_path(const std::optional<std::string>& p);

// {"kompas_dir", "ksapi", "constants", "constants3d", "help_zip", "api5_gen_py", "api7_gen_py"}: each a
// path or None.
py::dict sources_value(const SdkSources& s);
// {"db_path", "kompas_dir", "counts", "total_entries", "build_ms", "rebuilt"}.
py::dict status_value(const IndexStatus& s);
// Index rows as tuples (source, kind, name, parent, signature, summary, extra_ref).
py::list rows_value(const IndexRows& rows);
// One search hit: {"source", "kind", "name", "parent", "signature", "summary", "match"} and "ref" when
// the hit has one.
py::dict hit_value(const SdkSearchHit& h);
// The answers of the three tools, keys in the order the tools have always shown them.
py::dict search_value(const SdkSearchResult& r);
py::dict card_value(const InterfaceAnswer& a);
py::dict article_value(const HelpArticleAnswer& a);

}  // namespace orvela::lorebook::binding

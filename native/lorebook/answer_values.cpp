// SPDX-License-Identifier: MIT
// The help index's answers as Python values (answer_values.h).
#include "lorebook/answer_values.h"

#include "common/pycompat.h"
#include "tooling/pytool.h"

namespace orvela::lorebook::binding {

namespace {

// Turns the help index's C++ answers into Python dicts and lists, the larger ones built from the
// smaller: search_value() calls hit_value() and counts_value(), status_value() calls
// counts_value() and the path helpers. The functions create Python objects, so the caller must
// hold the GIL. The string keys are what Python callers look up, and some are present only in
// certain answers.
py::dict counts_value(const SourceCounts& c) {
  py::dict d;
  for (const auto& [k, v] : c) d[py::str(k)] = v;
  return d;
}

}  // namespace

// The ordinary string conversion demands valid UTF-8, which a file path need not be.
py::object path_value(const std::string& p) { return pytool::py_fsdecode(p); }

py::object optional_path(const std::optional<std::string>& p) { return p ? path_value(*p) : py::none(); }

// A source without a path keeps its key, with None as the value.
py::dict sources_value(const SdkSources& s) {
  py::dict d;
  d["kompas_dir"] = optional_path(s.kompas_dir);
  d["ksapi"] = optional_path(s.ksapi);
  d["constants"] = optional_path(s.constants);
  d["constants3d"] = optional_path(s.constants3d);
  d["help_zip"] = optional_path(s.help_zip);
  d["api5_gen_py"] = optional_path(s.api5_gen_py);
  d["api7_gen_py"] = optional_path(s.api7_gen_py);
  return d;
}

py::dict status_value(const IndexStatus& s) {
  py::dict d;
  d["db_path"] = path_value(s.db_path);
  d["kompas_dir"] = optional_path(s.kompas_dir);
  d["counts"] = counts_value(s.counts);
  d["total_entries"] = s.total_entries;
  d["build_ms"] = s.build_ms;
  d["rebuilt"] = s.rebuilt;
  return d;
}

// The fields are told apart only by their position in the tuple, so their order must stay as it
// is.
py::list rows_value(const IndexRows& rows) {
  py::list out;
  for (const IndexRow& r : rows)
    out.append(py::make_tuple(r.source, r.kind, r.name, r.parent, r.signature, r.summary, r.extra_ref));
  return out;
}

py::dict hit_value(const SdkSearchHit& h) {
  py::dict d;
  d["source"] = h.source;
  d["kind"] = h.kind;
  d["name"] = h.name;
  d["parent"] = h.parent;
  d["signature"] = h.signature;
  d["summary"] = h.summary;
  d["match"] = h.match;
  // Left out when there is none, not set to None, so a reader has to test for the key.
  if (h.ref) d["ref"] = *h.ref;
  return d;
}

py::dict search_value(const SdkSearchResult& r) {
  py::dict d;
  d["query"] = shorten_for_message(r.query);  // the question as asked, a long one cut short
  d["source_filter"] = r.source_filter;
  // Counts the hits carried in this answer, so it equals the length of "results".
  d["count"] = r.results.size();
  py::list hits;
  for (const auto& h : r.results) hits.append(hit_value(h));
  d["results"] = hits;
  d["index_stats"] = counts_value(r.index_stats);
  d["hint"] = kSearchHint;
  return d;
}

py::dict card_value(const InterfaceAnswer& a) {
  py::dict d;
  d["found"] = a.found;
  d["interface_name"] = shorten_for_message(a.interface_name);  // the name as asked, a long one cut short
  // An unknown name ends here with suggestions only; the signature and member keys do not exist,
  // so "found" has to be read first.
  if (!a.found) {
    py::list sug;
    for (const auto& s : a.suggestions) {
      py::dict e;
      e["source"] = s.source;
      e["name"] = s.name;
      e["summary"] = s.summary;
      sug.append(e);
    }
    d["suggestions"] = sug;
    return d;
  }
  d["source"] = a.source;
  d["also_available_in"] = a.also_available_in;
  d["signature"] = a.signature;
  d["base_class"] = a.base_class;
  d["description"] = a.description;
  // Both branches are wrapped in py::object because the conditional operator needs one common
  // type. Without a filter the key is there, holding None.
  d["method_filter"] = a.method_filter ? py::object(py::str(shorten_for_message(*a.method_filter))) : py::object(py::none());
  d["total_members"] = a.total_members;
  // These two count the lists below, while total_members is passed on as the answer gives it.
  d["returned_methods"] = a.methods.size();
  d["returned_properties"] = a.properties.size();
  py::list methods, props;
  for (const auto& m : a.methods) {
    py::dict e;
    e["name"] = m.name;
    e["signature"] = m.signature;
    if (m.doc) e["doc"] = *m.doc;
    methods.append(e);
  }
  for (const auto& p : a.properties) {
    py::dict e;
    e["name"] = p.name;
    e["access"] = p.access;
    props.append(e);
  }
  d["methods"] = methods;
  d["properties"] = props;
  return d;
}

py::dict article_value(const HelpArticleAnswer& a) {
  using Kind = HelpArticleAnswer::Kind;
  py::dict d;
  // Each failure returns its own small set of keys, and only Article goes on past the switch. A
  // new Kind without a case would also fall through and be shown as found.
  switch (a.kind) {
    case Kind::NoArchive:
      d["found"] = false;
      d["error"] = a.error;
      return d;
    case Kind::NoMatch:
      d["found"] = false;
      d["query"] = shorten_for_message(a.query);
      d["error"] = a.error;
      return d;
    case Kind::NoMember:
      d["found"] = false;
      d["page"] = shorten_for_message(a.page);
      d["error"] = a.error;
      return d;
    case Kind::Article:
      break;
  }
  d["found"] = true;
  d["page"] = a.page;
  d["title"] = a.title;
  d["section"] = a.section;
  d["length_chars"] = a.length_chars;
  d["truncated"] = a.truncated;
  d["content"] = a.content;
  py::list rel;
  for (const auto& r : a.related_articles) {
    py::dict e;
    e["page"] = r.page;
    e["title"] = r.title;
    e["section"] = r.section;
    rel.append(e);
  }
  d["related_articles"] = rel;
  return d;
}

}  // namespace orvela::lorebook::binding

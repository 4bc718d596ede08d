// SPDX-License-Identifier: MIT
// The card of one interface: the class row found by name (case of Latin letters ignored), its members
// by owning class within the same source, methods before properties, each group in byte order of the
// name. Without such a class, the shortest class names that contain the request are suggested.
#include <algorithm>

#include "lorebook/database.h"
#include "lorebook/errors.h"
#include "lorebook/text.h"
#include "lorebook/tools.h"

namespace orvela::lorebook {

const ToolDecl kInspectSdkInterfaceDecl{
    "inspect_sdk_interface",
    {{"interface_name", "str"},
     {"method_filter", "Optional[str]", nullptr},
     {"source", "str", "auto"},
     {"limit", "int", 80}},
    "Dict[str, Any]",
    "Возвращает карточку интерфейса/класса KOMPAS SDK (`IExtrusion`, `ksPart`, `ksDocument2D`,\n"
    "`ILoft`, `ksCutEvolutionDefinition` и др.): описание, базовый класс, методы с сигнатурами и свойства.",
    AnnotationKind::Omitted};

namespace {

// Runs inside read_index and may be repeated after a rebuild, so the answer is put together from
// nothing on each call.
InterfaceAnswer read_card(const IndexStatus& status, const std::string& name,
                          const std::optional<std::string>& method_filter, const std::string& source,
                          long long limit) {
  Database db = Database::open_read(status.db_path);
  // A request longer than the longest LIKE pattern could only be contained in a text as long as
  // itself: such a pattern is not run and finds nothing.
  const size_t pattern_limit = static_cast<size_t>(db.like_pattern_limit());
  // `cond` adds a second placeholder to both class queries; each must bind parameter 2 under this
  // same flag.
  const bool filtered = source != "auto";
  const std::string cond = filtered ? " AND source = ?" : "";

  InterfaceAnswer out;
  struct ClassRow {
    std::string source, name, signature, summary, extra_ref;
  };
  std::vector<ClassRow> classes;
  {
    // The order decides the answer: the first row becomes the card, so api7 wins over api5 and
    // ksapi when several sources have the class.
    Statement st = db.prepare("SELECT * FROM entries\nWHERE kind = 'class' AND name = ? COLLATE NOCASE" + cond +
                              "\nORDER BY CASE source WHEN 'api7' THEN 0 WHEN 'api5' THEN 1 WHEN 'ksapi' THEN 2 "
                              "ELSE 3 END");
    st.bind(1, name);
    if (filtered) st.bind(2, source);
    // The query selects every column, so positions are looked up by name and do not depend on the
    // table's column order.
    const int c_source = st.column("source"), c_name = st.column("name"), c_sig = st.column("signature"),
              c_sum = st.column("summary"), c_ref = st.column("extra_ref");
    while (st.step())
      classes.push_back({st.text(c_source), st.text(c_name), st.text(c_sig), st.text(c_sum), st.text(c_ref)});
  }

  // The two extra bytes are the `%` signs around the name. With a limit of 50000, a name of 49998
  // bytes still runs and one of 49999 returns here without suggestions, where SQLite would refuse
  // the pattern.
  if (classes.empty() && name.size() + 2 > pattern_limit) {
    out.found = false;
    out.interface_name = name;
    return out;
  }
  if (classes.empty()) {
    // The shortest names come first because they add the least to the requested text; at most 12
    // are returned.
    Statement st = db.prepare("SELECT source, name, signature, summary FROM entries\nWHERE kind = 'class' AND name "
                              "LIKE ? COLLATE NOCASE" +
                              cond + "\nORDER BY LENGTH(name) ASC\nLIMIT 12");
    st.bind(1, "%" + name + "%");
    if (filtered) st.bind(2, source);
    while (st.step()) out.suggestions.push_back({st.text(0), st.text(1), text::prefix(st.text(3), 160)});
    out.found = false;
    out.interface_name = name;
    return out;
  }

  // Both empty cases have returned above, so a first row exists, and `classes` no longer grows, so
  // the reference stays valid.
  const ClassRow& chosen = classes.front();
  for (size_t i = 1; i < classes.size(); ++i) out.also_available_in.push_back(classes[i].source);
  // A missing filter and a blank one both become the empty string, which means no filter.
  const std::string filter = text::strip(method_filter.value_or(""));

  // A filter too long for LIKE leaves the member lists empty, while the class description and the
  // total below are still filled in.
  if (filter.size() + 2 <= pattern_limit) {
    std::string sql =
        "SELECT kind, name, signature, summary, extra_ref FROM entries\n"
        "WHERE source = ? AND parent = ? COLLATE NOCASE AND kind IN ('method', 'property')\n";
    if (!filter.empty())
      sql += "AND (name LIKE ? COLLATE NOCASE OR summary LIKE ? COLLATE NOCASE OR signature LIKE ? COLLATE NOCASE)\n";
    // "method" sorts before "property" and the limit covers both together: with a limit of 80, a
    // class of 100 methods shows no properties.
    sql += "ORDER BY kind ASC, name ASC\nLIMIT ?";
    Statement st = db.prepare(sql);
    // The running number follows the order of the placeholders: source 1, parent 2, then the limit
    // as 3, or the three patterns as 3 to 5 and the limit as 6. A new condition must be bound at
    // its own place in that order.
    int p = 1;
    st.bind(p++, chosen.source);
    st.bind(p++, chosen.name);
    if (!filter.empty()) {
      const std::string pattern = "%" + filter + "%";
      for (int k = 0; k < 3; ++k) st.bind(p++, pattern);
    }
    st.bind(p++, limit);
    while (st.step()) {
      if (st.text(0) == "method") {
        // The documentation starts out absent and is set only when there is text, so an empty
        // column does not become an empty `doc`.
        MethodEntry m{st.text(1), st.text(2), std::nullopt};
        std::string doc = st.text(3);
        if (!doc.empty()) m.doc = doc;
        out.methods.push_back(std::move(m));
      } else {
        // A property stored without an access mode is shown as "ro".
        std::string access = st.text(4);
        out.properties.push_back({st.text(1), access.empty() ? std::string("ro") : access});
      }
    }
  }
  {
    // Counted without the filter and the limit, so the caller can tell how many members the lists
    // left out.
    Statement st = db.prepare(
        "SELECT COUNT(*) FROM entries\nWHERE source = ? AND parent = ? COLLATE NOCASE AND kind IN ('method', "
        "'property')");
    st.bind(1, chosen.source);
    st.bind(2, chosen.name);
    if (st.step()) out.total_members = st.integer(0);
  }

  out.found = true;
  // The stored spelling replaces the requested one: a request for "iextrusion" is answered as
  // "IExtrusion" when the class is stored so.
  out.interface_name = chosen.name;
  out.source = chosen.source;
  out.signature = chosen.signature;
  out.base_class = chosen.extra_ref;
  out.description = chosen.summary;
  if (!filter.empty()) out.method_filter = filter;
  return out;
}

}  // namespace

// Blank input is refused here, since an empty name would turn the suggestion pattern into "%%",
// which matches every class.
std::string interface_request(const std::string& interface_name) {
  std::string name = text::strip(interface_name);
  if (name.empty()) throw InvalidRequest("Укажите `interface_name`, например `IExtrusion` или `ksPart`.");
  return name;
}

InterfaceAnswer inspect_sdk_interface(const std::string& interface_name, const std::optional<std::string>& method_filter,
                                      const std::string& source, long long limit) {
  const std::string name = interface_request(interface_name);
  // SQLite reads a negative LIMIT as no limit at all; the lower bound of 1 rules that out.
  limit = std::clamp(limit, 1LL, 200LL);

  return read_index([&](const IndexStatus& status) { return read_card(status, name, method_filter, source, limit); });
}

}  // namespace orvela::lorebook

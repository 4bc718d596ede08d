// SPDX-License-Identifier: MIT
#include "automation/wire/typelib.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace orvela::typelib {

using Json = nlohmann::ordered_json;

// Turns a Library into the JSON text of a type-library file and back. to_text builds the document,
// from_text checks the format mark and rebuilds the structure, and load_file hands a file's whole
// contents to from_text with the path as the name for error messages. Both directions must use the
// same keys and the same format string.
std::string to_text(const Library& lib) {
  Json j;
  // An ordered_json keeps its keys in insertion order, so the order of these assignments is the
  // order in the file.
  j["format"] = "orvela-typelib-1";
  j["name"] = lib.name;
  j["guid"] = lib.guid;
  j["lcid"] = lib.lcid;
  j["major"] = lib.major;
  j["minor"] = lib.minor;
  j["doc"] = lib.doc;
  Json ifs = Json::array();
  for (const auto& i : lib.interfaces) {
    Json ji = {{"name", i.name}, {"iid", i.iid}, {"doc", i.doc}};
    Json ms = Json::array();
    for (const auto& m : i.members) {
      Json jm = {{"name", m.name}, {"kind", m.kind == MemberKind::Method ? "method" : "property"}};
      if (m.kind == MemberKind::Method)
        jm["params"] = m.params;
      else
        jm["readonly"] = m.readonly;
      jm["doc"] = m.doc;
      // Left out when empty; from_text reads the absent key back as an empty string.
      if (!m.returns.empty()) jm["returns"] = m.returns;
      ms.push_back(std::move(jm));
    }
    ji["members"] = std::move(ms);
    ifs.push_back(std::move(ji));
  }
  j["interfaces"] = std::move(ifs);
  return j.dump(1);
}

Library from_text(const std::string& text, const std::string& origin) {
  Json j;
  try {
    j = Json::parse(text);
  } catch (const std::exception& e) {
    throw std::runtime_error("not a type library: " + origin);
  }
  // value() throws its own type error on anything but an object, so is_object() has to come first.
  if (!j.is_object() || j.value("format", "") != "orvela-typelib-1")
    throw std::runtime_error("not a type library: " + origin);
  Library lib;
  lib.name = j.value("name", "");
  lib.guid = j.value("guid", "");
  lib.lcid = j.value("lcid", 0);
  lib.major = j.value("major", 1);
  lib.minor = j.value("minor", 0);
  lib.doc = j.value("doc", "");
  // A missing list reads as an empty one, giving a library without interfaces.
  for (const auto& ji : j.value("interfaces", Json::array())) {
    Interface i{ji.value("name", ""), ji.value("iid", ""), ji.value("doc", ""), {}};
    for (const auto& jm : ji.value("members", Json::array())) {
      Member m;
      m.name = jm.value("name", "");
      // Only "property" makes a property; a missing or unknown kind reads as a method.
      m.kind = jm.value("kind", "method") == "property" ? MemberKind::Property : MemberKind::Method;
      if (jm.contains("params")) m.params = jm["params"].get<std::vector<std::string>>();
      m.readonly = jm.value("readonly", false);
      m.doc = jm.value("doc", "");
      m.returns = jm.value("returns", "");
      i.members.push_back(std::move(m));
    }
    lib.interfaces.push_back(std::move(i));
  }
  return lib;
}

Library load_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open type library " + path);
  std::stringstream ss;
  ss << in.rdbuf();
  return from_text(ss.str(), path);
}

}  // namespace orvela::typelib

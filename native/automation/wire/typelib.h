// SPDX-License-Identifier: MIT
// Our type-library file format (kAPI5.tlb, kAPI7.tlb): a JSON document describing one library and its
// interfaces, written by the host from its own interface tables and read by the client to generate the
// typed wrapper modules. Layout:
//   {"format": "orvela-typelib-1", "name": "Kompas6API5", "guid": "{...}", "lcid": 0, "major": 1,
//    "minor": 0, "doc": "...",
//    "interfaces": [{"name": "KompasObject", "iid": "{...}", "doc": "...",
//                    "members": [{"name": "ActiveDocument3D", "kind": "method", "params": [], "doc": "...",
//                                 "returns": "ksDocument3D"},
//                                {"name": "Visible", "kind": "property", "readonly": false, "doc": "..."}]}]}
#pragma once

#include <string>
#include <vector>

namespace orvela::typelib {

enum class MemberKind { Method, Property };

struct Member {
  std::string name;
  MemberKind kind = MemberKind::Method;
  std::vector<std::string> params;  // parameter names of a method, in order
  bool readonly = false;            // properties only
  std::string doc;                  // Russian description
  std::string returns;              // interface a method answers with, when it answers an object
};

struct Interface {
  std::string name;
  std::string iid;
  std::string doc;
  std::vector<Member> members;
};

struct Library {
  std::string name;
  std::string guid;
  int lcid = 0;
  int major = 1;
  int minor = 0;
  std::string doc;
  std::vector<Interface> interfaces;
};

std::string to_text(const Library& lib);
// Throws std::runtime_error naming the file when the text is not a type library of this format.
Library from_text(const std::string& text, const std::string& origin);
Library load_file(const std::string& path);

}  // namespace orvela::typelib

// SPDX-License-Identifier: MIT
// The chat client's kept texts: the JSON texts of the items of the last `messages` and `tools` values a
// client sent. A turn sends the same tool list and the same conversation, one step longer, with every
// request, and encoding them (the tool list's Russian descriptions, the guide in the system message) is
// most of a request's own cost. An item's text is reused only while nothing in the item can have changed
// since the text was made:
//   - every dictionary in it is watched (PyDict_Watch), and any change to any watched dictionary, ours
//     or another client's, counts in `dict_changes`; a text made before the last such change is stale;
//   - lists cannot be watched: the item pointers of every list in it are kept, and compared;
//   - leaves are texts, numbers, booleans and None, which cannot change.
// The item holds every container it names, so none can be freed and its address taken by another
// object. Anything else in an item (a tuple, a subclass, a key that is no text) leaves that item to be
// encoded anew at every request, as does an interpreter without dictionary watchers (before 3.12, or
// with all of its watchers taken). Walking the item's objects instead would touch each of a tool list's
// thousands of objects at every request; the kept pointers are C++ vectors, so the worker's garbage
// collection after each tool job has no copy of them to walk.
// The texts the last client to end had kept serve the next client's first request: the panel makes an
// agent, and so a client, for every turn, and a turn's first request would otherwise write the whole tool
// list anew (items are reused only where they are the same JSON, as within one client).
// Everything here is touched with the GIL held.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvela::thinkwire {

struct KeptList {
  PyObject* list;                // held by EncodedItem::held
  std::vector<PyObject*> items;  // as they were when the text was made
};

struct EncodedItem {
  bool kept = false;
  std::uint64_t changes = 0;           // dict_changes when the text was made
  std::vector<pybind11::object> held;  // the item and every container in it
  std::vector<KeptList> lists;
  std::string text;
};

// The kept texts of one client.
struct KeptTexts {
  std::vector<EncodedItem> messages, tools;
};

// How one item is written when its kept text cannot be used.
using ItemEncoder = std::function<std::string(pybind11::handle)>;

// Appends the text of `list` as json.dumps writes it ("[" items joined by ", " "]") to `body`, each item's
// text taken from `kept` while it is unchanged and from `encode` otherwise; `kept` ends holding the
// list's items.
void append_list(PyObject* list, std::vector<EncodedItem>& kept, std::string& body, const ItemEncoder& encode);

// Hands the texts of a client that ends to the next client (`kept` ends empty). The texts replaced are let
// go only once the new ones are in place, since letting go of an object may run Python code.
void leave_behind(KeptTexts& kept);

// The texts the last client to end left behind, taken (empty when there are none).
KeptTexts take_left_behind();

}  // namespace orvela::thinkwire

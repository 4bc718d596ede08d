// SPDX-License-Identifier: MIT
// The chat client's kept texts (kept_texts.h says when a kept text may be reused).
#include "thinkwire/kept_texts.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace orvela::thinkwire {

namespace py = pybind11;

namespace {

// The texts the last client to end had kept; left alive at exit.
KeptTexts* left_behind = nullptr;

// Changes to watched dictionaries so far; counted with the GIL held, by the watcher's callback. A
// dictionary's end is no change: a kept item holds every dictionary in it, so the one that ends is in
// no kept item any more.
std::uint64_t dict_changes = 0;

#if PY_VERSION_HEX >= 0x030C0000
int count_dict_change(PyDict_WatchEvent event, PyObject*, PyObject*, PyObject*) {
  if (event != PyDict_EVENT_DEALLOCATED) ++dict_changes;
  return 0;
}

// The watcher of the kept items' dictionaries, made on first use; -1 when the interpreter has none free.
int dict_watcher() {
  static const int id = [] {
    const int got = PyDict_AddWatcher(count_dict_change);
    if (got < 0) PyErr_Clear();
    return got;
  }();
  return id;
}
#else
int dict_watcher() { return -1; }
#endif

bool json_leaf(PyObject* v) {
  return v == Py_None || PyBool_Check(v) || PyLong_CheckExact(v) || PyFloat_CheckExact(v) || PyUnicode_CheckExact(v);
}

// Records what `v` holds into `item` (watching its dictionaries, keeping its lists' items); false when
// something in it is not a plain JSON value, or when it contains itself (`path`: the containers being
// recorded) or is nested deeper than any message or tool is: json's own encoder then decides.
constexpr size_t kMaxKeptDepth = 64;

bool record_item(PyObject* v, int watcher, EncodedItem& item, std::vector<PyObject*>& path) {
  const bool dict = PyDict_CheckExact(v);
  if (!dict && !PyList_CheckExact(v)) return json_leaf(v);
  if (path.size() >= kMaxKeptDepth || std::find(path.begin(), path.end(), v) != path.end()) return false;
  path.push_back(v);
  item.held.push_back(py::reinterpret_borrow<py::object>(v));
  bool plain = true;
  if (dict) {
#if PY_VERSION_HEX >= 0x030C0000
    if (PyDict_Watch(watcher, v) < 0) {
      PyErr_Clear();
      plain = false;
    }
#endif
    PyObject *key, *value;
    Py_ssize_t pos = 0;
    while (plain && PyDict_Next(v, &pos, &key, &value)) {
      plain = PyUnicode_CheckExact(key) && record_item(value, watcher, item, path);
    }
  } else {
    PyObject** items = PySequence_Fast_ITEMS(v);
    const Py_ssize_t n = PyList_GET_SIZE(v);
    item.lists.push_back(KeptList{v, std::vector<PyObject*>(items, items + n)});
    for (Py_ssize_t i = 0; plain && i < n; ++i) plain = record_item(items[i], watcher, item, path);
  }
  path.pop_back();
  return plain;
}

// Whether `kept` still holds what it held when its text was made.
bool as_made(const EncodedItem& kept) {
  if (!kept.kept || kept.changes != dict_changes) return false;
  for (const KeptList& l : kept.lists) {
    const size_t n = static_cast<size_t>(PyList_GET_SIZE(l.list));
    if (n != l.items.size() ||
        (n && std::memcmp(PySequence_Fast_ITEMS(l.list), l.items.data(), n * sizeof(PyObject*)) != 0)) {
      return false;
    }
  }
  return true;
}

bool unchanged(const EncodedItem& kept, PyObject* item) {
  return kept.kept && kept.held.front().ptr() == item && as_made(kept);
}

// Whether two plain JSON values (as record_item accepts them) have the same JSON text: the same types,
// keys in the same order, equal texts and numbers (a float to the bit, so 0.0 and -0.0 differ as their
// texts do). No Python code runs here.
bool same_json(PyObject* a, PyObject* b) {
  if (a == b) return true;
  if (Py_TYPE(a) != Py_TYPE(b)) return false;
  if (PyUnicode_CheckExact(a)) return PyUnicode_Compare(a, b) == 0;
  if (PyLong_CheckExact(a)) return PyObject_RichCompareBool(a, b, Py_EQ) == 1;
  if (PyFloat_CheckExact(a)) {
    const double x = PyFloat_AS_DOUBLE(a), y = PyFloat_AS_DOUBLE(b);
    return std::memcmp(&x, &y, sizeof x) == 0;
  }
  if (PyList_CheckExact(a)) {
    const Py_ssize_t n = PyList_GET_SIZE(a);
    if (n != PyList_GET_SIZE(b)) return false;
    for (Py_ssize_t i = 0; i < n; ++i) {
      if (!same_json(PyList_GET_ITEM(a, i), PyList_GET_ITEM(b, i))) return false;
    }
    return true;
  }
  if (PyDict_CheckExact(a)) {
    if (PyDict_GET_SIZE(a) != PyDict_GET_SIZE(b)) return false;
    PyObject *ka, *va, *kb, *vb;
    Py_ssize_t pa = 0, pb = 0;
    while (PyDict_Next(a, &pa, &ka, &va)) {
      if (!PyDict_Next(b, &pb, &kb, &vb) || !same_json(ka, kb) || !same_json(va, vb)) return false;
    }
    return true;
  }
  return false;  // None, True and False are single objects: equal only when identical
}

}  // namespace

void append_list(PyObject* list, std::vector<EncodedItem>& kept, std::string& body, const ItemEncoder& encode) {
  const int watcher = dict_watcher();
  body += '[';
  // The length is read at every item, as json's own encoder does.
  size_t i = 0;
  for (; static_cast<Py_ssize_t>(i) < PyList_GET_SIZE(list); ++i) {
    // A strong reference: encoding may run Python code (a subclass's methods) that changes the list.
    py::object item = py::reinterpret_borrow<py::object>(PyList_GET_ITEM(list, static_cast<Py_ssize_t>(i)));
    if (kept.size() <= i) kept.emplace_back();
    if (!unchanged(kept[i], item.ptr())) {
      // What the item holds is recorded before it is encoded: a change made meanwhile makes the text stale.
      EncodedItem fresh;
      fresh.changes = dict_changes;
      fresh.held.push_back(item);
      std::vector<PyObject*> path;
      fresh.kept = watcher >= 0 && record_item(item.ptr(), watcher, fresh, path);
      if (!fresh.kept) fresh = EncodedItem{};
      // A new object with the same contents as the item this place held before (the next turn's copy of
      // the tool list, its system message) is written as that item was.
      const bool same = fresh.kept && as_made(kept[i]) && same_json(item.ptr(), kept[i].held.front().ptr());
      fresh.text = same ? std::move(kept[i].text) : encode(item);
      kept[i] = std::move(fresh);
    }
    if (i) body += ", ";
    body += kept[i].text;
  }
  kept.resize(i);
  body += ']';
}


void leave_behind(KeptTexts& kept) {
  if (kept.messages.empty() && kept.tools.empty()) return;
  std::unique_ptr<KeptTexts> older(left_behind);
  left_behind = new KeptTexts(std::move(kept));
  kept = KeptTexts{};
}

KeptTexts take_left_behind() {
  if (!left_behind) return {};
  std::unique_ptr<KeptTexts> taken(left_behind);
  left_behind = nullptr;
  return std::move(*taken);
}

}  // namespace orvela::thinkwire

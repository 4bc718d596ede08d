// SPDX-License-Identifier: MIT
// Tool calls that a model writes into its reply text, <tool_call>{"name": ..., "arguments": ...}</tool_call>,
// as local Qwen models do. The pattern is CPython's own re, so what matches is exactly what the step loop
// also removes from the reply before showing it as the model's thought; a malformed block is skipped
// and never fails the reply.
#include "thinkwire/agent.h"

namespace orvela::thinkwire {

py::object compile_tool_call_tag_re() {
  py::module_ re = py::module_::import("re");
  return re.attr("compile")(R"(<tool_call>\s*(\{.*?\})\s*</tool_call>)", re.attr("DOTALL"));
}

py::object parse_qwen_xml_tool_calls(py::object text) {
  py::list out;
  if (text.is_none() || !py::bool_(text) || !text.contains("<tool_call>")) return out;
  py::object loads = py::module_::import("json").attr("loads");
  py::object pattern = thinkwire_module().attr("_TOOL_CALL_TAG_RE");
  long number = 0;
  for (py::handle match : pattern.attr("finditer")(text)) {
    ++number;  // every block takes its number, also one skipped below
    try {
      py::object obj = loads(match.attr("group")(1));
      if (!PyDict_Check(obj.ptr()) || !obj.contains("name")) continue;
      py::object args = obj.attr("get")("arguments", py::dict());
      if (PyUnicode_Check(args.ptr())) args = loads(args);
      py::dict record;
      record["id"] = "qwen_tc_" + std::to_string(number);
      record["name"] = py::str(obj["name"]);
      record["arguments"] = PyDict_Check(args.ptr()) ? args : py::dict();
      out.append(record);
    } catch (py::error_already_set& e) {
      if (!e.matches(PyExc_Exception)) throw;
    }
  }
  return out;
}

}  // namespace orvela::thinkwire

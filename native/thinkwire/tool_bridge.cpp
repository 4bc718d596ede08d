// SPDX-License-Identifier: MIT
// The bridge between the turn and the tool server: the tool list as chat-completions function schemas,
// one tool call split into conversation text and picture data URLs, and the snapshot of the open
// document. Tools and blocks are read through their attributes only, as the server's objects are.
#include "thinkwire/agent.h"
#include "thinkwire/native_coroutine.h"
#include "tooling/py_attrs.h"
#include "tooling/py_errors.h"

namespace orvela::thinkwire {

namespace {

// getattr(o, name, None), and None also for an attribute that is there but empty.
py::object filled_attr(py::handle o, const char* name) {
  py::object v = orvela::pytool::attr_or(o, name, py::none());
  return !v.is_none() && py::bool_(v) ? v : py::object(py::none());
}

Coroutine tools_schema_body() {
  py::object listing = thinkwire_module().attr("mcp").attr("list_tools")();
  py::object tools = co_await awaited(std::move(listing));
  py::list out;
  for (py::handle tool : tools) {
    py::object schema = filled_attr(tool, "inputSchema");
    if (schema.is_none()) schema = filled_attr(tool, "input_schema");
    if (schema.is_none()) {
      py::dict fresh;
      fresh["type"] = "object";
      fresh["properties"] = py::dict();
      schema = fresh;
    }
    py::object name = tool.attr("name");
    py::object description = tool.attr("description");
    py::dict function;
    function["name"] = name;
    function["description"] = !description.is_none() && py::bool_(description) ? description : py::str("");
    function["parameters"] = schema;
    py::dict entry;
    entry["type"] = "function";
    entry["function"] = function;
    // The list lives through the turn, walked by the worker's collection after every job: its own
    // containers are taken out of those walks (a schema from our server already is; another's is left).
    PyObject_GC_UnTrack(function.ptr());
    PyObject_GC_UnTrack(entry.ptr());
    out.append(entry);
  }
  PyObject_GC_UnTrack(out.ptr());
  co_return out;
}

Coroutine execute_body(py::object tool_name, py::object arguments) {
  py::object call = thinkwire_module().attr("mcp").attr("call_tool")(tool_name, arguments);
  py::object answer = co_await awaited(std::move(call));
  py::object content = orvela::pytool::has_attr(answer, "content") ? py::object(answer.attr("content")) : answer;
  if (!PyList_Check(content.ptr()) && !PyTuple_Check(content.ptr())) content = py::make_tuple(content);
  py::list texts, pictures;
  for (py::handle item : content) {
    py::object kind = orvela::pytool::attr_or(item, "type", py::none());
    if (PyUnicode_Check(kind.ptr()) && kind.equal(py::str("text"))) {
      texts.append(orvela::pytool::attr_or(item, "text", py::str("")));
    } else if (PyUnicode_Check(kind.ptr()) && kind.equal(py::str("image"))) {
      py::object data = orvela::pytool::attr_or(item, "data", py::str(""));
      py::object mime = filled_attr(item, "mimeType");
      if (mime.is_none()) mime = orvela::pytool::has_attr(item, "mime_type") ? py::object(item.attr("mime_type")) : py::str("image/png");
      if (py::bool_(data)) {
        pictures.append(py::str("data:") + py::str(mime) + py::str(";base64,") + py::str(data));
      }
    } else if (PyUnicode_Check(item.ptr())) {
      texts.append(item);
    }
  }
  // join() refuses a text block whose text is no text, as the tool's error.
  py::object text = texts.empty() ? py::object(py::str("{}")) : py::object(py::str("\n").attr("join")(texts));
  co_return py::make_tuple(text, pictures);
}

}  // namespace

py::object get_openai_tools_schema() { return to_python(tools_schema_body(), "get_openai_tools_schema"); }

py::object execute_mcp_tool(py::object tool_name, py::object arguments) {
  return to_python(execute_body(std::move(tool_name), std::move(arguments)), "_execute_mcp_tool");
}

py::object safe_get_active_context() {
  try {
    py::module_ tw = thinkwire_module();
    py::object snapshot = tw.attr("partwright").attr("get_active_document_snapshot");
    return tw.attr("kompas_worker").attr("execute")(snapshot, py::arg("timeout") = 4.0);
  } catch (py::error_already_set& e) {
    if (!orvela::pytool::ordinary_error(e)) throw;
  } catch (std::exception&) {
  }
  return py::none();
}

}  // namespace orvela::thinkwire

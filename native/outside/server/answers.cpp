// SPDX-License-Identifier: MIT
// The server's answers. A picture that cannot be read costs its image block, never the result: the text
// block already says what the tool did.
#include "answers.h"

#include <fstream>
#include <iterator>
#include <string>
#include <unordered_map>

#include "tool_layer.h"

namespace orvela::server {

namespace {

// The media type of a picture file from its first bytes; PNG unless it is plainly a JPEG.
const char* media_type(const std::string& bytes) {
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[2]) == 0xFF) {
    return "image/jpeg";
  }
  return "image/png";
}

// The picture path a result names, or the empty text.
std::string picture_path(const OfferedTool& tool, py::handle result) {
  if (!py::isinstance<py::dict>(result)) return {};
  py::dict d = py::reinterpret_borrow<py::dict>(result);
  py::object path;
  if (tool.picture == PictureKind::image_path) {
    if (d.contains("image_path")) path = d["image_path"];
  } else if (tool.picture == PictureKind::rendered_images) {
    if (d.contains("rendered_images")) {
      py::object images = d["rendered_images"];
      if (py::isinstance<py::list>(images) || py::isinstance<py::tuple>(images)) {
        py::sequence seq = py::reinterpret_borrow<py::sequence>(images);
        if (py::len(seq) > 0) path = seq[0];
      }
    }
  }
  if (!path || !py::isinstance<py::str>(path)) return {};
  try {
    return path.cast<std::string>();
  } catch (const py::cast_error&) {
    return {};
  }
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

void bind_answer_types(py::module_& m) {
  py::class_<ToolEntry>(m, "Tool", "Инструмент сервера: name, description, inputSchema.")
      .def_readonly("name", &ToolEntry::name)
      .def_readonly("description", &ToolEntry::description)
      .def_readonly("inputSchema", &ToolEntry::inputSchema)
      .def("__repr__", [](const ToolEntry& t) { return "Tool(name=" + py::repr(t.name).cast<std::string>() + ")"; });
  py::class_<TextBlock>(m, "TextContent", "Текстовый блок ответа: type \"text\", text.")
      .def_readonly("type", &TextBlock::type)
      .def_readonly("text", &TextBlock::text)
      .def("__repr__", [](const TextBlock& b) { return "TextContent(text=" + py::repr(b.text).cast<std::string>() + ")"; });
  py::class_<ImageBlock>(m, "ImageContent", "Блок-картинка ответа: type \"image\", data (Base64), mimeType.")
      .def_readonly("type", &ImageBlock::type)
      .def_readonly("data", &ImageBlock::data)
      .def_readonly("mimeType", &ImageBlock::mimeType)
      .def("__repr__", [](const ImageBlock& b) {
        return "ImageContent(mimeType=" + py::repr(b.mimeType).cast<std::string>() + ", " +
               std::to_string(py::len(b.data)) + " символов Base64)";
      });
  py::class_<CallResult>(m, "CallToolResult", "Ответ на вызов инструмента: content (список блоков), isError.")
      .def_readonly("content", &CallResult::content)
      .def_readonly("isError", &CallResult::isError)
      .def("__repr__", [](const CallResult& r) {
        return "CallToolResult(content=" + py::repr(r.content).cast<std::string>() + ")";
      });
}

py::object tool_entry(const OfferedTool& tool) {
  // The agent lists the tools at the start of every turn. The schema is made from the declaration once;
  // every listing gets a copy of its own, so a caller that changes one changes no later listing.
  struct Made {
    py::object name, description, schema;
  };
  static auto* made_once = new std::unordered_map<const OfferedTool*, Made>();  // left alive at exit
  auto found = made_once->find(&tool);
  if (found == made_once->end()) {
    py::object tree = pytool::json_to_python(tool.schema);
    pytool::untrack_json_tree(tree);
    found = made_once->emplace(&tool, Made{py::str(tool.name), py::str(tool.description), tree}).first;
  }
  const Made& m = found->second;
  return py::cast(ToolEntry{m.name, m.description, pytool::copy_json_tree(m.schema)});
}

py::object tool_answer(const OfferedTool& tool, py::handle result) {
  // What json.dumps(result, ensure_ascii=False, default=str) makes, without a new encoder for every call.
  // Made under the GIL, not as a function's static: a static's guard held while Python runs could
  // deadlock with a second thread waiting for the guard with the GIL. Left alive at exit.
  static py::object* encoder = nullptr;
  if (!encoder) {
    py::object made = py::module_::import("json").attr("JSONEncoder")(
        py::arg("ensure_ascii") = false, py::arg("default") = py::module_::import("builtins").attr("str"));
    if (!encoder) encoder = new py::object(std::move(made));
  }
  py::object text = encoder->attr("encode")(result);
  CallResult answer;
  answer.content.append(py::cast(TextBlock{py::str("text"), text}));
  if (tool.picture != PictureKind::none) {
    const std::string path = picture_path(tool, result);
    std::string bytes;
    if (!path.empty()) {
      py::gil_scoped_release unlocked;
      bytes = read_file(path);
    }
    if (!bytes.empty()) {
      py::object b64 = py::module_::import("binascii").attr("b2a_base64")(py::bytes(bytes), py::arg("newline") = false);
      answer.content.append(py::cast(ImageBlock{py::str("image"), b64.attr("decode")("ascii"), py::str(media_type(bytes))}));
    }
  }
  return py::cast(std::move(answer));
}

py::dict answer_as_dict(py::handle answer) {
  const auto& r = answer.cast<const CallResult&>();
  py::list content;
  for (py::handle block : r.content) {
    py::dict d;
    if (py::isinstance<TextBlock>(block)) {
      const auto& t = block.cast<const TextBlock&>();
      d["type"] = t.type;
      d["text"] = t.text;
    } else {
      const auto& i = block.cast<const ImageBlock&>();
      d["type"] = i.type;
      d["data"] = i.data;
      d["mimeType"] = i.mimeType;
    }
    content.append(d);
  }
  py::dict out;
  out["content"] = content;
  out["isError"] = py::bool_(r.isError);
  return out;
}

}  // namespace orvela::server

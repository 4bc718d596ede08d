// SPDX-License-Identifier: MIT
#include "files/drawing_format.h"

#include <climits>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "automation/wire/registry.h"
#include "core/error_codes.h"
#include "files/document_file.h"

namespace hostsim::files {
namespace {

using Json = nlohmann::ordered_json;
using model::DimensionKind;

// Converts a 2D document between its model and a text made of a header line and a JSON body.
// Loading passes the file's whole text to parse_drawing, which settles the header and version
// before it parses the body and reads the views. The field readers below know no path and throw
// plain runtime errors; parse_drawing catches these and rethrows them as a FileError naming the
// file. Saving mirrors this through write_view, so the order of numbers in each row must stay the
// same in write_view and read_view.
FileError damaged(const std::string& path, const std::string& why) { return damaged_file(path, why); }

const char* kind_word(DimensionKind k) {
  switch (k) {
    case DimensionKind::Linear: return "linear";
    case DimensionKind::Diametral: return "diametral";
    case DimensionKind::Radial: return "radial";
    case DimensionKind::Angle: return "angle";
  }
  // Reached just for a value outside the enumerators. Without a default label, a compiler can
  // still warn when a new kind is not handled above.
  return "linear";
}

// Inverse of kind_word, so a new kind needs a line in both. A dimension without "kind" arrives as
// an empty word and is refused.
DimensionKind kind_of(const std::string& w) {
  if (w == "linear") return DimensionKind::Linear;
  if (w == "diametral") return DimensionKind::Diametral;
  if (w == "radial") return DimensionKind::Radial;
  if (w == "angle") return DimensionKind::Angle;
  throw std::runtime_error("неизвестный вид размера «" + w + "»");
}

// The fixed-length number row `n` of a list field, numbers only.
std::vector<double> row(const Json& j, size_t n) {
  // The exact length is checked here, so read_view can index the returned numbers without checks
  // of its own.
  if (!j.is_array() || j.size() != n) throw std::runtime_error("строка из " + std::to_string(n) + " чисел ожидалась");
  std::vector<double> out;
  for (const auto& v : j) {
    if (!v.is_number()) throw std::runtime_error("ожидалось число");
    out.push_back(v.get<double>());
  }
  return out;
}

const Json& list(const Json& o, const char* key) {
  // Static because the function returns a reference: the empty list must outlive the call while
  // the caller iterates over it.
  static const Json empty = Json::array();
  if (!o.contains(key)) return empty;
  const Json& j = o.at(key);
  if (!j.is_array()) throw std::runtime_error(std::string("поле ") + key + " не список");
  return j;
}

double number(const Json& o, const char* key, double dflt = 0) {
  // Just an absent key takes the default; a key that is present but null or text is refused.
  if (!o.contains(key)) return dflt;
  if (!o.at(key).is_number()) throw std::runtime_error(std::string("поле ") + key + " не число");
  return o.at(key).get<double>();
}

std::string text(const Json& o, const char* key) {
  if (!o.contains(key)) return "";
  if (!o.at(key).is_string()) throw std::runtime_error(std::string("поле ") + key + " не текст");
  return o.at(key).get<std::string>();
}

// Turns a number into an int without rounding: 3.0 gives 3, while 3.5 is refused. Also used for
// view numbers and dimension signs, and the error text speaks of a line style for these too. The
// negated range test catches NaN as well, since comparisons with NaN are false.
int style_of(double v) {
  // The range is checked first: converting a number beyond int is undefined.
  if (!(v >= INT_MIN && v <= INT_MAX) || v != static_cast<double>(static_cast<int>(v)))
    throw std::runtime_error("стиль линии не целое число");
  return static_cast<int>(v);
}

model::DrawingView read_view(const Json& j) {
  if (!j.is_object()) throw std::runtime_error("вид не объект");
  model::DrawingView v;
  v.number = style_of(number(j, "number", 0));
  v.name = text(j, "name");
  // The default is 1 here, not 0, because a scale of 0 would collapse the view's geometry to a
  // point.
  v.scale = number(j, "scale", 1.0);
  v.x = number(j, "x");
  v.y = number(j, "y");
  for (const auto& r : list(j, "segments")) {
    auto n = row(r, 5);
    v.segments.push_back({style_of(n[0]), n[1], n[2], n[3], n[4]});
  }
  for (const auto& r : list(j, "circles")) {
    auto n = row(r, 4);
    v.circles.push_back({style_of(n[0]), n[1], n[2], n[3]});
  }
  for (const auto& r : list(j, "arcs")) {
    auto n = row(r, 6);
    v.arcs.push_back({style_of(n[0]), n[1], n[2], n[3], n[4], n[5]});
  }
  for (const auto& r : list(j, "rectangles")) {
    auto n = row(r, 5);
    v.rectangles.push_back({style_of(n[0]), n[1], n[2], n[3], n[4]});
  }
  for (const auto& t : list(j, "texts")) {
    if (!t.is_object()) throw std::runtime_error("текст не объект");
    v.texts.push_back({number(t, "x"), number(t, "y"), text(t, "text")});
  }
  for (const auto& r : list(j, "axis_lines")) {
    auto n = row(r, 4);
    v.axis_lines.push_back({n[0], n[1], n[2], n[3]});
  }
  for (const auto& d : list(j, "dimensions")) {
    if (!d.is_object()) throw std::runtime_error("размер не объект");
    model::Dimension dim;
    dim.kind = kind_of(text(d, "kind"));
    // Coordinates that do not belong to the dimension's kind are normally absent from the file and
    // read as 0.
    dim.x1 = number(d, "x1");
    dim.y1 = number(d, "y1");
    dim.x2 = number(d, "x2");
    dim.y2 = number(d, "y2");
    dim.xc = number(d, "xc");
    dim.yc = number(d, "yc");
    dim.radius = number(d, "radius");
    dim.text.prefix = text(d, "prefix");
    dim.text.suffix = text(d, "suffix");
    dim.text.nominal_text = text(d, "nominal_text");
    dim.text.nominal_value = number(d, "nominal_value");
    dim.text.sign = style_of(number(d, "sign"));
    if (d.contains("deviation_on")) {
      if (!d.at("deviation_on").is_boolean()) throw std::runtime_error("поле deviation_on не логическое");
      dim.text.deviation_on = d.at("deviation_on").get<bool>();
    }
    dim.text.high_deviation = number(d, "high_deviation");
    dim.text.low_deviation = number(d, "low_deviation");
    v.dimensions.push_back(std::move(dim));
  }
  return v;
}

Json write_view(const model::DrawingView& v) {
  Json j;
  j["number"] = v.number;
  j["name"] = v.name;
  j["scale"] = v.scale;
  j["x"] = v.x;
  j["y"] = v.y;
  j["segments"] = Json::array();
  // The braces build a JSON array here, as the elements are plain numbers; the order is the one
  // read_view indexes.
  for (const auto& s : v.segments) j["segments"].push_back({s.style, s.x1, s.y1, s.x2, s.y2});
  j["circles"] = Json::array();
  for (const auto& c : v.circles) j["circles"].push_back({c.style, c.xc, c.yc, c.radius});
  j["arcs"] = Json::array();
  for (const auto& a : v.arcs) j["arcs"].push_back({a.style, a.xc, a.yc, a.radius, a.angle1, a.angle2});
  j["rectangles"] = Json::array();
  for (const auto& r : v.rectangles) j["rectangles"].push_back({r.style, r.x, r.y, r.width, r.height});
  j["texts"] = Json::array();
  // Each inner pair starts with a string, so the library builds an object with named fields
  // instead of an array.
  for (const auto& t : v.texts) j["texts"].push_back(Json{{"x", t.x}, {"y", t.y}, {"text", t.text}});
  j["axis_lines"] = Json::array();
  for (const auto& a : v.axis_lines) j["axis_lines"].push_back({a.x1, a.y1, a.x2, a.y2});
  j["dimensions"] = Json::array();
  for (const auto& d : v.dimensions) {
    Json o;
    o["kind"] = kind_word(d.kind);
    // Stores just the geometry the kind uses: end points for linear, centre and radius for
    // diametral and radial. An angle dimension keeps its text fields alone.
    if (d.kind == DimensionKind::Linear) {
      o["x1"] = d.x1;
      o["y1"] = d.y1;
      o["x2"] = d.x2;
      o["y2"] = d.y2;
    } else if (d.kind != DimensionKind::Angle) {
      o["xc"] = d.xc;
      o["yc"] = d.yc;
      o["radius"] = d.radius;
    }
    o["prefix"] = d.text.prefix;
    o["suffix"] = d.text.suffix;
    o["nominal_text"] = d.text.nominal_text;
    o["nominal_value"] = d.text.nominal_value;
    o["sign"] = d.text.sign;
    o["deviation_on"] = d.text.deviation_on;
    o["high_deviation"] = d.text.high_deviation;
    o["low_deviation"] = d.text.low_deviation;
    j["dimensions"].push_back(std::move(o));
  }
  return j;
}

}  // namespace

// Compares the first line alone and does not look at the version or the body, so a true answer
// does not mean the file will load. The space after the name is part of the match: a longer format
// name that begins the same way is not taken for this one.
bool is_drawing_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string first;
  if (!in || !std::getline(in, first)) return false;
  return first.rfind(std::string(kDrawingHeader) + " ", 0) == 0;
}

LoadedDrawing parse_drawing(const std::string& content, const std::string& path) {
  auto eol = content.find('\n');
  // When there is no line break, eol is npos and the whole text is taken as the header.
  std::string head = content.substr(0, eol);
  // Accepts a header line ended by CR LF; otherwise the CR would count as part of the version and
  // fail the digit test.
  if (!head.empty() && head.back() == '\r') head.pop_back();
  std::string prefix = std::string(kDrawingHeader) + " ";
  if (head.rfind(prefix, 0) != 0) throw damaged(path, "нет заголовка графического документа");
  std::string version = head.substr(prefix.size());
  // Digits alone and at most six of them keep stoi from throwing, which matters as this runs
  // outside the try block: 999999 passes on to the version test, 1000000 is refused here.
  if (version.empty() || version.find_first_not_of("0123456789") != std::string::npos || version.size() > 6)
    throw damaged(path, "неверная версия формата «" + version + "»");
  if (std::stoi(version) > kDrawingVersion) throw damaged(path, "файл записан более новой версией");
  // Must come before the body is cut out: npos + 1 wraps to 0, and the header itself would be
  // parsed as JSON.
  if (eol == std::string::npos) throw damaged(path, "нет содержимого");
  Json j = Json::parse(content.substr(eol + 1), nullptr, false);
  if (j.is_discarded() || !j.is_object()) throw damaged(path, "содержимое повреждено");
  LoadedDrawing out;
  try {
    // at() throws when the key is missing, and the handler below reports that as damage too.
    auto code = j.at("document_type");
    if (!code.is_number_integer()) throw std::runtime_error("тип документа не число");
    auto kind = model::document_kind(code.get<int64_t>());
    // An unknown code gives an empty optional, which equals neither kind and is refused here, so
    // *kind further down always holds a value.
    if (kind != model::DocumentKind::Drawing && kind != model::DocumentKind::Fragment)
      throw std::runtime_error("документ не чертёж и не фрагмент");
    auto drawing = std::make_shared<model::Drawing>();
    if (j.contains("stamp")) {
      const Json& st = j.at("stamp");
      if (!st.is_object()) throw std::runtime_error("штамп не объект");
      for (const auto& [cell, value] : st.items()) {
        // Four digits at most keep stoi within int. Keys that differ in leading zeros, such as "7"
        // and "07", name the same cell, and the later one wins.
        if (cell.empty() || cell.size() > 4 || cell.find_first_not_of("0123456789") != std::string::npos)
          throw std::runtime_error("неверный номер графы штампа «" + cell + "»");
        if (!value.is_string()) throw std::runtime_error("графа штампа не текст");
        drawing->stamp[std::stoi(cell)] = value.get<std::string>();
      }
    }
    for (const auto& v : list(j, "views")) drawing->views.push_back(read_view(v));
    out.document = std::make_unique<model::Document>(*kind, file_name_of(path));
    out.drawing = std::move(drawing);
  } catch (const FileError&) {
    // FileError is a std::exception too, so this handler has to stand first; otherwise the path
    // and description would be wrapped a second time.
    throw;
  } catch (const std::exception& e) {
    throw damaged(path, e.what());
  }
  out.document->mark_saved(path);
  return out;
}

FileError damaged_file(const std::string& path, const std::string& why) {
  return FileError(errc::kFileUnreadable, errc::description(errc::kFileUnreadable) + " " + path + " (" + why + ")");
}

std::string file_name_of(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string read_document_text(const std::string& path) {
  struct stat st {};
  // Refuses directories and other special files as not found, before any attempt to open them.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    throw FileError(errc::kFileNotFound, errc::description(errc::kFileNotFound) + " " + path);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw damaged(path, "файл не читается");
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

LoadedDrawing load_drawing_file(const std::string& path) { return parse_drawing(read_document_text(path), path); }

void save_drawing_file(const model::Document& doc, const model::Drawing& drawing, const std::string& path) {
  Json j;
  j["document_type"] = model::document_type_code(doc.kind());
  j["stamp"] = Json::object();
  // JSON object keys are strings, so the cell number is written in decimal and parse_drawing turns
  // it back with stoi.
  for (const auto& [cell, value] : drawing.stamp) j["stamp"][std::to_string(cell)] = value;
  j["views"] = Json::array();
  for (const auto& v : drawing.views) j["views"].push_back(write_view(v));
  // The line break after the version is required: parse_drawing splits header from body at the
  // first one.
  std::string content = std::string(kDrawingHeader) + " " + std::to_string(kDrawingVersion) + "\n" + j.dump(1) + "\n";
  try {
    orvela::registry::write_file_atomic(path, content);
  } catch (const std::exception&) {
    // Whatever the writer throws becomes the one error callers expect, with the path in place of
    // the original message.
    throw FileError(errc::kFileNotWritten, errc::description(errc::kFileNotWritten) + " " + path);
  }
}

}  // namespace hostsim::files

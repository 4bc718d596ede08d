// SPDX-License-Identifier: MIT
#include "files/dxf.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <sstream>
#include <sys/stat.h>

#include "core/error_codes.h"
#include "files/document_file.h"
#include "files/dxf_text.h"

namespace hostsim::files {
namespace {

// One group of the file: its code line and its value line. The order of the pairs carries the
// structure parse_dxf walks: a code 0 starts an object, and the groups after it belong to that
// object until the next code 0.
struct Pair {
  int code;
  std::string value;
};

FileError damaged(const std::string& path, const std::string& why) { return damaged_file(path, why); }

// Strips trailing carriage returns, blanks and tabs, but only blanks and tabs in front; a string
// of nothing else becomes "".
std::string trim(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
  size_t b = s.find_first_not_of(" \t");
  return b == std::string::npos ? "" : s.substr(b);
}

// Changes ASCII letters as far as the C locale goes; the cast to unsigned char is needed because
// toupper is undefined for negative char values, which UTF-8 bytes may be.
std::string upper(std::string s) {
  for (auto& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

bool ends_with_ci(const std::string& path, const char* ext) {
  std::string e(ext);
  return path.size() >= e.size() && upper(path.substr(path.size() - e.size())) == upper(e);
}

// Splits the text into groups, two lines each. Throws a plain runtime_error without the path;
// parse_dxf turns it into a FileError.
std::vector<Pair> pairs_of(const std::string& text) {
  std::vector<Pair> out;
  std::istringstream in(text);
  std::string code, value;
  size_t line = 0;
  while (std::getline(in, code)) {
    ++line;
    code = trim(code);
    // A blank last line is the end of the text, not a group without a code.
    if (code.empty() && in.peek() == EOF) break;
    if (!std::getline(in, value)) throw std::runtime_error("нет значения группы в строке " + std::to_string(line));
    ++line;
    int c = 0;
    // The whole line must be an integer, so "10x" is refused. The value line has been counted by
    // now, hence line - 1 in the message.
    auto [p, ec] = std::from_chars(code.data(), code.data() + code.size(), c);
    if (ec != std::errc() || p != code.data() + code.size())
      throw std::runtime_error("неверный код группы в строке " + std::to_string(line - 1));
    // Only the carriage return goes; blanks stay, since in a text value they are part of the text.
    // Callers that need a bare word trim it themselves.
    if (!value.empty() && value.back() == '\r') value.pop_back();
    out.push_back({c, value});
  }
  return out;
}

// Reads with a decimal point whatever the locale. An empty value or trailing characters are
// refused, and isfinite is needed because from_chars also accepts "inf" and "nan".
double number(const std::string& v) {
  std::string t = trim(v);
  double d = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
  if (ec != std::errc() || p != t.data() + t.size() || !std::isfinite(d))
    throw std::runtime_error("неверное число «" + t + "»");
  return d;
}

// One entity's groups, by code; repeated codes (polyline vertices, MTEXT chunks) in order.
struct Entity {
  std::string type;
  // For lookup by code, while `ordered` keeps the same groups in file order, which a lookup across
  // different codes would lose.
  std::multimap<int, std::string> groups;
  std::vector<Pair> ordered;
  bool has(int code) const { return groups.count(code) != 0; }
  // An absent group gives `dflt`, but one that is present and malformed throws.
  double num(int code, double dflt = 0) const {
    auto it = groups.find(code);
    return it == groups.end() ? dflt : number(it->second);
  }
  std::string str(int code) const {
    auto it = groups.find(code);
    return it == groups.end() ? "" : it->second;
  }
};

struct Layer {
  std::string linetype;
  // Stands for a layer without group 370; being negative, it makes style_of fall through to the
  // main line.
  double lineweight = -3;
};

// The linetype decides first, the lineweight only when no known linetype matches. CENTER2 gives 3
// at any weight; a continuous line of weight 25 gives 2, one of 35 gives 1.
int style_of(const Entity& e, const std::map<std::string, Layer>& layers) {
  std::string lt = upper(trim(e.str(6)));
  // -1 means "as the layer", so an entity without its own weight is treated like one that says
  // BYLAYER.
  double lw = e.has(370) ? e.num(370) : -1;
  // The layer's name is normalised just as parse_dxf does for the map's keys; both must change
  // together. For a layer not in the map the entity's own values stand.
  auto layer = layers.find(upper(trim(e.str(8))));
  if ((lt.empty() || lt == "BYLAYER") && layer != layers.end()) lt = layer->second.linetype;
  if (lw == -1 && layer != layers.end()) lw = layer->second.lineweight;
  auto starts = [&](const char* p) { return lt.rfind(p, 0) == 0; };
  if (starts("CENTER")) return 3;
  if (starts("HIDDEN") || starts("DASHED")) return 4;
  if (starts("PHANTOM") || starts("DIVIDE")) return 6;
  // Lineweights are hundredths of a millimetre; negative ones are BYLAYER, BYBLOCK and the default.
  if (lw >= 0 && lw < 35) return 2;
  return 1;
}

// Six significant digits without trailing zeros: 20.0 gives "20", 12.3456789 gives "12.3457".
std::string general(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

void add_dimension(const Entity& e, model::DrawingView& v) {
  // The low three bits hold the kind, the higher ones are flags: 33 gives 1, an aligned dimension.
  int type = static_cast<int>(e.num(70)) & 7;
  model::Dimension d;
  double measured = e.num(42);
  if (type == 0 || type == 1) {
    d.kind = model::DimensionKind::Linear;
    d.x1 = e.num(13), d.y1 = e.num(23), d.x2 = e.num(14), d.y2 = e.num(24);
    if (!e.has(42)) measured = std::hypot(d.x2 - d.x1, d.y2 - d.y1);
    // The dimension line passes through the definition point (10, 20), at the angle 50 of a rotated
    // dimension or along the measured points of an aligned one.
    if (e.has(10) && e.has(20)) d.line = model::DimensionLine{e.num(10), e.num(20), e.num(50), type == 1};
  } else if (type == 3) {
    d.kind = model::DimensionKind::Diametral;
    // The two points are opposite ends of the diameter: (0, 0) and (20, 0) give the centre (10,
    // 0), radius 10 and, without group 42, the value 20.
    double ax = e.num(10), ay = e.num(20), bx = e.num(15), by = e.num(25);
    d.xc = (ax + bx) / 2, d.yc = (ay + by) / 2, d.radius = std::hypot(bx - ax, by - ay) / 2;
    d.text.sign = 1;
    if (!e.has(42)) measured = 2 * d.radius;
  } else if (type == 4) {
    d.kind = model::DimensionKind::Radial;
    // Here the first point is the centre and the second lies on the curve.
    d.xc = e.num(10), d.yc = e.num(20), d.radius = std::hypot(e.num(15) - d.xc, e.num(25) - d.yc);
    d.text.sign = 3;
    if (!e.has(42)) measured = d.radius;
  } else if (type == 2 || type == 5) {
    d.kind = model::DimensionKind::Angle;
  } else {
    return;  // ordinate dimensions have no counterpart among the host's four kinds
  }
  d.text.nominal_value = measured;
  // The override: with "<>" (the measurement) its text before and after are the prefix and suffix, a
  // diameter code just before it the dimension's ⌀ sign; without it, the text shown in its place.
  const std::string override_text = e.str(1);
  // A bare "<>" means the same as no override: the measured value is shown alone.
  if (!override_text.empty() && override_text != "<>") {
    const auto at = override_text.find("<>");
    if (at == std::string::npos) {
      d.text.nominal_text = dxf_plain_mtext(override_text);
    } else {
      std::string prefix = override_text.substr(0, at);
      // The code is cut before the prefix is decoded; left in, it would become a second ⌀ beside
      // the sign.
      if (prefix.size() >= 3 && upper(prefix.substr(prefix.size() - 3)) == "%%C") {
        prefix.resize(prefix.size() - 3);
        d.text.sign = 1;
      } else if (d.kind == model::DimensionKind::Radial && !prefix.empty() && upper(prefix.substr(prefix.size() - 1)) == "R") {
        prefix.pop_back();  // the radius sign the dimension shows already
      }
      d.text.prefix = dxf_plain_mtext(prefix);
      // A text right after the measurement (a fit, 20H7) is part of the value as shown; one after a
      // blank is the suffix.
      const std::string after = dxf_plain_mtext(override_text.substr(at + 2));
      // With a measurement of 20, "<>H7" gives the nominal text "20H7", while "<> typ" gives the
      // suffix "typ".
      if (!after.empty() && after[0] != ' ') d.text.nominal_text = general(measured) + after;
      else d.text.suffix = trim(after);
    }
  }
  v.dimensions.push_back(std::move(d));
}

}  // namespace

bool is_dxf_path(const std::string& path) { return ends_with_ci(path, ".dxf"); }
bool is_dwg_path(const std::string& path) { return ends_with_ci(path, ".dwg"); }

// Tells a path that is missing or not a regular file from a DWG that exists but cannot be read, so
// each gets its own error.
void refuse_dwg(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    throw FileError(errc::kFileNotFound, errc::description(errc::kFileNotFound) + " " + path);
  throw damaged(path, "чтение файлов DWG не поддерживается; сохраните чертёж в DXF");
}

// Works in three steps: the text is converted to UTF-8 and split into groups, the groups are
// gathered into layers and entities, and the entities are turned into view objects. Layers are
// complete before the first style is asked for.
LoadedDrawing parse_dxf(const std::string& raw, const std::string& path) {
  const std::string text = dxf_to_utf8(raw, dxf_code_page(raw));
  std::vector<Pair> pairs;
  try {
    pairs = pairs_of(text);
  } catch (const std::exception& e) {
    throw damaged(path, std::string("не файл DXF: ") + e.what());
  }
  if (pairs.empty() || pairs.front().code != 0 || trim(pairs.front().value) != "SECTION")
    throw damaged(path, "не файл DXF в текстовой форме");
  std::map<std::string, Layer> layers;
  std::vector<Entity> entities;
  std::string section;
  bool ended = false;
  // Walk the groups: a 0 group starts an object; 2 right after SECTION names the section.
  for (size_t i = 0; i < pairs.size(); ++i) {
    const Pair& p = pairs[i];
    if (p.code != 0) continue;
    std::string what = trim(p.value);
    if (what == "SECTION") {
      // A section without a name group gets an empty name, so its contents are skipped.
      section = i + 1 < pairs.size() && pairs[i + 1].code == 2 ? trim(pairs[i + 1].value) : "";
      continue;
    }
    if (what == "ENDSEC") { section.clear(); continue; }
    if (what == "EOF") { ended = true; break; }
    // Objects of other sections, block definitions among them, are not imported. The head of the
    // layer table is an object named TABLE, so it is not taken for a layer.
    if (section != "ENTITIES" && !(section == "TABLES" && what == "LAYER")) continue;
    Entity e;
    e.type = what;
    // `i` stays where it is; the outer loop passes over these groups because their code is not 0.
    for (size_t j = i + 1; j < pairs.size() && pairs[j].code != 0; ++j) {
      e.groups.emplace(pairs[j].code, pairs[j].value);
      e.ordered.push_back(pairs[j]);
    }
    if (section == "TABLES") {
      if (e.has(2)) {
        Layer l;
        l.linetype = upper(trim(e.str(6)));
        try {
          l.lineweight = e.has(370) ? e.num(370) : -3;
        } catch (const std::exception& ex) {
          throw damaged(path, ex.what());
        }
        // A layer defined twice keeps its last definition.
        layers[upper(trim(e.str(2)))] = l;
      }
    } else {
      entities.push_back(std::move(e));
    }
  }
  // A missing end mark is taken as a cut-off file, and nothing of it is imported.
  if (!ended) throw damaged(path, "файл DXF обрывается до EOF");

  auto drawing = std::make_shared<model::Drawing>();
  model::DrawingView v;
  v.number = 0;
  v.name = "Системный вид";
  // One malformed number in an imported entity refuses the whole file; entity types not listed
  // here are passed over.
  try {
    for (const auto& e : entities) {
      if (e.type == "LINE") {
        v.segments.push_back({style_of(e, layers), e.num(10), e.num(20), e.num(11), e.num(21)});
      } else if (e.type == "CIRCLE") {
        v.circles.push_back({style_of(e, layers), e.num(10), e.num(20), e.num(40)});
      } else if (e.type == "ARC") {
        v.arcs.push_back({style_of(e, layers), e.num(10), e.num(20), e.num(40), e.num(50), e.num(51)});
      } else if (e.type == "LWPOLYLINE") {
        int style = style_of(e, layers);
        std::vector<std::pair<double, double>> pts;
        for (const auto& g : e.ordered) {
          // Each 10 opens a vertex and the next 20 completes it, so this must run over the groups
          // in file order. Other vertex groups are not read, so every edge is straight.
          if (g.code == 10) pts.push_back({number(g.value), 0});
          if (g.code == 20 && !pts.empty()) pts.back().second = number(g.value);
        }
        bool closed = (static_cast<int>(e.num(70)) & 1) != 0;
        for (size_t k = 0; k + 1 < pts.size(); ++k)
          v.segments.push_back({style, pts[k].first, pts[k].second, pts[k + 1].first, pts[k + 1].second});
        // With two points the closing edge would only repeat the first one backwards.
        if (closed && pts.size() > 2)
          v.segments.push_back({style, pts.back().first, pts.back().second, pts[0].first, pts[0].second});
      } else if (e.type == "TEXT") {
        v.texts.push_back({e.num(10), e.num(20), dxf_plain_text(e.str(1))});
      } else if (e.type == "MTEXT") {
        // The chunks are joined before decoding, so that a formatting code split between two of
        // them is read whole; group 1 holds the last piece.
        std::string all;
        for (const auto& g : e.ordered)
          if (g.code == 3) all += g.value;
        all += e.str(1);
        v.texts.push_back({e.num(10), e.num(20), dxf_plain_mtext(all)});
      } else if (e.type == "DIMENSION") {
        add_dimension(e, v);
      }
    }
  } catch (const std::exception& ex) {
    throw damaged(path, ex.what());
  }
  drawing->views.push_back(std::move(v));
  LoadedDrawing out;
  out.document = std::make_unique<model::Document>(model::DocumentKind::Fragment, file_name_of(path));
  out.document->mark_saved(path);
  out.drawing = std::move(drawing);
  return out;
}

LoadedDrawing load_dxf_file(const std::string& path) { return parse_dxf(read_document_text(path), path); }

}  // namespace hostsim::files

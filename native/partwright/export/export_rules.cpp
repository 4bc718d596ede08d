// SPDX-License-Identifier: MIT
// Format keys, projection words, resolution clamp and refusal texts of model export and previews.
#include "partwright/export/export_rules.h"

#include <cmath>

#include "common/pycompat.h"

namespace orvela::partwright {

// Aliases share one host constant, as STEP and STP or XT and X_T do, yet each stays a key of its
// own. The row order reaches the user through unsupported_format_message. The table is built on
// the first call and lives to the end of the program, so the returned reference stays valid.
const std::vector<ExportFormat>& export_formats() {
  static const std::vector<ExportFormat> formats{
      {"STEP", {"format_STEP", 3}},       {"STP", {"format_STEP", 3}},   {"STEP203", {"format_STEP_AP203", 203}},
      {"STEP214", {"format_STEP_AP214", 214}}, {"STL", {"format_STL", 6}}, {"IGES", {"format_IGES", 4}},
      {"IGS", {"format_IGES", 4}},         {"C3D", {"format_C3D", 7}},    {"XT", {"format_XT", 2}},
      {"X_T", {"format_XT", 2}},           {"VRML", {"format_VRML", 5}},
  };
  return formats;
}

// The match is exact: "step" and ".STEP" find nothing, so the caller upper-cases the key and drops
// its dots first.
std::optional<ExportFormat> find_export_format(std::string_view key) {
  for (const auto& f : export_formats()) {
    if (key == f.key) return f;
  }
  return std::nullopt;
}

std::string path_extension(std::string_view path) {
  // The folders are cut off first, so a dot in one of them starts no extension: "/v1.2/model"
  // gives "".
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  // Dots leading the name are part of the name, not an extension (".profile").
  if (name.find_first_not_of('.') == std::string_view::npos || dot < name.find_first_not_of('.')) return {};
  // Only the last dot counts: "part.v2.stp" gives ".stp", and "model." gives a lone ".".
  return std::string(name.substr(dot));
}

std::string unsupported_format_message(const std::string& key) {
  std::vector<std::string> keys;
  for (const auto& f : export_formats()) keys.emplace_back(f.key);
  return "Формат экспорта '" + shorten_for_message(key) + "' не поддерживается. Допустимые: " + py_list_repr(keys);
}

std::string export_failed_message(const std::string& path, const std::string& key, const std::string& host_text) {
  return "Не удалось экспортировать модель в '" + shorten_for_message(path) + "' (" + key +
         "). " + shorten_value_in(host_text, path);
}

HostConstant projection_constant(std::string_view word) {
  static const struct {
    const char* word;
    HostConstant code;
  } table[] = {
      {"isometric", {"ksVPIsometric", 7}}, {"iso", {"ksVPIsometric", 7}}, {"dimetric", {"ksVPDimetric", 8}},
      {"front", {"ksVPFront", 1}},         {"back", {"ksVPRear", 2}},     {"rear", {"ksVPRear", 2}},
      {"top", {"ksVPUp", 3}},              {"bottom", {"ksVPDown", 4}},   {"left", {"ksVPLeft", 5}},
      {"right", {"ksVPRight", 6}},
  };
  for (const auto& e : table) {
    if (word == e.word) return e.code;
  }
  // An empty word ends here too.
  return {"ksVPIsometric", 7};
}

int clamp_resolution(double dpi, int lower) {
  // With `lower` 72, 1000 gives 600, 10 gives 72 and 150.9 gives 150. NaN would pass both
  // comparisons unchanged and reach the cast, which has no defined result for it.
  if (dpi > 600) dpi = 600;
  if (dpi < lower) dpi = lower;
  return static_cast<int>(std::trunc(dpi));
}

std::string preview_failed_message(const std::string& path, const std::string& host_text) {
  return "Не удалось сохранить PNG-рендер в '" + shorten_for_message(path) + "'. " +
         shorten_value_in(host_text, path);
}

}  // namespace orvela::partwright

// SPDX-License-Identifier: MIT
// The server's catalogue, built once from the shared tool registry. A new module's tools join by adding
// the module to kOfferedModules.
#include "catalogue.h"

#include "descriptions.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace orvela::server {

namespace {

// Modelling (part modelling, sketches, features, inspection, world builders, previews), drawing and help
// tools.
const std::vector<std::string> kOfferedModules = {"orvela.partwright", "orvela.shapesmith", "orvela.matebench",
                                                    "orvela.sheetlens", "orvela.lorebook"};

// A function published under another name: the drawing reader's entry is the model's `analyze_drawing`.
struct Rename {
  std::string_view module, function, published;
};
constexpr std::array kRenames = {Rename{"orvela.sheetlens", "analyze_drawing_file", "analyze_drawing"}};

// Public functions of the offered modules that are no tools for the model: the help index's own
// maintenance (finding the SDK's files, building the index), which its three tools run when needed.
struct NotOffered {
  std::string_view module, function;
};
// The keyway table's lookup is a module function the gear and keyway generators call, not a tool.
constexpr std::array kNotOffered = {NotOffered{"orvela.lorebook", "discover_sdk_sources"},
                                    NotOffered{"orvela.lorebook", "ensure_sdk_index"},
                                    NotOffered{"orvela.shapesmith", "lookup_gost_keyway"}};

bool offered(const RegisteredTool& t) {
  if (t.decl->name.empty() || t.decl->name.front() == '_') return false;  // helpers, not tools
  for (const auto& n : kNotOffered) {
    if (t.module == n.module && t.decl->name == n.function) return false;
  }
  return true;
}

// Tools that change neither the model nor the host's documents: queries, renders, drawings and help.
// They never ask for the user's approval.
constexpr std::array<std::string_view, 16> kReadOnly = {
    "get_kompas_status", "list_feature_layout", "get_bounding_box", "get_mass_properties", "list_variables",
    "inspect_model_tree", "get_active_document_snapshot", "inspect_sketch", "list_assembly_components",
    "render_model_preview", "render_quad_view_preview",
    "analyze_drawing", "zoom_drawing_region",
    "search_kompas_sdk", "inspect_sdk_interface", "get_kompas_help_article"};

struct Picture {
  std::string_view name;
  PictureKind kind;
};
constexpr std::array kPictures = {Picture{"render_model_preview", PictureKind::image_path},
                                  Picture{"render_quad_view_preview", PictureKind::image_path},
                                  Picture{"zoom_drawing_region", PictureKind::image_path},
                                  Picture{"analyze_drawing", PictureKind::rendered_images}};

std::vector<OfferedTool>& catalogue() {
  static std::vector<OfferedTool> tools;
  return tools;
}

std::string published_name(const RegisteredTool& t) {
  for (const auto& r : kRenames) {
    if (t.module == r.module && t.decl->name == r.function) return std::string(r.published);
  }
  return t.decl->name;
}

}  // namespace

const std::vector<std::string>& offered_modules() { return kOfferedModules; }

void build_catalogue() {
  // Module by module in the order above, each module's tools in their order of definition: the list is
  // the same whichever of the modules a process happened to import first.
  std::vector<OfferedTool> out;
  const auto registered = registered_tools();
  for (const auto& module : kOfferedModules) {
    for (const auto& t : registered) {
      if (t.module != module || !offered(t)) continue;
      OfferedTool o;
      o.name = published_name(t);
      o.module = t.module;
      o.function = t.decl->name;
      o.tool = t;
      o.runner = !t.decl->params.empty() && t.decl->params.front().name == "session" ? RunnerKind::host_worker
                                                                                     : RunnerKind::caller;
      for (const auto& p : kPictures) {
        if (p.name == o.name) o.picture = p.kind;
      }
      o.schema = input_schema(*t.decl);
      describe_parameters(o.name, o.schema);
      o.description = published_description(o.name, t.decl->doc.value_or(""));
      o.read_only = std::find(kReadOnly.begin(), kReadOnly.end(), o.name) != kReadOnly.end();
      for (const auto& other : out) {
        if (other.name == o.name) {
          throw std::logic_error("the tool name '" + o.name + "' is offered by " + other.module + " and " + o.module);
        }
      }
      out.push_back(std::move(o));
    }
  }
  catalogue() = std::move(out);
}

const std::vector<OfferedTool>& offered_tools() { return catalogue(); }

const OfferedTool* find_offered_tool(std::string_view name) {
  for (const auto& t : catalogue()) {
    if (t.name == name) return &t;
  }
  return nullptr;
}

std::vector<std::string> read_only_tool_names() {
  std::vector<std::string> out;
  for (const auto& t : catalogue()) {
    if (t.read_only) out.push_back(t.name);
  }
  return out;
}

}  // namespace orvela::server

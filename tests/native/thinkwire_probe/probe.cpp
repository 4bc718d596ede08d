// SPDX-License-Identifier: MIT
// Module _thinkwire_probe (tests only): the agent's services as the agent class calls them, reachable
// before that class binds them (the chat client factory, the three vision methods taking the agent as
// their first argument), and the comparison picture drawn with the built-in font, which a machine with
// DejaVu installed never reaches through the module.
#include <pybind11/pybind11.h>

#include "partwright/export/raster_image.h"
#include "thinkwire/comparison.h"
#include "thinkwire/services.h"

namespace py = pybind11;
namespace tw = orvela::thinkwire;

PYBIND11_MODULE(_thinkwire_probe, m) {
  m.def("make_chat_client", &tw::make_chat_client, py::arg("base_url"), py::arg("api_key"));
  m.def("call_vision_expert", &tw::call_vision_expert, py::arg("self"), py::arg("prompt_text"),
        py::arg("image_data_url"));
  m.def("run_blueprint_preanalysis", &tw::run_blueprint_preanalysis, py::arg("self"), py::arg("orig_img_path"),
        py::arg("compact_meta"), py::arg("user_prompt"));
  m.def("run_otk_visual_critique", &tw::run_otk_visual_critique, py::arg("self"), py::arg("comparison_img_path"),
        py::arg("blueprint_spec"), py::arg("quad_meta_text"));
  // The comparison of two picture files written to `output_path` with OpenCV's built-in font.
  m.def("comparison_with_builtin_font", [](const std::string& drawing, const std::string& sheet,
                                           const std::string& output_path) {
    orvela::partwright::write_png_replacing(
        tw::compose_comparison(tw::read_picture_rgb(drawing), tw::read_picture_rgb(sheet), nullptr), output_path);
  });
}

// SPDX-License-Identifier: MIT
// What the agent's turn uses beyond its own loop: the chat-completions client, the vision requests, the
// drawing-versus-model picture and image data URLs, the Russian one-line tool summaries and the command
// line. The module binding (bind.cpp) places each under its name, in the module's order; the functions
// take and return Python objects, are called with the GIL held, and release it around their own waits.
#pragma once

#include <pybind11/pybind11.h>

namespace orvela::thinkwire {

namespace py = pybind11;

// A chat-completions client bound to `base_url` and `api_key`: `client.chat.completions.create(**kw)`
// answers with attribute objects (`choices[0].message.content`, `.tool_calls`, ...).
py::object make_chat_client(py::object base_url, py::object api_key);

// The agent's vision methods; `self` is the agent (its attributes are read at call time).
py::object call_vision_expert(py::object self, py::object prompt_text, py::object image_data_url);
py::object run_blueprint_preanalysis(py::object self, py::object orig_img_path, py::object compact_meta,
                                     py::object user_prompt);
py::object run_otk_visual_critique(py::object self, py::object comparison_img_path, py::object blueprint_spec,
                                   py::object quad_meta_text);

// Module functions.
py::object encode_image_data_url(py::object image_path);
py::object build_side_by_side_comparison(py::object drawing_img_path, py::object quad_img_path);
py::object format_tool_summary_ru(py::object tool_name, py::object args);
py::object cli_main();

}  // namespace orvela::thinkwire

// SPDX-License-Identifier: MIT
// Saving the conversation as one user-verified trajectory: the "💾 Датасет" button hands the conversation
// and the tool schemas of the last finished turn to the dataset logger and tells the user where the record
// went. Pressing it is the user's word that the conversation is good; nothing beyond its being non-empty
// is tested. The metadata names the model set in the settings when the button is pressed, which need not
// be the model that ran the turns.
//
// A running turn's worker replaces both lists at its end (turn.cpp) in one step under the GIL; they are
// read here in one step too, so a save during a turn stores the conversation of the turns finished
// before it, never the new messages with the old schemas.
#include <pybind11/pybind11.h>

#include "sidekeel/panel.h"
#include "sidekeel/sync_values.h"
#include "tooling/pytool.h"

namespace orvela::sidekeel {

using namespace pybind11::literals;

namespace {
constexpr const char* kDatasetTitle = "Датасет QLoRA";
}

py::object app::save_to_dataset(py::object self) {
  py::object messages = self.attr("history_messages");
  py::object tools_schema = self.attr("last_tools_schema");
  py::object info = module_attr("messagebox").attr("showinfo");
  if (!pytool::py_truth(messages)) {
    info(kDatasetTitle, "В текущем чате ещё нет шагов для сохранения.", "parent"_a = self.attr("dock_win"));
    return py::none();
  }
  py::dict metadata;
  metadata["model"] = self.attr("settings").attr("get")("model", "");
  metadata["source"] = "kompas_native_dock";
  py::object path = module_attr("trajectory_logger")
                        .attr("save_verified_trajectory")("messages"_a = messages, "tools_schema"_a = tools_schema,
                                                          "metadata"_a = metadata);
  info(kDatasetTitle, py::str("Сессия сохранена:\n{}").format(path), "parent"_a = self.attr("dock_win"));
  return py::none();
}

}  // namespace orvela::sidekeel

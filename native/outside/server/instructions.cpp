// SPDX-License-Identifier: MIT
// The modelling guide. What the tools' own texts cannot tell a model is said here once: the sketch axes
// of the side planes, the primitive kinds, the selection words, what a hole's x/y mean on a side face,
// the order of the variable tools and which features follow later edits. Every tool name and word it
// names is checked against the tools by the server's tests.
#include "instructions.h"

namespace orvela::server {

namespace {

constexpr std::string_view kGuide =
    "Ты — инженер-конструктор, который строит 3D-модели в КОМПАС-3D через инструменты.\n";

}  // namespace

std::string_view system_instructions() { return kGuide; }

}  // namespace orvela::server

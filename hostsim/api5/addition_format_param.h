// SPDX-License-Identifier: MIT
// ksAdditionFormatParam: the parameters of a 3D document's export to an exchange format
// (ksDocument3D.AdditionFormatParam / SaveAsToAdditionFormat): the format code and whether to write
// the binary form. Private to api5/.
#pragma once

#include <memory>

#include "dispatch/dispatch.h"

namespace hostsim::api5 {

class AdditionFormatParamObject : public server::HostObject {
 public:
  const std::vector<const server::InterfaceDef*>& interfaces() const override;
  int64_t format = 0;
  bool binary = false;
};

const server::InterfaceDef& addition_format_param_interface();
std::shared_ptr<AdditionFormatParamObject> addition_format_param_arg(server::Call& c, size_t i);

}  // namespace hostsim::api5

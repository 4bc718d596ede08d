// SPDX-License-Identifier: MIT
// ksRasterFormatParam: the parameters of a document's raster export (RasterFormatParam /
// SaveAsToRasterFormat of ksDocument3D and ksDocument2D): format, colour depth and type, resolution,
// scale and thin lines. Private to api5/.
#pragma once

#include <memory>

#include "files/raster_export.h"
#include "dispatch/dispatch.h"

namespace hostsim::api5 {

class RasterFormatParamObject : public server::HostObject {
 public:
  const std::vector<const server::InterfaceDef*>& interfaces() const override;
  files::RasterSettings settings;
};

const server::InterfaceDef& raster_format_param_interface();
std::shared_ptr<RasterFormatParamObject> raster_format_param_arg(server::Call& c, size_t i);

}  // namespace hostsim::api5

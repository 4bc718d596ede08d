// SPDX-License-Identifier: MIT
// The host's parameter structures (KompasObject.GetParamStruct): small objects of named numeric fields
// that a client fills and hands to a 2D call (ksRectangle, ksEllipse, ksBezierPoint ...) or has a call
// fill (ksGetObjParam). Each kind (ko_RectParam, ko_EllipseParam ...) is an interface of its own, with
// one read-write property per field and Init(), which sets every field to 0. Private to api5/.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dispatch/dispatch.h"

namespace hostsim::api5 {

class ParamStructObject : public server::HostObject {
 public:
  struct Kind;  // one structure kind: its code, interface and fields
  explicit ParamStructObject(const Kind& kind);
  const std::vector<const server::InterfaceDef*>& interfaces() const override;

  int code() const;
  // The field `name` (as the kind's table spells it); 0 for a field the kind lacks.
  double get(const std::string& name) const;
  void set(const std::string& name, double v);
  void reset();

 private:
  const Kind& kind_;
  std::vector<double> values_;
};

// A new structure of the kind numbered `code` (ko_...), or nullptr for a code the host has none of.
std::shared_ptr<ParamStructObject> new_param_struct(int64_t code);
// The structure argument `i` of a call, or nullptr.
std::shared_ptr<ParamStructObject> param_struct_arg(server::Call& c, size_t i);
// The interfaces of every kind, for the type library.
const std::vector<const server::InterfaceDef*>& param_struct_interfaces();

}  // namespace hostsim::api5

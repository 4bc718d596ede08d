// SPDX-License-Identifier: MIT
#include "dispatch/dispatch.h"

#include <cmath>

#include "automation/wire/wire.h"
#include "dispatch/interface_registry.h"
#include "dispatch/guid.h"
#include "dispatch/object_table.h"

namespace hostsim::server {

using orvela::ValueKind;

// Turns a call's arguments into C++ values or a ComFailure, hands objects out through the
// connection's table, and finds interface members by folded name. The Call readers first ask
// present() whether the argument is there and then leave the conversion to the free functions, so
// an absent argument and one of the wrong type fail with different HRESULTs.
ComFailure::ComFailure(int32_t hr, const std::string& text)
    : std::runtime_error(text.empty() ? orvela::wire::hresult_text(hr) : text), hr_(hr) {}

static ComFailure mismatch() { return ComFailure(orvela::wire::DISP_E_TYPEMISMATCH_); }

int64_t to_int(const Value& v) {
  switch (v.kind()) {
    case ValueKind::Bool:
    case ValueKind::Int: return v.to_int();
    case ValueKind::Double:
      // llround has no defined result beyond int64_t, so the bound sits just under 2^63 (about
      // 9.223e18). Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
      if (std::isfinite(v.as_double()) && std::abs(v.as_double()) < 9.2e18) return std::llround(v.as_double());
      throw mismatch();
    default: throw mismatch();
  }
}

double to_double(const Value& v) {
  if (!v.is_number()) throw mismatch();
  return v.to_double();
}

bool to_bool(const Value& v) {
  if (!v.is_number()) throw mismatch();
  return v.truthy();
}

std::string to_text(const Value& v) {
  if (!v.is_text()) throw mismatch();
  return v.as_text();
}

const Value* Call::present(size_t i) const {
  if (i >= args_.size() || args_[i].is_empty()) return nullptr;
  return &args_[i];
}

static ComFailure not_optional() { return ComFailure(DISP_E_PARAMNOTOPTIONAL_); }

int64_t Call::int_arg(size_t i) const {
  if (auto v = present(i)) return to_int(*v);
  throw not_optional();
}
int64_t Call::int_arg(size_t i, int64_t dflt) const {
  auto v = present(i);
  return v ? to_int(*v) : dflt;
}
double Call::double_arg(size_t i) const {
  if (auto v = present(i)) return to_double(*v);
  throw not_optional();
}
bool Call::bool_arg(size_t i) const {
  if (auto v = present(i)) return to_bool(*v);
  throw not_optional();
}
bool Call::bool_arg(size_t i, bool dflt) const {
  auto v = present(i);
  return v ? to_bool(*v) : dflt;
}
std::string Call::text_arg(size_t i) const {
  if (auto v = present(i)) return to_text(*v);
  throw not_optional();
}

std::shared_ptr<HostObject> Call::object_arg(size_t i) const {
  auto v = present(i);
  if (!v) return nullptr;
  if (!v->is_object()) throw mismatch();
  auto obj = table_.find(v->as_object().id);
  // An id this connection does not hold and an object whose state is gone fail alike.
  if (!obj || obj->disconnected()) throw ComFailure(orvela::wire::RPC_E_DISCONNECTED_);
  return obj;
}

Value Call::ref(const std::shared_ptr<HostObject>& obj) {
  if (!obj) return Value();
  return Value(orvela::ObjectRef{table_.stage(obj), obj->primary().name(), nullptr});
}

InterfaceDef::InterfaceDef(Api api, std::string name, std::string doc, const InterfaceDef* base)
    : api_(api), name_(std::move(name)), doc_(std::move(doc)), base_(base) {
  // The seed is the library name, a dot and the interface name, so renaming either changes the
  // IID.
  iid_ = derive_guid(std::string(library(api).name) + "." + name_);
}

std::vector<const MemberDef*> InterfaceDef::members() const {
  std::vector<const MemberDef*> out;
  if (base_) out = base_->members();
  for (const auto& m : own_) out.push_back(&m);
  return out;
}

// Own members are searched first, so one with the same folded name hides the base's.
const MemberDef* InterfaceDef::find(const std::string& folded) const {
  auto it = index_.find(folded);
  if (it != index_.end()) return &own_[it->second];
  return base_ ? base_->find(folded) : nullptr;
}

// The index holds positions, not pointers, because growing own_ moves its elements. For the same
// reason pointers obtained from find() or members() may dangle after a later add, so declare every
// member before handing any out.
void InterfaceDef::add(MemberDef m) {
  index_[orvela::wire::fold_name(m.info.name)] = own_.size();
  own_.push_back(std::move(m));
}

}  // namespace hostsim::server

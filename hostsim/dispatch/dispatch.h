// SPDX-License-Identifier: MIT
// The host's automation objects and their interfaces, as IDispatch sees them: an object offers one or
// more interfaces, the first being the one it is handed out as; an interface is a named list of
// members, each a property (read, perhaps written) or a method, looked up by name without regard to
// letter case. Each interface is declared once, in the file of the object that implements it, with
// its Russian member documentation; the same declaration answers calls and writes the type library,
// so what a client's wrappers promise is what the host does.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "automation/wire/typelib.h"
#include "common/value.h"

namespace hostsim {
class Host;
}

namespace hostsim::server {

using orvela::Value;
using orvela::ValueArray;

// HRESULTs the host answers besides those of the wire protocol.
constexpr int32_t DISP_E_PARAMNOTOPTIONAL_ = static_cast<int32_t>(0x8002000F);
constexpr int32_t E_ACCESSDENIED_ = static_cast<int32_t>(0x80070005);

// A call the host fails: answered as a COM error with this HRESULT and text (Windows' text for the
// HRESULT when `text` is empty).
class ComFailure : public std::runtime_error {
 public:
  explicit ComFailure(int32_t hr, const std::string& text = "");
  int32_t hr() const { return hr_; }

 private:
  int32_t hr_;
};

class HostObject;
class InterfaceDef;
class ObjectTable;

enum class Api { Api5, Api7 };

// One call of a member: its arguments, the host, and the connection the answer goes to.
class Call {
 public:
  Call(Host& host, const ValueArray& args, ObjectTable& table) : host_(host), args_(args), table_(table) {}

  Host& host() const { return host_; }
  const ValueArray& args() const { return args_; }

  // Argument `i` as a value of one type. The forms without a default fail with
  // DISP_E_PARAMNOTOPTIONAL when the argument is missing or empty; the forms with one answer the
  // default then. A value of another type fails with DISP_E_TYPEMISMATCH.
  int64_t int_arg(size_t i) const;
  int64_t int_arg(size_t i, int64_t dflt) const;
  double double_arg(size_t i) const;
  bool bool_arg(size_t i) const;
  bool bool_arg(size_t i, bool dflt) const;
  std::string text_arg(size_t i) const;
  // Argument `i` as an object this connection holds: nullptr when it is missing or empty,
  // DISP_E_TYPEMISMATCH for a value that is not an object, RPC_E_DISCONNECTED for an object the
  // connection does not hold.
  std::shared_ptr<HostObject> object_arg(size_t i) const;

  // Hands `obj` to the caller: a reference counted in the connection's object table, or empty for
  // nullptr.
  Value ref(const std::shared_ptr<HostObject>& obj);

 private:
  const Value* present(size_t i) const;

  Host& host_;
  const ValueArray& args_;
  ObjectTable& table_;
};

// Conversions of one value, as the argument readers make them (DISP_E_TYPEMISMATCH when impossible).
// Numbers convert among themselves and to bool; text converts only to text.
int64_t to_int(const Value& v);
double to_double(const Value& v);
bool to_bool(const Value& v);
std::string to_text(const Value& v);

struct MemberDef {
  orvela::typelib::Member info;
  std::function<Value(HostObject&, Call&)> get;                // property read; for a method, the call
  std::function<void(HostObject&, Call&, const Value&)> put;   // writable properties only
};

class InterfaceDef {
 public:
  // The interface's IID is derived from its library and name.
  InterfaceDef(Api api, std::string name, std::string doc, const InterfaceDef* base = nullptr);

  Api api() const { return api_; }
  const std::string& name() const { return name_; }
  const std::string& doc() const { return doc_; }
  const std::string& iid() const { return iid_; }
  const InterfaceDef* base() const { return base_; }

  // Every member, the base interface's first, as the type library lists them.
  std::vector<const MemberDef*> members() const;
  // The member named `folded` (fold_name of the name), own or inherited; nullptr when none.
  const MemberDef* find(const std::string& folded) const;
  void add(MemberDef m);

 private:
  Api api_;
  std::string name_, doc_, iid_;
  const InterfaceDef* base_;
  std::vector<MemberDef> own_;
  std::unordered_map<std::string, size_t> index_;
};

// An object of the host's automation. Implementations are views of the host's state (they keep none
// of their own) and list only interfaces whose members were declared for their own class.
class HostObject {
 public:
  virtual ~HostObject() = default;
  // The interfaces offered, the one the object is handed out as first.
  virtual const std::vector<const InterfaceDef*>& interfaces() const = 0;
  // True once what the object shows is gone (a closed document): every call then fails with
  // RPC_E_DISCONNECTED, as COM answers for an object disconnected from its clients.
  virtual bool disconnected() const { return false; }

  const InterfaceDef& primary() const { return *interfaces().front(); }
};

// Declares the members of an interface implemented by the class T.
template <class T>
class InterfaceBuilder {
 public:
  using Read = std::function<Value(T&, Call&)>;
  using Write = std::function<void(T&, Call&, const Value&)>;

  explicit InterfaceBuilder(InterfaceDef& def) : def_(def) {}

  // A read-only property; `returns` names the interface of the object it answers, if it answers one.
  InterfaceBuilder& getter(const char* name, const char* doc, Read get, const char* returns = "") {
    return add(property_info(name, doc, true, returns), std::move(get), nullptr);
  }
  // A property that can be read and written.
  InterfaceBuilder& property(const char* name, const char* doc, Read get, Write put) {
    return add(property_info(name, doc, false, ""), std::move(get), std::move(put));
  }
  // A method taking the arguments `params` (the trailing ones may be left out where it says so).
  InterfaceBuilder& method(const char* name, std::vector<std::string> params, const char* doc, Read run,
                           const char* returns = "") {
    orvela::typelib::Member m;
    m.name = name;
    m.kind = orvela::typelib::MemberKind::Method;
    m.params = std::move(params);
    m.doc = doc;
    m.returns = returns;
    return add(std::move(m), std::move(run), nullptr);
  }

 private:
  static orvela::typelib::Member property_info(const char* name, const char* doc, bool readonly,
                                                const char* returns) {
    orvela::typelib::Member m;
    m.name = name;
    m.kind = orvela::typelib::MemberKind::Property;
    m.readonly = readonly;
    m.doc = doc;
    m.returns = returns;
    return m;
  }

  InterfaceBuilder& add(orvela::typelib::Member info, Read get, Write put) {
    MemberDef m;
    m.info = std::move(info);
    m.get = [get = std::move(get)](HostObject& o, Call& c) { return get(static_cast<T&>(o), c); };
    if (put)
      m.put = [put = std::move(put)](HostObject& o, Call& c, const Value& v) { put(static_cast<T&>(o), c, v); };
    def_.add(std::move(m));
    return *this;
  }

  InterfaceDef& def_;
};

}  // namespace hostsim::server

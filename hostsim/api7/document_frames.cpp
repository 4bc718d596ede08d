// SPDX-License-Identifier: MIT
// IDocumentFrames and IDocumentFrame: the windows a document is shown in. A visible document has one
// window, a hidden one none. The host's window is always zoomed to show the whole model (raster
// export frames the model so), so ZoomPrevNextOrAll has no earlier or later zoom to step to and
// only checks its argument.
#include <utility>

#include "api7/api7.h"
#include "core/error_codes.h"
#include "app/host.h"

namespace hostsim::api7 {
namespace {

using server::Call;
using server::Value;

class FramesObject : public HostObject {
 public:
  explicit FramesObject(std::shared_ptr<model::Document> doc) : doc_(std::move(doc)) {}
  const std::vector<const InterfaceDef*>& interfaces() const override {
    static const std::vector<const InterfaceDef*> list{&document_frames_interface()};
    return list;
  }
  bool disconnected() const override { return doc_->closed(); }
  const std::shared_ptr<model::Document>& doc() const { return doc_; }
  int64_t count() const { return doc_->visible() ? 1 : 0; }

 private:
  std::shared_ptr<model::Document> doc_;
};

class FrameObject : public HostObject {
 public:
  explicit FrameObject(std::shared_ptr<model::Document> doc) : doc_(std::move(doc)) {}
  const std::vector<const InterfaceDef*>& interfaces() const override {
    static const std::vector<const InterfaceDef*> list{&document_frame_interface()};
    return list;
  }
  bool disconnected() const override { return doc_->closed() || !doc_->visible(); }

 private:
  std::shared_ptr<model::Document> doc_;
};

}  // namespace

const InterfaceDef& document_frames_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api7, "IDocumentFrames", "Окна документа.");
    server::InterfaceBuilder<FramesObject> b(d);
    b.getter("Count", "Число окон: 1 у видимого документа, 0 у скрытого.",
             [](FramesObject& o, Call&) { return Value(o.count()); });
    b.method("Item", {"Index"}, "Окно с номером Index (с нуля) или пусто.",
             [](FramesObject& o, Call& c) {
               int64_t i = c.int_arg(0);
               if (i < 0 || i >= o.count()) return Value();
               return c.ref(std::make_shared<FrameObject>(o.doc()));
             },
             "IDocumentFrame");
    return d;
  }();
  return def;
}

const InterfaceDef& document_frame_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api7, "IDocumentFrame", "Окно документа.");
    server::InterfaceBuilder<FrameObject> b(d);
    b.method("RefreshWindow", {}, "Перерисовывает окно.", [](FrameObject&, Call&) { return Value(true); });
    b.method("ZoomPrevNextOrAll", {"Type"},
             "Масштаб окна: 0 — предыдущий, 1 — следующий, 2 — показать всё. False для другого Type.",
             [](FrameObject&, Call& c) {
               int64_t type = c.int_arg(0);
               if (type < 0 || type > 2) {
                 c.host().errors().refuse(errc::kBadNumber);
                 return Value(false);
               }
               return Value(true);
             });
    return d;
  }();
  return def;
}

std::shared_ptr<HostObject> document_frames_object(const std::shared_ptr<model::Document>& doc) {
  return std::make_shared<FramesObject>(doc);
}

}  // namespace hostsim::api7

// SPDX-License-Identifier: MIT
// ksDocument3D: the API5 view of a part or assembly document.
#include <utility>

#include "api5/addition_format_param.h"
#include "api5/api5.h"
#include "api5/assembly.h"
#include "api5/raster_format_param.h"
#include "api5/entity.h"
#include "core/constants.h"
#include "core/error_codes.h"
#include "app/host.h"
#include "files/exchange_export.h"
#include "files/raster_export.h"
#include "geometry/kernel_guard.h"
#include "geometry/placed.h"
#include "dispatch/facade_cache.h"

namespace hostsim::api5 {
namespace {

using server::Call;
using server::Value;

// Presents a part or assembly document to API5 callers as a table of methods and properties. Each
// entry is a lambda that takes the document from the facade, checks what it needs and passes the
// work to the document's part, the assembly helpers or the file writers. Where an entry here
// detects a failure, it leaves a code in the host's error state and returns False or an empty
// value. The facade holds nothing but a shared pointer to the document, so view flags and model
// changes live in the document itself.
class Document3DObject : public HostObject {
 public:
  explicit Document3DObject(std::shared_ptr<model::Document> doc) : doc_(std::move(doc)) {}
  const std::vector<const InterfaceDef*>& interfaces() const override {
    static const std::vector<const InterfaceDef*> list{&document3d_interface()};
    return list;
  }
  // The shared pointer keeps the document object in memory after it is closed, so this can still
  // be asked then; closed() is what ends the facade's use.
  bool disconnected() const override { return doc_->closed(); }
  const std::shared_ptr<model::Document>& doc() const { return doc_; }

 private:
  std::shared_ptr<model::Document> doc_;
};

}  // namespace

const InterfaceDef& document3d_interface() {
  // Built on the first call and kept for the life of the process. The lambdas capture nothing and
  // receive the facade with each call, which lets one table serve every document.
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api5, "ksDocument3D", "Трёхмерный документ (API5).");
    server::InterfaceBuilder<Document3DObject> b(d);
    // Each call makes a separate parameter object, so settings filled in for one export do not
    // carry over to another. The caller passes it back as par of SaveAsToAdditionFormat.
    b.method("AdditionFormatParam", {}, "Новые параметры экспорта модели в обменный формат (ksAdditionFormatParam).",
             [](Document3DObject&, Call& c) { return c.ref(std::make_shared<AdditionFormatParamObject>()); },
             "ksAdditionFormatParam");
    b.method("DeleteObject", {"object"},
             "Удаляет из модели объект дерева построения (плоскость, ось, эскиз, операцию). False, если объект "
             "нельзя удалить: начало координат, базовые элементы, объект, от которого зависят другие.",
             [](Document3DObject& o, Call& c) {
               auto e = entity_arg(c, 0);
               // The tests run left to right, so a null entity is never dereferenced. An argument
               // that is no entity, belongs to another document or has not been created yet gives
               // a null f, and all three end as kInvalidOperation.
               auto* f = e && e->doc() == o.doc() && e->created() ? e->feature() : nullptr;
               // remove answers 0 on success and otherwise the error code, which is handed on
               // unchanged as the reason for the refusal.
               int err = f ? o.doc()->part()->remove(f->id()) : errc::kInvalidOperation;
               if (err != 0) {
                 c.host().errors().refuse(err);
                 return Value(false);
               }
               // Reached only after a successful removal, so a refused deletion does not mark the
               // document.
               o.doc()->mark_changed();
               return Value(true);
             });
    b.method("GetViewProjectionCollection", {}, "Стандартные проекции вида документа.",
             [](Document3DObject& o, Call& c) { return c.ref(view_projections_object(o.doc())); },
             "ksViewProjectionCollection");
    b.method("AddMateConstraint", {"constraintType", "obj1", "obj2", "direction", "fixed", "distance"},
             "Накладывает сопряжение constraintType (mc_...) между гранями или плоскостями obj1 и obj2 "
             "компонентов сборки; direction: -1 — противоположно, 1 — сонаправленно, 0 — как ближе; distance — "
             "расстояние, мм, или угол, градусы. Свободные компоненты сдвигаются (не поворачиваются); False, "
             "если сопряжение нельзя наложить (причина — в последней ошибке), сборка тогда не меняется.",
             [](Document3DObject& o, Call& c) { return assembly_add_mate(o.doc(), c); });
    b.method("GetPart", {"Type"},
             "Компонент документа: Type = pTop_Part (-1, по умолчанию) — главный компонент; в сборке номер "
             "компонента (с нуля), а номер за последним (pNew_Part = 0 в пустой сборке) — заготовка нового "
             "компонента. Пусто, если компонента нет.",
             [](Document3DObject& o, Call& c) {
               // A part document has only its main component, so any Type but pTop_Part is refused
               // here: GetPart(0) on a part leaves kObjectNotFound and returns an empty value. An
               // omitted Type defaults to -1 and passes. For an assembly the test is skipped and
               // the helper interprets the number.
               if (!o.doc()->assembly() && c.int_arg(0, k3d::pTop_Part) != k3d::pTop_Part) {
                 c.host().errors().refuse(errc::kObjectNotFound);
                 return Value();
               }
               return assembly_get_part(o.doc(), c);
             },
             "ksPart");
    // The three hide properties read and write the flags in the document's view directly, so a
    // change is seen through whatever else reads that view.
    b.property(
        "hideAllAxis", "Скрыть все оси (конструктивные и начала координат).",
        [](Document3DObject& o, Call&) { return Value(o.doc()->view().hide_axes); },
        [](Document3DObject& o, Call&, const Value& v) { o.doc()->view().hide_axes = server::to_bool(v); });
    b.property(
        "hideAllPlanes", "Скрыть все плоскости (конструктивные и начала координат).",
        [](Document3DObject& o, Call&) { return Value(o.doc()->view().hide_planes); },
        [](Document3DObject& o, Call&, const Value& v) { o.doc()->view().hide_planes = server::to_bool(v); });
    b.property(
        "hideAllSketches", "Скрыть все эскизы.",
        [](Document3DObject& o, Call&) { return Value(o.doc()->view().hide_sketches); },
        [](Document3DObject& o, Call&, const Value& v) { o.doc()->view().hide_sketches = server::to_bool(v); });
    b.method("IsDetail", {}, "Документ — деталь (не сборка).",
             [](Document3DObject& o, Call&) { return Value(o.doc()->kind() == model::DocumentKind::Part); });
    b.method("MateConstraintCollection", {}, "Сопряжения сборки; пусто для детали.",
             [](Document3DObject& o, Call& c) { return assembly_mate_collection(o.doc(), c); },
             "ksMateConstraintCollection");
    b.method("PartCollection", {"refresh"}, "Компоненты сборки в порядке вставки; пусто для детали.",
             [](Document3DObject& o, Call& c) { return assembly_part_collection(o.doc(), c); }, "ksPartCollection");
    b.method("RasterFormatParam", {}, "Новые параметры записи документа в растровый файл (ksRasterFormatParam).",
             [](Document3DObject&, Call& c) { return c.ref(std::make_shared<RasterFormatParamObject>()); },
             "ksRasterFormatParam");
    b.method("RebuildDocument", {}, "Перестраивает модель документа.", [](Document3DObject& o, Call&) {
      // The document's own part is regenerated before the assembly step, which is called for a
      // part document too.
      o.doc()->part()->regenerate();
      assembly_rebuild(o.doc());
      return Value(true);
    });
    b.method("SaveAsToAdditionFormat", {"FileName", "par"},
             "Записывает тело модели (у сборки — её компоненты на их местах) в файл FileName (путь не "
             "меняется) в формате параметров par (ksAdditionFormatParam). False, если формат не записывается "
             "или файл не записан; причина — в последней ошибке.",
             [](Document3DObject& o, Call& c) {
               std::string path = c.text_arg(0);
               auto p = addition_format_param_arg(c, 1);
               // Checked before any geometry is gathered, so a missing par or an empty file name
               // costs no modelling work.
               if (!p || path.empty()) {
                 c.host().errors().refuse(errc::kBadNumber);
                 return Value(false);
               }
               const auto& props = o.doc()->part()->properties();
               // An assembly is written as its placed components, each a solid of its own.
               geometry::Body body;
               // The body is declared outside the guarded lambda so that it outlives it. When
               // run_guarded reports failure, the body may not have been assigned, so the method
               // leaves with kExportFailed before the writer is called.
               if (!geometry::run_guarded([&] {
                     body = geometry::placed_compound(placed_content_noting_missing(*o.doc(), c).bodies);
                   })) {
                 c.host().errors().refuse(errc::kExportFailed);
                 return Value(false);
               }
               // The name and marking come from the document's main part, also when the body is
               // made of an assembly's components.
               auto r = files::export_body(body, static_cast<int>(p->format), p->binary, path,
                                           {props.name, props.marking});
               if (!r.ok) {
                 // The writer's own description goes with the code when there is one; with an
                 // empty one the code is left alone.
                 if (r.description.empty()) c.host().errors().refuse(r.error);
                 else c.host().errors().refuse(r.error, r.description);
                 return Value(false);
               }
               return Value(true);
             });
    b.method("SaveAsToRasterFormat", {"FileName", "par"},
             "Записывает изображение модели в текущей проекции, показанное целиком, в файл FileName (путь не "
             "меняется) по параметрам par (ksRasterFormatParam). False, если формат не PNG, разрешение или "
             "масштаб вне допустимых или файл не записан.",
             [](Document3DObject& o, Call& c) {
               std::string path = c.text_arg(0);
               auto p = raster_format_param_arg(c, 1);
               if (!p || path.empty()) {
                 c.host().errors().refuse(errc::kBadNumber);
                 return Value(false);
               }
               // The returned content is dropped: the call is made for what it records through c.
               // The picture itself is drawn from the document by export_raster.
               if (o.doc()->assembly()) placed_content_noting_missing(*o.doc(), c);
               auto r = files::export_raster(*o.doc(), p->settings, path);
               if (!r.ok) {
                 if (r.description.empty()) c.host().errors().refuse(r.error);
                 else c.host().errors().refuse(r.error, r.description);
                 return Value(false);
               }
               return Value(true);
             });
    // The arguments are not read here; the helper takes them from the call and its answer is
    // returned as is.
    b.method("SetPartFromFile", {"FileName", "part", "externalFile"},
             "Вставляет в сборку компонент из файла детали или сборки FileName, всегда последним (part не "
             "влияет на место); externalFile: True — внешняя ссылка на файл (читается при открытии и "
             "перестроении), False — история детали хранится в сборке. False, если файла нет, он не читается, "
             "не является 3D-документом или сборка содержала бы саму себя.",
             [](Document3DObject& o, Call& c) { return assembly_set_part_from_file(o.doc(), c); });
    b.method("SaveAs", {"FileName"}, "Сохраняет документ в файл FileName, который становится файлом документа.",
             [](Document3DObject& o, Call& c) { return Value(c.host().save_document_as(*o.doc(), c.text_arg(0))); });
    return d;
  }();
  return def;
}

std::shared_ptr<HostObject> document3d_object(const std::shared_ptr<model::Document>& doc) {
  // A facade dereferences its document without a test, so none is made for a null one and the
  // caller gets null.
  if (!doc) return nullptr;
  // Keyed by the document's address. The facade made here owns a share of the document, so while
  // it lives that address cannot pass to another document and match the wrong entry.
  static server::FacadeCache<const model::Document*, Document3DObject> cache;
  return cache.get(doc.get(), [&] { return std::make_shared<Document3DObject>(doc); });
}

}  // namespace hostsim::api5

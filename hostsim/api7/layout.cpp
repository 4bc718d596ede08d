// SPDX-License-Identifier: MIT
// ILayoutSheets, ILayoutSheet and IStamp: the sheet of a drawing or fragment and its stamp, whose
// cells answer their texts as IText; and IText itself. A cell never filled answers an empty text.
#include "api7/drawing.h"
#include "app/host.h"
#include "dispatch/interface_registry.h"

namespace hostsim::api7 {
namespace {

using server::Call;
using server::Value;

// Leads automation clients from a document's sheet collection to its sheet, from there to the
// stamp, and from the stamp to the text of a numbered cell. Each object is built from the document
// alone, so a new one is made for each request and nothing has to be kept in step between them.
// The cell lookup is handed to the text object as a closure instead of a finished string.
// Interface definitions are static locals, built at the first call and then shared.
class SheetsObject : public DrawingPart {
 public:
  using DrawingPart::DrawingPart;
  const std::vector<const InterfaceDef*>& interfaces() const override;
};
class SheetObject : public DrawingPart {
 public:
  using DrawingPart::DrawingPart;
  const std::vector<const InterfaceDef*>& interfaces() const override;
};
class StampObject : public DrawingPart {
 public:
  using DrawingPart::DrawingPart;
  const std::vector<const InterfaceDef*>& interfaces() const override;
};

const InterfaceDef& sheets_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api7, "ILayoutSheets", "Листы оформления документа.");
    server::InterfaceBuilder<SheetsObject> b(d);
    b.getter("Count", "Число листов (у графического документа один).", [](SheetsObject&, Call&) { return Value(1); });
    b.method("Item", {"Index"}, "Лист с номером Index (с нуля) или пусто.",
             [](SheetsObject& o, Call& c) {
               // Count is fixed at 1, so 0 is the one valid index; 1 or -1 gives an empty value,
               // not an error.
               if (c.int_arg(0) != 0) return Value();
               return c.ref(std::make_shared<SheetObject>(o.doc()));
             },
             "ILayoutSheet");
    return d;
  }();
  return def;
}

const InterfaceDef& sheet_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api7, "ILayoutSheet", "Лист оформления.");
    server::InterfaceBuilder<SheetObject> b(d);
    b.getter("Stamp", "Основная надпись листа.",
             [](SheetObject& o, Call& c) { return c.ref(std::make_shared<StampObject>(o.doc())); }, "IStamp");
    return d;
  }();
  return def;
}

const InterfaceDef& stamp_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api7, "IStamp", "Основная надпись: графы по номерам.");
    server::InterfaceBuilder<StampObject> b(d);
    b.method("Text", {"Number"},
             "Текст графы с номером Number (1 наименование, 2 обозначение, 3 материал, 5 масса, 6 масштаб, "
             "9 организация ...).",
             [](StampObject& o, Call& c) {
               int64_t cell = c.int_arg(0);
               auto drawing = model::drawing_of(o.doc());
               // The lookup runs when the closure is called, not here, so it sees the stamp as it
               // is at that moment. It uses find, so asking for an unfilled cell does not add an
               // entry to the map.
               return c.ref(std::make_shared<TextObject>(o.doc(), [drawing, cell] {
                 auto it = drawing->stamp.find(static_cast<int>(cell));
                 return it == drawing->stamp.end() ? std::string() : it->second;
               }));
             },
             "IText");
    return d;
  }();
  return def;
}

// The interfaces() bodies stand here because the builders above need the complete classes, while
// these need the interface functions.
const std::vector<const InterfaceDef*>& SheetsObject::interfaces() const {
  static const std::vector<const InterfaceDef*> list{&sheets_interface()};
  return list;
}
const std::vector<const InterfaceDef*>& SheetObject::interfaces() const {
  static const std::vector<const InterfaceDef*> list{&sheet_interface()};
  return list;
}
const std::vector<const InterfaceDef*>& StampObject::interfaces() const {
  static const std::vector<const InterfaceDef*> list{&stamp_interface()};
  return list;
}

// IText is registered here too, although view.cpp also lists it for drawing texts.
const server::InterfaceRegistration registrations[] = {
    {server::Api::Api7, &sheets_interface},
    {server::Api::Api7, &sheet_interface},
    {server::Api::Api7, &stamp_interface},
    {server::Api::Api7, &text_interface},
};

}  // namespace

const InterfaceDef& text_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api7, "IText", "Текст.");
    // Built on HostObject because two different classes offer IText, so the getter has to tell
    // them apart itself.
    server::InterfaceBuilder<HostObject> b(d);
    b.getter("Str", "Строка текста.", [](HostObject& o, Call&) {
      // A drawing text offers IText beside IDrawingText; every other text is a TextObject.
      if (auto* item = dynamic_cast<ItemObject*>(&o)) return Value(item->view().texts.at(item->index()).text);
      // This cast is unchecked: a class that lists IText must be an ItemObject or a TextObject.
      return Value(static_cast<TextObject&>(o).str());
    });
    return d;
  }();
  return def;
}

const std::vector<const InterfaceDef*>& TextObject::interfaces() const {
  static const std::vector<const InterfaceDef*> list{&text_interface()};
  return list;
}

std::shared_ptr<HostObject> layout_sheets_object(const std::shared_ptr<model::Document>& doc) {
  // Null for a document without a drawing; the stamp getter relies on this and uses the drawing
  // without a test.
  if (!model::drawing_of(doc)) return nullptr;
  return std::make_shared<SheetsObject>(doc);
}

}  // namespace hostsim::api7

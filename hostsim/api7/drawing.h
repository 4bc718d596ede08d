// SPDX-License-Identifier: MIT
// The API7 objects of a 2D document's content (model/drawing.h): the layout sheets and their stamp,
// the views-and-layers manager with its views, each view as IView, IDrawingContainer (segments,
// circles, arcs, rectangles, texts) and ISymbols2DContainer (axis lines and the four dimension kinds),
// their collections and items, dimensions also as IDimensionText, texts as IText. Every object is a
// view of the document: it answers as disconnected once the document is closed or what it shows is
// gone. Private to api7/.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "api7/api7.h"
#include "model/drawing.h"

namespace hostsim::api7 {

// The document's layout sheets (nullptr for documents without a sheet: 3D and text documents).
std::shared_ptr<HostObject> layout_sheets_object(const std::shared_ptr<model::Document>& doc);
// The views-and-layers manager of a drawing or fragment.
std::shared_ptr<HostObject> views_manager_object(const std::shared_ptr<model::Document>& doc);

// What every object of a 2D document's content holds: the document (for being disconnected) and its
// content.
class DrawingPart : public HostObject {
 public:
  explicit DrawingPart(std::shared_ptr<model::Document> doc)
      : doc_(std::move(doc)), drawing_(model::drawing_of(doc_)) {}
  bool disconnected() const override { return doc_->closed() || !drawing_; }
  const std::shared_ptr<model::Document>& doc() const { return doc_; }
  model::Drawing& drawing() const { return *drawing_; }

 private:
  std::shared_ptr<model::Document> doc_;
  std::shared_ptr<model::Drawing> drawing_;
};

// A text of the document (a stamp cell, a drawing text, a dimension's prefix ...), as IText.
class TextObject : public DrawingPart {
 public:
  TextObject(std::shared_ptr<model::Document> doc, std::function<std::string()> read)
      : DrawingPart(std::move(doc)), read_(std::move(read)) {}
  const std::vector<const InterfaceDef*>& interfaces() const override;
  std::string str() const { return read_(); }

 private:
  std::function<std::string()> read_;
};

const InterfaceDef& text_interface();  // IText

// One view of the document, by its place in the document's view list.
class ViewPart : public DrawingPart {
 public:
  ViewPart(std::shared_ptr<model::Document> doc, size_t view) : DrawingPart(std::move(doc)), view_(view) {}
  bool disconnected() const override {
    return DrawingPart::disconnected() || view_ >= drawing().views.size();
  }
  size_t view_index() const { return view_; }
  model::DrawingView& view() const { return drawing().views.at(view_); }

 private:
  size_t view_;
};

// The kinds of object a view holds, each with its collection and item interfaces.
enum class ItemKind { Segment, Circle, Arc, Rectangle, Text, AxisLine, LineDim, DiamDim, RadDim, AngleDim };

// The objects of one kind in a view.
class ItemListObject : public ViewPart {
 public:
  ItemListObject(std::shared_ptr<model::Document> doc, size_t view, ItemKind kind)
      : ViewPart(std::move(doc), view), kind_(kind) {}
  const std::vector<const InterfaceDef*>& interfaces() const override;
  ItemKind kind() const { return kind_; }
  size_t count() const;

 private:
  ItemKind kind_;
};

// One object of a view: its kind and its place among the view's objects of that kind.
class ItemObject : public ViewPart {
 public:
  ItemObject(std::shared_ptr<model::Document> doc, size_t view, ItemKind kind, size_t index)
      : ViewPart(std::move(doc), view), kind_(kind), index_(index) {}
  const std::vector<const InterfaceDef*>& interfaces() const override;
  bool disconnected() const override;
  ItemKind kind() const { return kind_; }
  size_t index() const { return index_; }
  // The dimension shown (the dimension kinds only).
  model::Dimension& dimension() const;

 private:
  ItemKind kind_;
  size_t index_;
};

// The declaration of a collection of one kind: Count and the item accessor named `accessor`,
// answering `item`.
InterfaceDef item_list_def(const char* name, const char* doc, const char* accessor, const char* item);
// Item `i` of `list` as the caller gets it: empty outside the list.
server::Value item_ref(ItemListObject& list, server::Call& c, int64_t i);
size_t item_count(const model::DrawingView& v, ItemKind kind);
model::DimensionKind dimension_kind(ItemKind kind);
bool is_dimension(ItemKind kind);

// The collection and item interfaces of each kind, and IDimensionText.
const InterfaceDef& item_list_interface(ItemKind kind);
const InterfaceDef& item_interface(ItemKind kind);
const InterfaceDef& dimension_text_interface();
// The same for the symbol kinds (axis lines, dimensions), declared with the symbols.
const InterfaceDef& symbol_list_interface(ItemKind kind);
const InterfaceDef& symbol_item_interface(ItemKind kind);
// The view's interfaces.
const InterfaceDef& view_interface();                // IView
const InterfaceDef& drawing_container_interface();   // IDrawingContainer
const InterfaceDef& symbols_container_interface();   // ISymbols2DContainer

}  // namespace hostsim::api7

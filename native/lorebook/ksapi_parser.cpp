// SPDX-License-Identifier: MIT
// Reads the host's script wrapper ksapi.py line by line with three patterns, without parsing the
// language: a class header at column 0 opens a class, an indented one-line `def` header opens a method,
// and the first "res = I<Name>(" after a method header names the interface that method returns.
//
// Scanner states, all within one call (a row is written when the next header or the end arrives):
//   before any class  -- class header -->  in class
//   in class          -- public def   -->  pending (no result yet)
//   pending           -- result line  -->  pending with result (later result lines are ignored)
//   pending*          -- any def      -->  method row written; pending again, or in class for "_" names
//   in class/pending* -- class header -->  method and class rows written; in the new class
//   end of file: the pending method's row and the class row are written.
#include <optional>
#include <utility>

#include "lorebook/parsers.h"
#include "lorebook/patterns.h"
#include "lorebook/text.h"

namespace orvela::lorebook {
namespace {

class KsapiScanner {
 public:
  void line(std::u32string_view ln) {
    if (auto cls = patterns::match_ksapi_class(ln)) {
      flush_class();
      current_cls_ = text::encode(cls->name);
      current_base_ = cls->bases ? text::encode(py_strip(*cls->bases)) : std::string();
      cls_methods_ = 0;
      return;
    }
    if (!current_cls_) return;
    if (auto def = patterns::match_ksapi_def(ln)) {
      flush_method();
      if (!def->name.empty() && def->name[0] == '_') return;
      std::string args;
      const std::u32string& raw = def->params;
      size_t start = 0;
      for (size_t i = 0; i <= raw.size(); ++i) {
        if (i < raw.size() && raw[i] != ',') continue;
        std::u32string piece = py_strip(std::u32string_view(raw).substr(start, i - start));
        start = i + 1;
        if (piece.empty() || piece == U"self") continue;
        if (!args.empty()) args += ", ";
        args += text::encode(piece);
      }
      pending_method_ = std::make_pair(text::encode(def->name), args);
      ++cls_methods_;
      return;
    }
    if (pending_method_ && pending_ret_.empty()) {
      if (auto ret = patterns::search_ksapi_result(ln)) pending_ret_ = text::encode(*ret);
    }
  }

  IndexRows finish() {
    flush_class();
    return std::move(rows_);
  }

 private:
  void flush_method() {
    if (pending_method_ && current_cls_ && !current_cls_->empty()) {
      const auto& [mname, margs] = *pending_method_;
      std::string sig = mname + "(" + margs + ")";
      if (!pending_ret_.empty()) sig += " -> " + pending_ret_;
      rows_.push_back({"ksapi", "method", mname, *current_cls_, sig,
                       "Python ksapi v25 метод " + *current_cls_ + "." + mname, pending_ret_});
    }
    pending_method_.reset();
    pending_ret_.clear();
  }

  void flush_class() {
    flush_method();
    if (current_cls_ && !current_cls_->empty()) {
      rows_.push_back({"ksapi", "class", *current_cls_, "ksapi", "class " + *current_cls_ + "(" + current_base_ + ")",
                       "Интерфейс КОМПАС-3D Python ksapi v25 (методов: " + std::to_string(cls_methods_) + ")",
                       current_base_});
    }
    current_cls_.reset();
    current_base_.clear();
    cls_methods_ = 0;
  }

  IndexRows rows_;
  std::optional<std::string> current_cls_;
  std::string current_base_;
  int cls_methods_ = 0;
  std::optional<std::pair<std::string, std::string>> pending_method_;
  std::string pending_ret_;
};

}  // namespace

IndexRows parse_ksapi_py(const std::string& path) {
  const std::u32string src = text::decode(text::read_text_file(path));
  KsapiScanner scanner;
  text::for_each_line(src, [&](std::u32string_view ln) { scanner.line(ln); });
  return scanner.finish();
}

}  // namespace orvela::lorebook

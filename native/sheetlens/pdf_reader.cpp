// SPDX-License-Identifier: MIT
#include "sheetlens/pdf_reader.h"
#include "sheetlens/png_encoder.h"

extern "C" {
#include <mupdf/fitz.h>
}

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

namespace orvela::sheetlens {

namespace {

// Opens a document through MuPDF and gives its page count, page bounds, pixels and text, turning
// each MuPDF error it catches into a PdfError. One base context is made on first use and cloned
// per thread, and a document keeps the clone of the thread that opened it. Rendering goes through
// draw_page and picture_of, and both text readers walk the page that load_text_page returns and
// drop it themselves. MuPDF reports errors by long jumps, so its calls stay inside fz_try blocks
// and C++ exceptions are thrown outside them.
std::mutex g_fz_locks[FZ_LOCK_MAX];
// MuPDF names a lock by its index, below FZ_LOCK_MAX. The clones share one store and allocator, so
// threads that work at once need these locks.
void fz_lock_fn(void*, int lock) { g_fz_locks[lock].lock(); }
void fz_unlock_fn(void*, int lock) { g_fz_locks[lock].unlock(); }

fz_context* base_context() {
  static fz_context* base = [] {
    static fz_locks_context locks{nullptr, fz_lock_fn, fz_unlock_fn};
    fz_context* ctx = fz_new_context(nullptr, &locks, FZ_STORE_DEFAULT);
    // A throw here leaves the static uninitialised, so the next call tries again.
    if (!ctx) throw PdfError("Не удалось инициализировать MuPDF");
    fz_try(ctx) fz_register_document_handlers(ctx);
    fz_catch(ctx) {
      fz_drop_context(ctx);
      ctx = nullptr;
    }
    if (ctx) {
      // By default MuPDF prints warnings and errors to stderr. Failures still reach the caller
      // through fz_catch.
      fz_set_warning_callback(ctx, [](void*, const char*) {}, nullptr);
      fz_set_error_callback(ctx, [](void*, const char*) {}, nullptr);
    }
    return ctx;
  }();
  if (!base) throw PdfError("Не удалось инициализировать MuPDF");
  return base;
}

struct ThreadContext {
  fz_context* ctx = nullptr;
  ~ThreadContext() {
    if (ctx) fz_drop_context(ctx);
  }
};

// A context holds its own error stack and must not serve two threads at once, hence one clone per
// thread, dropped when the thread ends.
fz_context* thread_context() {
  thread_local ThreadContext tc;
  if (!tc.ctx) {
    tc.ctx = fz_clone_context(base_context());
    if (!tc.ctx) throw PdfError("Не удалось инициализировать MuPDF");
  }
  return tc.ctx;
}

// Called from fz_catch, where MuPDF has already popped its error frame, so a C++ throw leaves no
// stale jump target.
[[noreturn]] void raise_caught(fz_context* ctx) { throw PdfError(fz_caught_message(ctx)); }

fz_rect to_fz(const PdfRect& r) { return fz_make_rect(float(r.x0), float(r.y0), float(r.x1), float(r.y1)); }

void append_char(std::string& out, int c) {
  char buf[8];
  int n = fz_runetochar(buf, c);
  out.append(buf, static_cast<size_t>(n));
}

// A character belongs to the clip when the centre of its box does, edges included: one from x 10
// to 16 has its centre at 13, so a clip starting at 12 keeps it and one starting at 14 drops it.
bool inside(const fz_rect& clip, fz_quad q) {
  fz_rect b = fz_rect_from_quad(q);
  float cx = (b.x0 + b.x1) / 2, cy = (b.y0 + b.y1) / 2;
  return cx >= clip.x0 && cx <= clip.x1 && cy >= clip.y0 && cy <= clip.y1;
}

// The structured text of one page; the caller drops it. Throws PdfError.
fz_stext_page* load_text_page(fz_context* ctx, fz_document* doc, int index) {
  fz_page* page = nullptr;
  fz_stext_page* st = nullptr;
  // fz_var keeps these values intact over the long jump. Without it the clean-up could see stale
  // pointers.
  fz_var(page);
  fz_var(st);
  fz_try(ctx) {
    page = fz_load_page(ctx, doc, index);
    st = fz_new_stext_page_from_page(ctx, page, nullptr);
  }
  fz_always(ctx) fz_drop_page(ctx, page);
  fz_catch(ctx) {
    fz_drop_stext_page(ctx, st);
    raise_caught(ctx);
  }
  return st;
}

}  // namespace

double dpi_within_pixel_limit(double width_pt, double height_pt, double dpi) {
  auto pixels = [&](double d) {
    return std::ceil(width_pt * d / 72.0) * std::ceil(height_pt * d / 72.0);
  };
  if (width_pt <= 0 || height_pt <= 0 || pixels(dpi) <= double(kMaxRenderPixels)) return dpi;
  // Pixels grow with the square of the dpi: an area needing four times the limit gets half the
  // dpi. Rounding up to whole pixels can still exceed the limit, so the loop takes off 0.1% at a
  // time.
  double d = dpi * std::sqrt(double(kMaxRenderPixels) / pixels(dpi));
  while (d > 1e-3 && pixels(d) > double(kMaxRenderPixels)) d *= 0.999;
  return d;
}

PdfDocument::PdfDocument(const std::string& path) {
  // The context belongs to the calling thread, so the document must be used and destroyed on that
  // thread, before it ends.
  ctx_ = thread_context();
  fz_document* doc = nullptr;
  fz_try(ctx_) doc = fz_open_document(ctx_, path.c_str());
  fz_catch(ctx_) raise_caught(ctx_);
  doc_ = doc;
}

PdfDocument::~PdfDocument() {
  if (doc_) fz_drop_document(ctx_, doc_);
}

int PdfDocument::page_count() {
  int n = 0;
  fz_var(n);
  // The result is returned after the blocks, since a return inside fz_try would leave its error
  // frame on the stack.
  fz_try(ctx_) n = fz_count_pages(ctx_, doc_);
  fz_catch(ctx_) raise_caught(ctx_);
  return n;
}

PdfRect PdfDocument::page_bound(int index) {
  fz_page* page = nullptr;
  fz_rect r{};
  fz_var(page);
  fz_var(r);
  fz_try(ctx_) {
    page = fz_load_page(ctx_, doc_, index);
    r = fz_bound_page(ctx_, page);
  }
  fz_always(ctx_) fz_drop_page(ctx_, page);
  fz_catch(ctx_) raise_caught(ctx_);
  return {r.x0, r.y0, r.x1, r.y1};
}

namespace {

// Page `index` or its `clip` drawn into a new RGB pixmap; throws PdfError.
fz_pixmap* draw_page(fz_context* ctx, fz_document* doc, int index, double dpi, const PdfRect* clip, double& used) {
  fz_page* page = nullptr;
  fz_pixmap* pix = nullptr;
  fz_device* dev = nullptr;
  fz_var(page);
  fz_var(pix);
  fz_var(dev);
  fz_try(ctx) {
    page = fz_load_page(ctx, doc, index);
    fz_rect area = clip ? to_fz(*clip) : fz_bound_page(ctx, page);
    used = dpi_within_pixel_limit(area.x1 - area.x0, area.y1 - area.y0, dpi);
    fz_matrix ctm = fz_scale(float(used / 72.0), float(used / 72.0));
    // The box keeps the clip's place on the page, so the same matrix serves with no shift: at 144
    // dpi a clip from (100, 50) to (200, 100) becomes pixels (200, 100) to (400, 200).
    fz_irect box = fz_round_rect(fz_transform_rect(area, ctm));
    pix = fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), box, nullptr, 0);
    // A new pixmap's samples are not initialised, and without alpha the paper has to be painted
    // white first.
    fz_clear_pixmap_with_value(ctx, pix, 255);
    dev = fz_new_draw_device(ctx, fz_identity, pix);
    fz_run_page(ctx, page, dev, ctm, nullptr);
    // Closing flushes drawing still pending. Dropping alone does not.
    fz_close_device(ctx, dev);
  }
  fz_always(ctx) {
    fz_drop_device(ctx, dev);
    fz_drop_page(ctx, page);
  }
  fz_catch(ctx) {
    // Dropped only on failure; otherwise the pixmap passes to the caller.
    fz_drop_pixmap(ctx, pix);
    raise_caught(ctx);
  }
  return pix;
}

// The pixels are read outside MuPDF's error frame: our PNG writer reports its failures as exceptions.
PdfPicture picture_of(fz_context* ctx, fz_document* doc, int index, double dpi, const PdfRect* clip, bool png) {
  PdfPicture out;
  // Frees the pixmap also when the PNG writer or the resize below throws.
  struct Held {
    fz_context* ctx;
    fz_pixmap* pix;
    ~Held() { fz_drop_pixmap(ctx, pix); }
  } held{ctx, draw_page(ctx, doc, index, dpi, clip, out.dpi)};
  out.width = fz_pixmap_width(ctx, held.pix);
  out.height = fz_pixmap_height(ctx, held.pix);
  const unsigned char* samples = fz_pixmap_samples(ctx, held.pix);
  const size_t row = size_t(out.width) * 3, stride = size_t(fz_pixmap_stride(ctx, held.pix));
  if (png) {
    out.png = encode_png_rgb({samples, out.width, out.height, stride, false});
  } else {
    out.rgb.resize(row * size_t(out.height));
    // Rows are copied singly because the stride may exceed the three bytes per pixel that the
    // packed result holds.
    for (int y = 0; y < out.height; ++y) std::memcpy(out.rgb.data() + row * y, samples + stride * y, row);
  }
  return out;
}

}  // namespace

PdfPicture PdfDocument::render_png(int index, double dpi, const PdfRect* clip) {
  return picture_of(ctx_, doc_, index, dpi, clip, true);
}

PdfPicture PdfDocument::render_pixels(int index, double dpi, const PdfRect* clip) {
  return picture_of(ctx_, doc_, index, dpi, clip, false);
}

std::string PdfDocument::text(int index, const PdfRect* clip) {
  fz_stext_page* st = load_text_page(ctx_, doc_, index);
  std::string out;
  fz_rect c = clip ? to_fz(*clip) : fz_rect{};
  for (fz_stext_block* b = st->first_block; b; b = b->next) {
    if (b->type != FZ_STEXT_BLOCK_TEXT) continue;
    bool any_in_block = false;
    for (fz_stext_line* l = b->u.t.first_line; l; l = l->next) {
      bool any = false;
      for (fz_stext_char* ch = l->first_char; ch; ch = ch->next) {
        if (clip && !inside(c, ch->quad)) continue;
        append_char(out, ch->c);
        any = true;
      }
      // A line with no character inside the clip adds nothing. Two lines "A" and "B" of one block
      // give "A\nB\n\n", the last break closing the block.
      if (any) out += '\n';
      any_in_block |= any;
    }
    if (any_in_block) out += '\n';
  }
  fz_drop_stext_page(ctx_, st);
  return out;
}

std::vector<PdfTextBlock> PdfDocument::blocks(int index) {
  fz_stext_page* st = load_text_page(ctx_, doc_, index);
  std::vector<PdfTextBlock> out;
  for (fz_stext_block* b = st->first_block; b; b = b->next) {
    if (b->type != FZ_STEXT_BLOCK_TEXT) continue;
    PdfTextBlock tb;
    tb.bbox = {b->bbox.x0, b->bbox.y0, b->bbox.x1, b->bbox.y1};
    for (fz_stext_line* l = b->u.t.first_line; l; l = l->next) {
      for (fz_stext_char* ch = l->first_char; ch; ch = ch->next) append_char(tb.text, ch->c);
      // The break stands only between lines, so a block's text has none at its end, unlike in
      // text().
      if (l->next) tb.text += '\n';
    }
    out.push_back(std::move(tb));
  }
  fz_drop_stext_page(ctx_, st);
  return out;
}

}  // namespace orvela::sheetlens

// SPDX-License-Identifier: MIT
#include "winlayer/batch_scan.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "winlayer/text_utf16.h"

namespace orvela::winlayer::batch {

namespace {

constexpr int kFrameDepth = 4;
constexpr long kMaxTitle = 1 << 14;  // 32-bit units: 64 KiB of title

struct Atoms {
  xcb_atom_t wm_state = 0, net_wm_name = 0, utf8 = 0, client_list = 0, wm_name = XCB_ATOM_WM_NAME,
             string = XCB_ATOM_STRING;
};

// The XCB connection of the scans, to the display `dpy` is connected to; reopened when that changes.
xcb_connection_t* connection(Display* dpy, Atoms* atoms) {
  static xcb_connection_t* c = nullptr;
  static std::string for_name;
  static Atoms a;
  std::string name = DisplayString(dpy);
  if (c && (for_name != name || xcb_connection_has_error(c))) {
    xcb_disconnect(c);
    c = nullptr;
  }
  if (!c) {
    c = xcb_connect(name.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
      xcb_disconnect(c);
      c = nullptr;
      return nullptr;
    }
    for_name = name;
    const char* names[] = {"WM_STATE", "_NET_WM_NAME", "UTF8_STRING", "_NET_CLIENT_LIST"};
    xcb_intern_atom_cookie_t ck[4];
    for (int i = 0; i < 4; ++i) ck[i] = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(names[i])), names[i]);
    xcb_atom_t got[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
      if (auto* r = xcb_intern_atom_reply(c, ck[i], nullptr)) {
        got[i] = r->atom;
        std::free(r);
      }
    a.wm_state = got[0], a.net_wm_name = got[1], a.utf8 = got[2], a.client_list = got[3];
  }
  *atoms = a;
  return c;
}

template <class Reply>
struct Owned {
  Reply* r = nullptr;
  explicit Owned(Reply* p) : r(p) {}
  ~Owned() { std::free(r); }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
};

std::vector<xcb_window_t> children_of(xcb_connection_t* c, xcb_query_tree_cookie_t ck) {
  std::vector<xcb_window_t> out;
  Owned<xcb_query_tree_reply_t> r(xcb_query_tree_reply(c, ck, nullptr));
  if (!r.r) return out;
  xcb_window_t* kids = xcb_query_tree_children(r.r);
  out.assign(kids, kids + xcb_query_tree_children_length(r.r));
  return out;
}

std::optional<long> state_of(xcb_connection_t* c, xcb_get_property_cookie_t ck, xcb_atom_t wm_state) {
  Owned<xcb_get_property_reply_t> r(xcb_get_property_reply(c, ck, nullptr));
  if (!r.r || r.r->type != wm_state || r.r->format != 32 || xcb_get_property_value_length(r.r) < 4)
    return std::nullopt;
  return static_cast<long>(*static_cast<uint32_t*>(xcb_get_property_value(r.r)));
}

xcb_get_property_cookie_t ask_state(xcb_connection_t* c, xcb_window_t w, const Atoms& a) {
  return xcb_get_property(c, 0, w, a.wm_state, a.wm_state, 0, 2);
}

}  // namespace

std::optional<std::vector<ScannedWindow>> scan_toplevels(Display* dpy) {
  Atoms a;
  xcb_connection_t* c = connection(dpy, &a);
  if (!c || !a.wm_state) return std::nullopt;
  // What the caller asked of the server on its own connection is done before this one looks.
  XSync(dpy, False);
  xcb_window_t root = static_cast<xcb_window_t>(DefaultRootWindow(dpy));
  std::vector<xcb_window_t> kids = children_of(c, xcb_query_tree(c, root));
  const size_t n = kids.size();

  // Stage 1: attributes and WM_STATE of every child of the root, and the window manager's list of the
  // clients it manages (a hint where to look inside frames, never the list itself).
  xcb_get_property_cookie_t list_ck = xcb_get_property(c, 0, root, a.client_list, XCB_ATOM_WINDOW, 0, 1 << 16);
  std::vector<xcb_get_window_attributes_cookie_t> attr_ck(n);
  std::vector<xcb_get_property_cookie_t> state_ck(n);
  for (size_t i = 0; i < n; ++i) {
    attr_ck[i] = xcb_get_window_attributes(c, kids[i]);
    state_ck[i] = ask_state(c, kids[i], a);
  }
  struct Entry {
    ScannedWindow w;
    bool alive = false, input_only = false;
    std::vector<xcb_window_t> level;  // a frame's windows still to look into
  };
  std::vector<Entry> e(n);
  for (size_t i = 0; i < n; ++i) {
    Owned<xcb_get_window_attributes_reply_t> r(xcb_get_window_attributes_reply(c, attr_ck[i], nullptr));
    e[i].w.state = state_of(c, state_ck[i], a.wm_state);
    if (!r.r) continue;
    e[i].alive = true;
    e[i].input_only = r.r->_class == XCB_WINDOW_CLASS_INPUT_ONLY;
    e[i].w.outer = kids[i];
    e[i].w.override_redirect = r.r->override_redirect;
    e[i].w.map_state = r.r->map_state;
    if (r.r->override_redirect || e[i].w.state) e[i].w.client = kids[i];
    else e[i].level = {kids[i]};
  }

  std::vector<xcb_window_t> clients;
  {
    Owned<xcb_get_property_reply_t> r(xcb_get_property_reply(c, list_ck, nullptr));
    if (r.r && r.r->type == XCB_ATOM_WINDOW && r.r->format == 32) {
      auto* w = static_cast<xcb_window_t*>(xcb_get_property_value(r.r));
      clients.assign(w, w + xcb_get_property_value_length(r.r) / 4);
    }
  }
  // Stage 2a: each listed client's ancestors up to the root's child that holds it, all clients a level
  // at a time; a frame so found gets its client when the client carries WM_STATE.
  {
    std::map<xcb_window_t, size_t> index;
    for (size_t i = 0; i < n; ++i)
      if (e[i].alive && !e[i].w.client) index[kids[i]] = i;
    std::vector<std::pair<xcb_window_t, xcb_window_t>> climbing;  // (client, window reached)
    for (xcb_window_t cl : clients) climbing.emplace_back(cl, cl);
    std::vector<std::pair<size_t, xcb_window_t>> matched;
    for (int depth = 0; depth < kFrameDepth && !climbing.empty() && !index.empty(); ++depth) {
      std::vector<xcb_query_tree_cookie_t> ck;
      for (auto& cw : climbing) ck.push_back(xcb_query_tree(c, cw.second));
      std::vector<std::pair<xcb_window_t, xcb_window_t>> next;
      for (size_t k = 0; k < climbing.size(); ++k) {
        Owned<xcb_query_tree_reply_t> r(xcb_query_tree_reply(c, ck[k], nullptr));
        if (!r.r) continue;
        if (r.r->parent == root) {
          if (auto it = index.find(climbing[k].second); it != index.end()) matched.emplace_back(it->second, climbing[k].first);
        } else if (auto it = index.find(r.r->parent); it != index.end()) {
          // The parent is a child of the root already (a frame): no need to ask for its own parent.
          matched.emplace_back(it->second, climbing[k].first);
        } else if (r.r->parent) {
          next.emplace_back(climbing[k].first, r.r->parent);
        }
      }
      climbing = std::move(next);
    }
    std::vector<xcb_get_property_cookie_t> sck;
    for (auto& m : matched) sck.push_back(ask_state(c, m.second, a));
    for (size_t k = 0; k < matched.size(); ++k) {
      auto st = state_of(c, sck[k], a.wm_state);
      Entry& en = e[matched[k].first];
      if (st && !en.w.client) {
        en.w.client = matched[k].second;
        en.w.state = st;
        en.level.clear();
      }
    }
  }

  // Stage 2b: frames no listed client was found in, level by level: the children of this level's windows, and their WM_STATE; the
  // top-most child that carries one is the client.
  for (int depth = 0; depth < kFrameDepth; ++depth) {
    std::vector<std::pair<size_t, xcb_query_tree_cookie_t>> trees;
    for (size_t i = 0; i < n; ++i)
      if (e[i].alive && !e[i].input_only && !e[i].w.client)
        for (xcb_window_t w : e[i].level) trees.emplace_back(i, xcb_query_tree(c, w));
    if (trees.empty()) break;
    std::vector<std::vector<xcb_window_t>> next(n);
    for (auto& [i, ck] : trees) {
      auto ch = children_of(c, ck);
      next[i].insert(next[i].end(), ch.rbegin(), ch.rend());  // top-most first
    }
    std::vector<std::vector<xcb_get_property_cookie_t>> sck(n);
    for (size_t i = 0; i < n; ++i)
      for (xcb_window_t w : next[i]) sck[i].push_back(ask_state(c, w, a));
    for (size_t i = 0; i < n; ++i) {
      for (size_t k = 0; k < next[i].size(); ++k) {
        auto st = state_of(c, sck[i][k], a.wm_state);  // every reply is collected, found or not
        if (st && !e[i].w.client) {
          e[i].w.client = next[i][k];
          e[i].w.state = st;
        }
      }
      e[i].level = e[i].w.client ? std::vector<xcb_window_t>{} : next[i];
    }
  }

  // Stage 3: the clients' own attributes (those inside frames) and every client's title.
  std::vector<size_t> found;
  for (size_t i = 0; i < n; ++i)
    if (e[i].alive && !e[i].input_only && e[i].w.client) found.push_back(i);
  std::vector<xcb_get_window_attributes_cookie_t> cattr(found.size());
  std::vector<xcb_get_property_cookie_t> net_name(found.size());
  for (size_t k = 0; k < found.size(); ++k) {
    const ScannedWindow& w = e[found[k]].w;
    if (w.client != w.outer) cattr[k] = xcb_get_window_attributes(c, static_cast<xcb_window_t>(w.client));
    net_name[k] = xcb_get_property(c, 0, static_cast<xcb_window_t>(w.client), a.net_wm_name, a.utf8, 0, kMaxTitle);
  }
  auto text = [](xcb_get_property_reply_t* r) {
    return std::string_view(static_cast<const char*>(xcb_get_property_value(r)),
                            static_cast<size_t>(xcb_get_property_value_length(r)));
  };
  std::vector<ScannedWindow> out;
  std::vector<size_t> untitled;  // entries of `out` whose title is WM_NAME's, asked for below
  for (size_t k = 0; k < found.size(); ++k) {
    ScannedWindow w = e[found[k]].w;
    bool alive = true;
    if (w.client != w.outer) {
      Owned<xcb_get_window_attributes_reply_t> r(xcb_get_window_attributes_reply(c, cattr[k], nullptr));
      if (r.r) w.map_state = r.r->map_state;
      else alive = false;
    }
    Owned<xcb_get_property_reply_t> nn(xcb_get_property_reply(c, net_name[k], nullptr));
    bool named = nn.r && nn.r->type == a.utf8 && nn.r->format == 8 && nn.r->bytes_after == 0;
    if (named) w.title = utf16_from_utf8(text(nn.r));
    if (!alive) continue;
    if (!named) untitled.push_back(out.size());
    out.push_back(std::move(w));
  }
  // WM_NAME only of the windows without a _NET_WM_NAME, which most windows carry.
  std::vector<xcb_get_property_cookie_t> wm_name(untitled.size());
  for (size_t k = 0; k < untitled.size(); ++k)
    wm_name[k] = xcb_get_property(c, 0, static_cast<xcb_window_t>(out[untitled[k]].client), a.wm_name,
                                  XCB_GET_PROPERTY_TYPE_ANY, 0, kMaxTitle);
  for (size_t k = 0; k < untitled.size(); ++k) {
    Owned<xcb_get_property_reply_t> wn(xcb_get_property_reply(c, wm_name[k], nullptr));
    ScannedWindow& w = out[untitled[k]];
    if (wn.r && wn.r->bytes_after == 0 && (wn.r->type == XCB_NONE || wn.r->format == 8)) {
      if (wn.r->type == XCB_NONE) w.title = std::u16string();
      else if (wn.r->type == a.string) w.title = utf16_from_latin1(text(wn.r));
      else if (wn.r->type == a.utf8) w.title = utf16_from_utf8(text(wn.r));
    }
  }
  // Top-most first.
  return std::vector<ScannedWindow>(out.rbegin(), out.rend());
}

}  // namespace orvela::winlayer::batch

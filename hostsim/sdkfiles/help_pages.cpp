// SPDX-License-Identifier: MIT
#include "sdkfiles/help_pages.h"

#include "common/html_text.h"

#include <map>
#include <sstream>

namespace hostsim::sdkfiles {
namespace {

using orvela::typelib::Member;
using orvela::typelib::MemberKind;

std::string esc(const std::string& s) { return orvela::html_escape(s); }

std::string link(const std::string& page, const std::string& text) {
  return "<a href=\"" + esc(page) + "\">" + esc(text) + "</a>";
}

// One step of a breadcrumb: its text and the page it leads to (none for a chapter without a page).
struct Crumb {
  std::string text;
  std::string page;
};

// Articles are held in this form until the whole list exists, because the previous and next links
// depend on an article's neighbours. The title and crumb texts are plain text that page_html
// escapes, while body is finished HTML that goes out as it stands, so whoever fills body must
// escape its parts.
struct Article {
  std::string name;
  std::string title;
  std::vector<Crumb> crumbs;
  std::string up;    // the page above this one in the contents tree
  std::string body;  // the article's own blocks
  int depth = 0;     // level in the contents tree
};

const char* kCopyright = "© ООО «АСКОН», 2024";
// The number has to stay 1000: the overview is the first article, members() gives that one topic
// 1000, and the constructor numbers the other pages from 1001.
const char* kOverviewName = "1000_Обзор.html";
const char* kOverviewTitle = "Программный интерфейс КОМПАС-3D";

// Wraps an article in the header and footer common to all of them. A crumb without a page becomes
// plain text, and a separator follows each crumb, the last one too: a member's line ends "API7 >
// Интерфейсы > IApplication >", with the first and third linked.
std::string page_html(const Article& a, const std::string& prev, const std::string& next, int topic) {
  std::ostringstream o;
  o << "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n<title>" << esc(a.title)
    << "</title>\n<link rel=\"stylesheet\" href=\"default.css\">\n<script>var hmTopicID = \"" << topic
    << "\";</script>\n</head>\n<body>\n<div id=\"hmheader\">\n<p class=\"crumbs\">Navigation:";
  for (const Crumb& c : a.crumbs) o << " " << (c.page.empty() ? esc(c.text) : link(c.page, c.text)) << " &gt;";
  o << "</p>\n<p class=\"nav\">" << link(prev, "Предыдущий") << " --&gt; " << link(a.up, "Вверх") << " --&gt; "
    << link(next, "Следующий") << " --&gt;</p>\n</div>\n"
    << "<noscript><p>Please enable JavaScript to view this site.</p></noscript>\n"
    << "<div id=\"hmcontent\">\n<h1>" << esc(a.title) << "</h1>\n"
    << a.body << "</div>\n<div id=\"hmfooter\">\n<p>" << kCopyright << "</p>\n</div>\n</body>\n</html>\n";
  return o.str();
}

// Gives plain text such as "Add(type, visible)", or "Add()" without parameters; callers still have
// to escape it, through esc or link.
std::string signature(const Member& m) {
  std::string s = m.name + "(";
  for (size_t k = 0; k < m.params.size(); ++k) s += (k ? ", " : "") + m.params[k];
  return s + ")";
}

std::string access_text(const Member& m) { return m.readonly ? "только чтение" : "чтение и запись"; }

// Builds the whole help in memory: the constructor collects the interfaces, names their pages and
// writes the articles, then members() turns these into full pages and adds the frame files. The
// order of articles_ decides the topic numbers, the previous and next links and the contents tree,
// so a change of order must be made in the numbering loop too.
class HelpTree {
 public:
  HelpTree(const std::vector<SdkLibrary>& libs, std::vector<std::string>& warnings)
      : ifaces_(sdk_interfaces(libs, warnings)) {
    // Page names are fixed before any article is written, since an article may link to an
    // interface that comes later. An interface takes one number and its members the following
    // ones: with two members the first interface uses 1001 to 1003, and the second starts at 1004.
    int number = 1001;
    for (const auto& si : ifaces_) {
      // The interface name is the key of both maps, so ifaces_ has to hold each name once; a
      // second entry would overwrite the page name of the first.
      iface_page_[si.iface->name] = std::to_string(number++) + "_" + si.iface->name + ".html";
      for (size_t k = 0; k < si.iface->members.size(); ++k)
        member_page_[{si.iface->name, k}] =
            std::to_string(number++) + "_" + si.iface->name + "_" + si.iface->members[k].name + ".html";
    }
    // This walk must match the numbering loop step for step: the article at index k gets topic
    // 1000 + k in members(), which is also the number at the start of its page name.
    articles_.push_back(overview(libs));
    for (const auto& si : ifaces_) {
      articles_.push_back(interface_article(si));
      for (size_t k = 0; k < si.iface->members.size(); ++k) articles_.push_back(member_article(si, k));
    }
  }

  std::vector<HelpMember> members() const {
    std::vector<HelpMember> out;
    out.push_back({"index.html", frame_index()});
    out.push_back({"hmcontent.html", contents()});
    out.push_back({"default.css", style()});
    for (size_t k = 0; k < articles_.size(); ++k) {
      // At the ends of the list the article stands in for its missing neighbour, so the first
      // page's "previous" and the last page's "next" lead back to the page itself.
      const std::string& prev = articles_[k > 0 ? k - 1 : k].name;
      const std::string& next = articles_[k + 1 < articles_.size() ? k + 1 : k].name;
      out.push_back({articles_[k].name, page_html(articles_[k], prev, next, 1000 + static_cast<int>(k))});
    }
    return out;
  }

 private:
  // The interface `name` as text, linked to its article when the help has one.
  std::string iface_ref(const std::string& name) const {
    // A member may answer with an interface the libraries do not hold, so a missing name is an
    // expected case: find lets it become plain text where at would throw.
    auto it = iface_page_.find(name);
    return it == iface_page_.end() ? esc(name) : link(it->second, name);
  }

  Article overview(const std::vector<SdkLibrary>& libs) const {
    // The overview is the root of the tree, so its "up" link leads to itself.
    Article a{kOverviewName, kOverviewTitle, {{"Разработчикам", ""}}, kOverviewName, "", 0};
    std::ostringstream b;
    b << "<p>КОМПАС-3D управляется из других программ через интерфейсы автоматизации двух библиотек типов. "
         "Объекты приложения доступны по идентификаторам программ Kompas.Application.5 и Kompas.Application.7; "
         "сценарии Python используют обёртку ksapi.py из папки Bin.</p>\n";
    // Interfaces are assigned to a library by its address, not its label, so libs must be the same
    // vector that sdk_interfaces was given and not a copy.
    for (const SdkLibrary& l : libs) {
      b << "<h2>" << esc(l.label) << ": " << esc(l.lib.name) << " (" << esc(l.file) << ")</h2>\n<p>"
        << esc(l.lib.doc) << " Идентификатор библиотеки " << esc(l.lib.guid) << ", версия " << l.lib.major << "."
        << l.lib.minor << ".</p>\n<ul>\n";
      // Names only: each interface's own article describes it, and the overview stays one page however
      // many interfaces the libraries hold.
      for (const auto& si : ifaces_)
        if (si.library == &l) b << "<li>" << iface_ref(si.iface->name) << "</li>\n";
      b << "</ul>\n";
    }
    a.body = b.str();
    return a;
  }

  Article interface_article(const SdkInterface& si) const {
    const auto& i = *si.iface;
    Article a{iface_page_.at(i.name), "Интерфейс " + i.name,
              {{si.library->label, kOverviewName}, {"Интерфейсы", ""}}, kOverviewName, "", 1};
    std::ostringstream b;
    if (!i.doc.empty()) b << "<p>" << esc(i.doc) << "</p>\n";
    b << "<p>Библиотека типов " << esc(si.library->lib.name) << " (" << esc(si.library->file)
      << "), идентификатор интерфейса " << esc(i.iid) << ".</p>\n";
    // Two passes over the same members put methods before properties on this page, while the
    // member pages keep the library's order. Here k also counts the members a pass skips, because
    // it is the key into member_page_.
    for (MemberKind kind : {MemberKind::Method, MemberKind::Property}) {
      std::ostringstream list;
      for (size_t k = 0; k < i.members.size(); ++k) {
        const Member& m = i.members[k];
        if (m.kind != kind) continue;
        list << "<li>" << link(member_page_.at({i.name, k}), kind == MemberKind::Method ? signature(m) : m.name);
        if (kind == MemberKind::Property) list << " (" << access_text(m) << ")";
        if (!m.doc.empty()) list << " — " << esc(m.doc);
        list << "</li>\n";
      }
      // An interface without members of this kind gets no heading over an empty list.
      if (list.str().empty()) continue;
      b << "<h2>" << (kind == MemberKind::Method ? "Методы" : "Свойства") << "</h2>\n<ul>\n" << list.str() << "</ul>\n";
    }
    a.body = b.str();
    return a;
  }

  // The page is found by the member's position k, not its name, so members that share a name still
  // have pages of their own with different numbers.
  Article member_article(const SdkInterface& si, size_t k) const {
    const auto& i = *si.iface;
    const Member& m = i.members[k];
    const bool method = m.kind == MemberKind::Method;
    const std::string& up = iface_page_.at(i.name);
    Article a{member_page_.at({i.name, k}), std::string(method ? "Метод " : "Свойство ") + i.name + "." + m.name,
              {{si.library->label, kOverviewName}, {"Интерфейсы", ""}, {i.name, up}}, up, "", 2};
    std::ostringstream b;
    if (!m.doc.empty()) b << "<p>" << esc(m.doc) << "</p>\n";
    if (method) {
      b << "<h2>Синтаксис</h2>\n<p>" << esc(signature(m)) << "</p>\n<h2>Параметры</h2>\n";
      if (m.params.empty()) {
        b << "<p>Метод не имеет параметров.</p>\n";
      } else {
        b << "<ul>\n";
        for (const std::string& p : m.params) b << "<li>" << esc(p) << "</li>\n";
        b << "</ul>\n";
      }
      // An empty returns means that no interface is recorded for the result, and the section is
      // then left out.
      if (!m.returns.empty()) b << "<h2>Возвращаемое значение</h2>\n<p>Интерфейс " << iface_ref(m.returns) << "</p>\n";
    } else {
      b << "<h2>Доступ</h2>\n<p>Свойство доступно: " << access_text(m) << ".</p>\n";
      if (!m.returns.empty()) b << "<h2>Значение</h2>\n<p>Интерфейс " << iface_ref(m.returns) << "</p>\n";
    }
    b << "<p>" << (method ? "Метод" : "Свойство") << " интерфейса " << link(up, i.name) << " ("
      << esc(si.library->label) << ", библиотека типов " << esc(si.library->lib.name) << ", " << esc(si.library->file) << ").</p>\n";
    a.body = b.str();
    return a;
  }

  // The second frame's name, hmcontent, is the link target used in contents(): a click in the tree
  // replaces the article and leaves the tree standing. Both places must change together.
  std::string frame_index() const {
    return std::string("<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n<title>") +
           "Справка КОМПАС-3D</title>\n</head>\n<frameset cols=\"280,*\">\n<frame name=\"hmnavigation\" "
           "src=\"hmcontent.html\">\n<frame name=\"hmcontent\" src=\"" + esc(kOverviewName) +
           "\">\n</frameset>\n</html>\n";
  }

  // The contents tree, one nested list level per tree level.
  std::string contents() const {
    std::ostringstream o;
    o << "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n<title>Содержание</title>\n"
         "<link rel=\"stylesheet\" href=\"default.css\">\n</head>\n<body>\n<p>Содержание</p>\n";
    // Holds the level of the innermost open list, -1 for none. For articles at levels 0, 1, 2, 1
    // the loops open three lists and close one, and the loop after the articles closes the other
    // two, so the tags balance whatever level comes last.
    int depth = -1;
    for (const Article& a : articles_) {
      for (; depth < a.depth; ++depth) o << "<ul>\n";
      for (; depth > a.depth; --depth) o << "</ul>\n";
      o << "<li><a href=\"" << esc(a.name) << "\" target=\"hmcontent\">" << esc(a.title) << "</a></li>\n";
    }
    for (; depth >= 0; --depth) o << "</ul>\n";
    o << "</body>\n</html>\n";
    return o.str();
  }

  // The selectors repeat ids and classes that page_html writes, so renaming one there needs the
  // same change here.
  static std::string style() {
    return "body { font-family: \"Segoe UI\", sans-serif; font-size: 10pt; }\n"
           "#hmheader { border-bottom: 1px solid #c0c0c0; }\n"
           "p.crumbs, p.nav { font-size: 8pt; color: #606060; }\n"
           "#hmfooter { border-top: 1px solid #c0c0c0; font-size: 8pt; }\n";
  }

  std::vector<SdkInterface> ifaces_;
  std::map<std::string, std::string> iface_page_;
  std::map<std::pair<std::string, size_t>, std::string> member_page_;
  std::vector<Article> articles_;
};

}  // namespace

// The tree lives only for this call; the returned members own their strings and need neither the
// tree nor libs afterwards.
std::vector<HelpMember> help_members(const std::vector<SdkLibrary>& libs, std::vector<std::string>& warnings) {
  return HelpTree(libs, warnings).members();
}

}  // namespace hostsim::sdkfiles

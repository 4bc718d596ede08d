// SPDX-License-Identifier: MIT
// ILibraryManager, IProceduresLibraries and IProceduresLibrary: the host's application libraries as the
// installer registers them (a folder of its own, the library added to it, then attached, enabled and
// set to start with the host). The state is the user's registry (plugins/library_registry.h).
#include "api7/api7.h"
#include "app/host.h"
#include "plugins/library_registry.h"
#include "dispatch/interface_registry.h"

namespace hostsim::api7 {
namespace {

using plugins::LibraryRegistry;
using server::Call;
using server::Value;

// Lets automation clients register application libraries and change their settings, with the
// LibraryRegistry singleton holding the state. The manager object creates folders, selects the
// active one and leads to the collection, which adds or finds libraries. A library is handed out
// as an object that knows just its index: reads fetch the entry by that index, and writes pass the
// index to a registry setter. The manager and the collection have no fields, so one shared
// instance of each is enough.
const InterfaceDef& library_manager_interface();
// Declared ahead because the interfaces() bodies inside the classes name these functions, while
// the definitions need the complete classes for their builders.
const InterfaceDef& procedures_libraries_interface();
const InterfaceDef& procedures_library_interface();

class LibraryManagerObject : public HostObject {
 public:
  const std::vector<const InterfaceDef*>& interfaces() const override {
    static const std::vector<const InterfaceDef*> list{&library_manager_interface()};
    return list;
  }
};

class ProceduresLibrariesObject : public HostObject {
 public:
  const std::vector<const InterfaceDef*>& interfaces() const override {
    static const std::vector<const InterfaceDef*> list{&procedures_libraries_interface()};
    return list;
  }
};

// A handle to one registry entry. It holds a position and no copy of the entry, so two handles
// with the same index show the same library and see each other's writes.
class ProceduresLibraryObject : public HostObject {
 public:
  explicit ProceduresLibraryObject(size_t index) : index(index) {}
  const std::vector<const InterfaceDef*>& interfaces() const override {
    static const std::vector<const InterfaceDef*> list{&procedures_library_interface()};
    return list;
  }
  // Zero-based position in entries(). It identifies the library only as long as entries keep their
  // places.
  size_t index;
};

std::shared_ptr<HostObject> procedures_libraries_object() {
  static const auto obj = std::make_shared<ProceduresLibrariesObject>();
  return obj;
}

const InterfaceDef& library_manager_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api7, "ILibraryManager", "Менеджер библиотек КОМПАС-3D.");
    server::InterfaceBuilder<LibraryManagerObject> b(d);
    b.method("AddFolder", {"Name"}, "Создаёт папку библиотек Name; ошибка, если такая папка уже есть.",
             [](LibraryManagerObject&, Call& c) {
               // True means that add_folder returned normally; a failure reaches the client as an
               // exception, not as false.
               LibraryRegistry::instance().add_folder(c.text_arg(0));
               return Value(true);
             });
    b.property(
        "ActiveFolder", "Имя текущей папки библиотек; новые библиотеки добавляются в неё.",
        [](LibraryManagerObject&, Call&) { return Value(LibraryRegistry::instance().active_folder()); },
        [](LibraryManagerObject&, Call&, const Value& v) {
          LibraryRegistry::instance().set_active_folder(server::to_text(v));
        });
    b.getter("ProceduresLibraries", "Коллекция прикладных библиотек.",
             [](LibraryManagerObject&, Call& c) { return c.ref(procedures_libraries_object()); },
             "IProceduresLibraries");
    return d;
  }();
  return def;
}

const InterfaceDef& procedures_libraries_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api7, "IProceduresLibraries", "Прикладные библиотеки, зарегистрированные в КОМПАС-3D.");
    server::InterfaceBuilder<ProceduresLibrariesObject> b(d);
    b.method("Add", {"PathName", "FolderName"},
             "Регистрирует библиотеку из файла PathName в папке FolderName; ошибка, если файла нет.",
             [](ProceduresLibrariesObject&, Call& c) {
               // FolderName may be left out: with one argument the size is 1, the fallback is
               // passed, and text_arg(1) is not asked for an argument that was never sent. The
               // position that add returns becomes the index of the new handle.
               size_t i = LibraryRegistry::instance().add(c.text_arg(0), c.args().size() > 1 ? c.text_arg(1) : "");
               return c.ref(std::make_shared<ProceduresLibraryObject>(i));
             },
             "IProceduresLibrary");
    b.getter("Count", "Число зарегистрированных библиотек.", [](ProceduresLibrariesObject&, Call&) {
      return Value(static_cast<int64_t>(LibraryRegistry::instance().entries().size()));
    });
    b.method("Item", {"Index"}, "Библиотека с номером Index (с нуля) или пусто.",
             [](ProceduresLibrariesObject&, Call& c) {
               int64_t i = c.int_arg(0);
               // The bounds are tested while the index is still signed, since -1 cast to size_t
               // would become a huge number. With three entries, 0 to 2 give a library, while -1
               // and 3 give an empty value.
               if (i < 0 || i >= static_cast<int64_t>(LibraryRegistry::instance().entries().size())) return Value();
               return c.ref(std::make_shared<ProceduresLibraryObject>(static_cast<size_t>(i)));
             },
             "IProceduresLibrary");
    return d;
  }();
  return def;
}

const InterfaceDef& procedures_library_interface() {
  static const InterfaceDef def = [] {
    InterfaceDef d(server::Api::Api7, "IProceduresLibrary", "Прикладная библиотека КОМПАС-3D.");
    server::InterfaceBuilder<ProceduresLibraryObject> b(d);
    // Looks the entry up again on each read, so a handle shows settings changed through another
    // one. The lambda's return type drops any reference, so the result is a copy: writing to it
    // would not reach the registry, which is why the setters below pass the index instead. at()
    // throws for an index outside the container.
    auto entry = [](ProceduresLibraryObject& o) { return LibraryRegistry::instance().entries().at(o.index); };
    b.getter("PathName", "Полный путь к файлу библиотеки.",
             [entry](ProceduresLibraryObject& o, Call&) { return Value(entry(o).path); });
    b.property(
        "Attach", "Подключена ли библиотека; при подключении она загружается в КОМПАС-3D.",
        [entry](ProceduresLibraryObject& o, Call&) { return Value(entry(o).attach); },
        [](ProceduresLibraryObject& o, Call&, const Value& v) {
          LibraryRegistry::instance().set_attach(o.index, server::to_bool(v));
        });
    b.property(
        "Enable", "Доступна ли библиотека.",
        [entry](ProceduresLibraryObject& o, Call&) { return Value(entry(o).enable); },
        [](ProceduresLibraryObject& o, Call&, const Value& v) {
          LibraryRegistry::instance().set_enable(o.index, server::to_bool(v));
        });
    b.property(
        "AutoStartStatus", "Загрузка при запуске КОМПАС-3D: 0 нет, 1 да.",
        [entry](ProceduresLibraryObject& o, Call&) { return Value(entry(o).auto_start); },
        [](ProceduresLibraryObject& o, Call&, const Value& v) {
          // Passed on as an integer, where Attach and Enable are converted to bool.
          LibraryRegistry::instance().set_auto_start(o.index, server::to_int(v));
        });
    return d;
  }();
  return def;
}

// The functions return references to static locals, so whoever calls them gets the same
// definitions that the objects above list.
const server::InterfaceRegistration registrations[] = {
    {server::Api::Api7, &library_manager_interface},
    {server::Api::Api7, &procedures_libraries_interface},
    {server::Api::Api7, &procedures_library_interface},
};

}  // namespace

// The way in from other files; the collection and library objects are reached through this one.
// Repeated calls return the same object.
std::shared_ptr<HostObject> library_manager_object() {
  static const auto obj = std::make_shared<LibraryManagerObject>();
  return obj;
}

}  // namespace hostsim::api7

// SPDX-License-Identifier: MIT
// Which of the host's member names are methods, known without asking the host. A method read as an
// attribute is only bound, not called, so knowing its kind in advance saves the lookup round trip
// ("get" answered "method") before the call itself: a method call is then one round trip.
//
// The knowledge comes from the type libraries the client loads (the host writes them from the very
// tables it answers calls with). A name counts as a method of an interface only when that interface
// lists it as a method and no interface of any loaded library lists it as a property: the host looks a
// name up on an object's interfaces in their order, so a proxy reached through a secondary interface
// could otherwise meet a property of the same name on the object's first interface.
#pragma once

#include <string>

#include "automation/wire/typelib.h"

namespace orvela::automation {

// Learns the member kinds of every interface of `lib`, for the whole process (thread-safe). A library
// learned again replaces what its interfaces said before.
void learn_member_kinds(const typelib::Library& lib);

// True when a loaded library describes the interface named `iface`.
bool interface_described(const std::string& iface);

// True when a loaded library says `folded` (wire::fold_name of the name) is surely a method of an
// object handed out as `iface` (see above); false when it is not, or nothing is known.
bool library_method(const std::string& iface, const std::string& folded);

}  // namespace orvela::automation

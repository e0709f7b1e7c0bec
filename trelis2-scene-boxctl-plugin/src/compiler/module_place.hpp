// How the compiler's checks of a document name a module in their findings: the text that says
// where, and the place in the document.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "document/document_place.hpp"

namespace trelis {

// The keys of the modules from the document's top level down to the one being checked.
using ModuleKeys = std::vector<const std::string*>;

// `module "net"/"sub"`: the keys as shown_text shows them, joined with "/"; the keys that would
// take the path beyond kMaxShownBytes are left out for "/...", so that a deep module with long
// keys costs a finding no more than a short one.
std::string module_where(const ModuleKeys& keys);

// The place `tail` (member keys and array indexes) below the module, or the module's key when
// `key` is true and `tail` is empty.
DocumentPlace module_place(const ModuleKeys& keys, std::initializer_list<std::string> tail,
                           bool key = false);

}  // namespace trelis

/*
 * Turns the stack of module keys being checked into a finding's two parts: a "module" label of
 * shown keys joined with "/", and a place path that pairs "modules" with each key.
 */
#include "compiler/module_place.hpp"

#include "text/quoting.hpp"

namespace trelis {

std::string module_where(const ModuleKeys& keys) {
  std::string path;
  for (const std::string* key : keys) {
    std::string shown = shown_text(*key);
    // The "/" counts toward the limit, and the first key is always kept however long it is.
    if (!path.empty() && path.size() + 1 + shown.size() > kMaxShownBytes) {
      return "module " + path + "/...";
    }
    if (!path.empty()) path += '/';
    path += shown;
  }
  return "module " + path;
}

DocumentPlace module_place(const ModuleKeys& keys, std::initializer_list<std::string> tail,
                           bool key) {
  DocumentPlace place{{}, key};
  for (const std::string* module_key : keys) {
    place.path.push_back("modules");
    place.path.push_back(*module_key);
  }
  place.path.insert(place.path.end(), tail);
  return place;
}

}  // namespace trelis

/*
 * Formats the two change records as debug text, quoting the strings with debug_quoted and writing
 * the flag as true or false.
 */
#include "compiler/compile_context.hpp"

#include "error/scene_error.hpp"
#include "text/quoting.hpp"

namespace trelis {

std::string UpdatedSection::debug() const {
  return "UpdatedSection { scene: " + debug_quoted(scene) + ", name: " + debug_quoted(name) + " }";
}

std::string UpdatedDynamicVariable::debug() const {
  return "UpdatedDynamicVariable { scene: " + debug_quoted(scene) +
         ", name: " + debug_quoted(name) + ", value: " + (value ? "true" : "false") + " }";
}

}  // namespace trelis

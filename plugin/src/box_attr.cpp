/*
 * Passes a present attribute through only when it is 0 or 1.
 */
#include "box_attr.hpp"

std::optional<int> parseBoxAttr(std::optional<int> attr) {
  if (attr && (*attr == 0 || *attr == 1)) return attr;
  return std::nullopt;
}

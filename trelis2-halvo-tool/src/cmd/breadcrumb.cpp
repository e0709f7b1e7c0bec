/*
 * Joins the breadcrumb's elements with dots; no elements yields an empty string.
 */
#include "cmd/breadcrumb.hpp"

namespace trelis::tool {

std::string Breadcrumb::joined() const {
  std::string out;
  for (std::size_t i = 0; i < elements_.size(); ++i) {
    if (i > 0) out += '.';
    out += elements_[i];
  }
  return out;
}

}  // namespace trelis::tool

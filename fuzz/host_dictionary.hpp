// The dictionaries a plug-in host sends, built from text as the host builds them: values of its
// own, never serialised data from elsewhere. One entry a line, "<key> <type> <value>":
//   b                  true or false
//   y n q i u x t h    a decimal number in the type's range
//   d                  a decimal number
//   s o g              the rest of the line (an object path and a signature must be valid)
//   a<one of those>    the elements separated by commas ("as alice,bob", "ai 1,2", "ai" empty)
//   v                  a variant: the value is again "<type> <value>" ("param1 v s alice")
//   a{sv}              a dictionary: its entries follow on lines of their own, up to a line "}"
// Variants and dictionaries nest at most four deep, the top dictionary included. Empty lines
// are passed over; a line that starts with a space has the empty key.
#pragma once

#include <string_view>

#include "glib_helper/glib_refs.hpp"

namespace trelis::fuzz {

// The "a{sv}" dictionary `text` describes; null when `text` is not of that form.
glib_helper::OwnedVariant host_dictionary(std::string_view text);

}  // namespace trelis::fuzz

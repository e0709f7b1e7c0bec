// Where something lies in a scene document, named by the way to it rather than by its bytes, so
// that checks of the model can point into the text it was read from.
#pragma once

#include <compare>
#include <string>
#include <vector>

namespace trelis {

// A value or a key of the document: the member keys and array indexes from the document's root
// down to it (the tokens of a JSON pointer, unescaped), and whether the place is the key of the
// last member rather than its value. {"modules", "boxctl", "variables", "0", "name"} is the name
// of the box module's first variable.
struct DocumentPlace {
  std::vector<std::string> path;
  bool key = false;
  auto operator<=>(const DocumentPlace&) const = default;
};

// A problem a check found in a document: where it lies, and what it is, for example
//   module "boxctl": variable "user_protect": value "a\"b" holds a double quote
struct DocumentFinding {
  DocumentPlace place;
  std::string message;
  bool operator==(const DocumentFinding&) const = default;
};

}  // namespace trelis

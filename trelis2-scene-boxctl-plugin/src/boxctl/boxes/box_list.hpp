// The box list: the variable `box_list` of the box module.
#pragma once

#include <string>
#include <vector>

#include "document/policy.hpp"
#include "error/error.hpp"

namespace trelis {

// The entries of the box list read from the raw JSON of the scene document (entries that do not
// convert are skipped). Fails under "when loading box list" when the document cannot be read as
// JSON, and with VariableNotFound("box_list") under "when matching box variable" when there is no
// list.
[[nodiscard]] Result<std::vector<BoxItem>> read_box_list();

// The box list of the document's box module. Fails with "box module not found" when the document
// has no top-level box module, and with VariableNotFound("box_list") under `context` when the
// module has no variable "box_list" of the box kind.
[[nodiscard]] Result<std::vector<BoxItem>*> box_list_of(Policy& policy, const std::string& context);

// Sets the hide attribute of the first entry for (username, box_name): an unlisted box is
// appended, a changed one moves to the end; the same attribute fails with ValueAreadyExists under
// "when adding box". Fails like box_list_of under "when matching box". In memory only.
[[nodiscard]] Status set_box_attr(Policy& policy, const BoxItem& entry);

// Removes the first entry for (username, box_name), failing with ValueNotExists under "when
// removing box" when there is none, or like box_list_of under "when matching box". In memory
// only.
[[nodiscard]] Status remove_box_entry(Policy& policy, const std::string& username,
                                      const std::string& box_name);

}  // namespace trelis

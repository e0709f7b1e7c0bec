// The `check` command: whether a scene document would be accepted by a commit.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "cmd/tool_command.hpp"

namespace trelis::tool {

// The problem of the scene document at `file`, as `check` prints it: "FILE:LINE:COLUMN: message"
// for a reading error, "FILE: <module path and field>" for unsafe text, "FILE: <system error>"
// when it cannot be read; nothing when it is sound. Reads the file only: no lock, no write.
std::optional<std::string> check_scene_document(const std::string& file);

// Checks args.file: returns 0 and prints nothing when the document is sound, else prints its
// problem and a newline on `err` and returns 1.
int run_check(const CheckArgs& args, std::ostream& err);

}  // namespace trelis::tool

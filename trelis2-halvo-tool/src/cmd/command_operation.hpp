// The program's command line, as the journal records the change it asks for.
#pragma once

#include "cmd/tool_command.hpp"
#include "journal/entry.hpp"

namespace trelis::tool {

// The command line of this process (/proc/self/cmdline): the program as it was called, then its
// arguments, each as given; an empty name when it cannot be read.
JournalOperation command_operation();

// `config set`'s flags: each flag's name ("initialized", "sync_trelis_utils", "box_enabled") and
// the value given, in that order.
JournalOperation config_set_operation(const ConfigSetArgs& args);

}  // namespace trelis::tool

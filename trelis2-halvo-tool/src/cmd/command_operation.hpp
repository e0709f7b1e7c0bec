// The program's command line, as the journal records the change it asks for.
#pragma once

#include "journal/journal.hpp"

namespace trelis::tool {

// The command line of this process (/proc/self/cmdline): the program as it was called, then its
// arguments, each as given; an empty name when it cannot be read.
JournalOperation command_operation();

}  // namespace trelis::tool

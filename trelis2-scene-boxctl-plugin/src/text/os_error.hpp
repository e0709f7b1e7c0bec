// The operating system's text for an error number.
#pragma once

#include <string>

namespace trelis {

// The system's text for errno `errnum`, with its number: "Permission denied (os error 13)".
std::string os_error_text(int errnum);

}  // namespace trelis

// Reading a document that must be a regular file, never waiting on what is not one.
#pragma once

#include <string>
#include <string_view>

#include "error/error.hpp"

namespace trelis::tool {

// What the refusal of a file that is not a regular file begins with, before its path.
inline constexpr std::string_view kRefusalToRead = "refusing to read ";

// The whole content of the file at `path` (links followed), opened without blocking (O_NONBLOCK)
// and read only once fstat shows a regular file, so that a FIFO or a device is never waited on
// and nothing is read from it. Fails with the I/O error of the failing system call (a directory
// as a read of it fails, "Is a directory"), or for a FIFO, a socket or a device with the text
// "refusing to read <path>: it is a FIFO, not a regular file" (a socket, a character device, a
// block device).
[[nodiscard]] Result<std::string> read_regular_file(const std::string& path);

}  // namespace trelis::tool

// The kernel framework's status.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace trelis {

// The integer in "/sys/kernel/security/tarpa/status"; 0 (not active) when the file cannot be
// queried or read, or is not exactly an optional sign and decimal digits fitting 32 bits.
std::int32_t framework_status();

// The same reading, telling apart a status file that exists but cannot be read by this process
// (nothing; for example a user without the right to read it) from one that is absent (0).
std::optional<std::int32_t> read_framework_status();

// The same parse on a text: no trimming, optional "+" or "-", digits only, signed 32-bit.
std::int32_t parse_framework_status(const std::string& text);

}  // namespace trelis

// Times as the journal writes them: RFC 3339, UTC, with milliseconds.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace trelis {

using UtcTime = std::chrono::sys_time<std::chrono::milliseconds>;

// "2026-12-14T03:07:01.123Z".
std::string utc_time_text(UtcTime time);

// The time of a text of exactly that form; none for anything else.
std::optional<UtcTime> parse_utc_time(std::string_view text);

}  // namespace trelis

// The system log writer: one RFC 3164 record per call, facility 5, tag "trelis-scene".
#pragma once

#include <ctime>
#include <span>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace trelis {

enum class LogLevel : unsigned { Debug = 0, Info = 1, Notice = 2, Warning = 3, Error = 4 };

// Sends one record of `text` to the local log daemon. Never fails: when no connection can be
// made it prints an "err: " diagnostic on standard error and drops the record. A daemon that
// reads slowly delays the caller a little (a full datagram queue: at most 20 ms a record, a full
// stream: at most 200 ms) and then loses the record, so that a wedged one never holds the caller.
void log_message(LogLevel level, std::string text);

namespace syslog_detail {

// The socket paths tried in order.
inline constexpr const char* kSocketPaths[] = {"/dev/log", "/var/run/syslog", "/var/run/log"};

// "<46>Dec 05 09:07:03 trelis-scene[4711]: text", the timestamp in UTC.
std::string build_record(LogLevel level, std::string_view text, std::time_t now, pid_t pid);

// Delivers `record` to the first usable socket of `paths` (see log_message).
void deliver(const std::string& record, std::span<const char* const> paths);

}  // namespace syslog_detail
}  // namespace trelis

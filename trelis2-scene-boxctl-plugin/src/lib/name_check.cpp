#include "lib/name_check.hpp"

#include "error/scene_error.hpp"
#include "lib/result_code.hpp"
#include "log/syslog_writer.hpp"
#include "text/quoting.hpp"

namespace trelis {

std::optional<std::string> invalid_name_reason(std::string_view name) {
  if (name.empty()) return "it is empty";
  if (name.size() > kMaxNameBytes) return "it is longer than 255 bytes";
  if (name == "." || name == "..") return "it names a directory itself";
  for (unsigned char c : name) {
    if (c == '/') return "it holds \"/\"";
    if (c == '"') return "it holds a double quote";
    if (c < 0x20 || c == 0x7f) return "it holds a control character";
  }
  return std::nullopt;
}

std::optional<int> refuse_invalid_name(std::string_view what, std::string_view name) {
  auto reason = invalid_name_reason(name);
  if (!reason) return std::nullopt;
  // A name too long to be one is shown cut at the limit, so that the line stays a line.
  std::string shown = debug_quoted(name.substr(0, kMaxNameBytes));
  if (name.size() > kMaxNameBytes) shown += "...";
  log_message(LogLevel::Info, "invalid " + std::string(what) + " " + shown + ": " + *reason);
  return kInvalidParam;
}

}  // namespace trelis

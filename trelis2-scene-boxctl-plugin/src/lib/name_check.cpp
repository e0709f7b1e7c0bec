#include "lib/name_check.hpp"

#include "error/result_code.hpp"
#include "error/scene_error.hpp"
#include "log/syslog_writer.hpp"

namespace trelis {

std::optional<std::string> invalid_name_reason(std::string_view name) {
  if (name.empty()) return "it is empty";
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
  log_message(LogLevel::Info,
              "invalid " + std::string(what) + " " + debug_quoted(name) + ": " + *reason);
  return kInvalidParam;
}

}  // namespace trelis

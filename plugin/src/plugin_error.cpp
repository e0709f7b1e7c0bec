#include "plugin_error.hpp"

#include <array>

namespace {

// The messages of the codes 0, -1, ..., -20, in that order, worded as hosts match them ("not
// supper tarpa" and "policy not exists" included).
constexpr std::array<const char*, 21> kMessages = {
    "success",
    "invalid parameter",
    "policy already exists",
    "policy not exists",
    "permission denied",
    "not supper tarpa",
    "readonly filesystem",
    "open file failed",
    "IO error",
    "compile policy failed",
    "sync policy failed",
    "invalid dynamic data",
    "invalid section data",
    "compile init policy failed",
    "invalid addon info data",
    "dlopen lib failed",
    "dlsymbol failed",
    "merge policy failed",
    "invalid scene",
    "invalid sync",
    "not support scene",
};

}  // namespace

const char* PluginError::message() const {
  constexpr int kLowest = 1 - static_cast<int>(kMessages.size());
  // "unknow": the reply text that hosts match, kept as they know it.
  if (code > 0 || code < kLowest) return "unknow error";
  return kMessages[static_cast<std::size_t>(-code)];
}

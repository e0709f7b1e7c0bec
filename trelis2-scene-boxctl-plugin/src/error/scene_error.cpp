// SceneError by its kinds' table: each kind's name, result code, message and payload field names.
#include "error/scene_error.hpp"

#include <cstddef>
#include <iterator>

#include "text/quoting.hpp"

namespace trelis {
namespace {

// One kind: its name, its result code when it is the root cause of a failure, its message, and
// the names of its payload fields in the order its factory takes them. In the message, "{name}"
// stands for the payload field of that name.
struct KindRow {
  std::string_view name;
  int code;
  std::string_view message;
  std::array<std::string_view, 2> fields;
};

// One row per kind, indexed by kind (in the order of SceneErrorKind).
// clang-format off
constexpr KindRow kKinds[] = {
    {"General", kUnavailable, "Error: {text}", {"text"}},
    {"InvalidParam", kInvalidParam, "invalid parameter {text}", {"text"}},
    {"LoadJsonFailed", kUnavailable, "failed to load json from {path}: {err}", {"path", "err"}},
    {"ModuleNotFound", kUnavailable, "Module {module} not found", {"module"}},
    {"VariableNotFound", kNotFound, "Variable {variable} not found", {"variable"}},
    // Spelled as callers and logs know it.
    {"ValueAreadyExists", kAlreadyExists, "value {value} already exists in {variable}",
     {"variable", "value"}},
    {"PolicyPathNotFound", kUnavailable, "Policy path {path} not found", {"path"}},
    // Worded as callers and logs know it.
    {"ValueNotExists", kNotFound, "value {value} not exists in {variable}", {"variable", "value"}},
    {"CStrUtf8Error", kUnavailable, "invalid utf-8 cstr", {}},
    {"IoError", kUnavailable, "io error", {}},
    {"DBusReplyFailure", kUnavailable, "dbus replied an error message: {reply}", {"reply"}},
    {"PermissionDenied", kNotPermitted, "not authorized, permission denied", {}},
    // Worded as callers and logs know it.
    {"NotSupportTarpa", kFrameworkNotSupported, "tarpa is disable or not support tarpa", {}},
    {"ReadonlyFilesystem", kReadonlyFilesystem, "readonly filesystem", {}},
    {"CompileInitPolicy", kInitCompileFailed, "failed to compile policy", {}},
    {"SyncPolicy", kDeployFailed, "failed to sync policy", {}},
    {"MergePolicy", kPluginMergeFailed, "failed to merge policy", {}},
    {"DlopenError", kPluginManagerNotLoaded, "failed to dlopen {path}", {"path"}},
    {"DlsymError", kPluginManagerWithoutMerge, "failed to dlsym {method} from {path}",
     {"method", "path"}},
    {"UnknownError", kUnavailable, "unknown error", {}},
};
// clang-format on
static_assert(std::size(kKinds) == static_cast<std::size_t>(SceneErrorKind::UnknownError) + 1,
              "one row per kind");

// The row of `kind`; the row of UnknownError for a value outside the enumeration.
const KindRow& row_of(SceneErrorKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  return index < std::size(kKinds) ? kKinds[index]
                                   : kKinds[static_cast<std::size_t>(SceneErrorKind::UnknownError)];
}

std::size_t field_count(const KindRow& row) {
  return row.fields[0].empty() ? 0 : row.fields[1].empty() ? 1 : 2;
}

}  // namespace

std::string_view SceneError::field(std::string_view name) const {
  const KindRow& row = row_of(kind_);
  for (std::size_t i = 0; i < field_count(row); ++i) {
    if (row.fields[i] == name) return values_[i];
  }
  return {};
}

std::string SceneError::message() const {
  std::string out;
  std::string_view rest = row_of(kind_).message;
  for (std::size_t open = rest.find('{'); open != std::string_view::npos; open = rest.find('{')) {
    const std::size_t close = rest.find('}', open);
    out += rest.substr(0, open);
    out += field(rest.substr(open + 1, close - open - 1));
    rest.remove_prefix(close + 1);
  }
  out += rest;
  return out;
}

int SceneError::code() const {
  return row_of(kind_).code;
}

std::string_view SceneError::name() const {
  return row_of(kind_).name;
}

// A kind without payload shows its name, one with one field as a tuple, one with two as a
// struct with the field names.
std::string SceneError::debug() const {
  const KindRow& row = row_of(kind_);
  std::string out(row.name);
  switch (field_count(row)) {
    case 0:
      return out;
    case 1:
      return out + "(" + debug_quoted(values_[0]) + ")";
    default:
      return out + " { " + std::string(row.fields[0]) + ": " + debug_quoted(values_[0]) + ", " +
             std::string(row.fields[1]) + ": " + debug_quoted(values_[1]) + " }";
  }
}

}  // namespace trelis

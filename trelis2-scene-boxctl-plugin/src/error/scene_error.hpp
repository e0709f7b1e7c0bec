// The classified error kinds of the box scene, with their messages and result codes.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "trelis_scene_boxctl.h"

namespace trelis {

// The integer result codes of the C boundary, one name each. The public header names every code
// that the library returns; the other three belong to error kinds that no edit raises (-13 is the
// program's failed compile for the next start).
enum ResultCode : int {
  kSucceeded = TRELIS_SCENE_BOX_OK,
  kOtherFailure = TRELIS_SCENE_BOX_ERR_OTHER,
  kInvalidParam = TRELIS_SCENE_BOX_ERR_INVALID,
  kAlreadyExists = TRELIS_SCENE_BOX_ERR_EXISTS,
  kNotFound = TRELIS_SCENE_BOX_ERR_NOT_FOUND,
  kNotPermitted = TRELIS_SCENE_BOX_ERR_NOT_PERMITTED,
  kFrameworkNotSupported = -5,
  kReadonlyFilesystem = -6,
  kDeployFailed = TRELIS_SCENE_BOX_ERR_DEPLOY,
  kInitCompileFailed = -13,
  kPluginManagerNotLoaded = TRELIS_SCENE_BOX_ERR_PLUGIN_MANAGER_LOAD,
  kPluginManagerWithoutMerge = TRELIS_SCENE_BOX_ERR_PLUGIN_MANAGER_SYMBOL,
  kPluginMergeFailed = TRELIS_SCENE_BOX_ERR_PLUGIN_MERGE,
  kUnavailable = TRELIS_SCENE_BOX_ERR_UNAVAILABLE,
};

// The kinds, in the order of their table in scene_error.cpp (name, code, message, payload).
enum class SceneErrorKind {
  General,
  InvalidParam,
  LoadJsonFailed,
  ModuleNotFound,
  VariableNotFound,
  ValueAreadyExists,  // Spelled as callers and logs know it.
  PolicyPathNotFound,
  ValueNotExists,
  CStrUtf8Error,
  IoError,
  DBusReplyFailure,
  PermissionDenied,
  NotSupportTarpa,
  ReadonlyFilesystem,
  CompileInitPolicy,
  SyncPolicy,
  MergePolicy,
  DlopenError,
  DlsymError,
  UnknownError,
};

// One error kind with its payload: none, one or two texts, which the kind names (for example
// `path` and `err` of LoadJsonFailed).
class SceneError {
 public:
  static SceneError general(std::string text) {
    return {SceneErrorKind::General, {std::move(text)}};
  }
  static SceneError invalid_param(std::string text) {
    return {SceneErrorKind::InvalidParam, {std::move(text)}};
  }
  static SceneError load_json_failed(std::string path, std::string err) {
    return {SceneErrorKind::LoadJsonFailed, {std::move(path), std::move(err)}};
  }
  static SceneError module_not_found(std::string module) {
    return {SceneErrorKind::ModuleNotFound, {std::move(module)}};
  }
  static SceneError variable_not_found(std::string variable) {
    return {SceneErrorKind::VariableNotFound, {std::move(variable)}};
  }
  static SceneError value_already_exists(std::string variable, std::string value) {
    return {SceneErrorKind::ValueAreadyExists, {std::move(variable), std::move(value)}};
  }
  static SceneError policy_path_not_found(std::string path) {
    return {SceneErrorKind::PolicyPathNotFound, {std::move(path)}};
  }
  static SceneError value_not_exists(std::string variable, std::string value) {
    return {SceneErrorKind::ValueNotExists, {std::move(variable), std::move(value)}};
  }
  static SceneError dbus_reply_failure(std::string reply) {
    return {SceneErrorKind::DBusReplyFailure, {std::move(reply)}};
  }
  static SceneError dlopen_error(std::string path) {
    return {SceneErrorKind::DlopenError, {std::move(path)}};
  }
  static SceneError dlsym_error(std::string method, std::string path) {
    return {SceneErrorKind::DlsymError, {std::move(method), std::move(path)}};
  }
  // Kinds without payload: PermissionDenied, NotSupportTarpa, ReadonlyFilesystem,
  // CompileInitPolicy, SyncPolicy, MergePolicy, UnknownError (and the two kinds whose payload is
  // their cause, CStrUtf8Error and IoError, which Error builds).
  static SceneError of(SceneErrorKind kind) { return {kind, {}}; }

  SceneErrorKind kind() const { return kind_; }

  // The payload's fields by name (the kinds' table in scene_error.cpp names each kind's
  // fields); empty when the kind has no field of that name.
  std::string_view text() const { return field("text"); }
  std::string_view path() const { return field("path"); }
  std::string_view err() const { return field("err"); }
  std::string_view module() const { return field("module"); }
  std::string_view variable() const { return field("variable"); }
  std::string_view value() const { return field("value"); }
  std::string_view reply() const { return field("reply"); }
  std::string_view method() const { return field("method"); }

  // The text the error displays, for example "Variable box_list not found".
  std::string message() const;
  // The result code of the kind when it is the root cause of a failure.
  int code() const;
  // The kind's name, for example "ValueAreadyExists".
  std::string_view name() const;
  // Name and fields, for example `VariableNotFound("box_list")`.
  std::string debug() const;

 private:
  SceneError(SceneErrorKind kind, std::array<std::string, 2> values)
      : kind_(kind), values_(std::move(values)) {}

  std::string_view field(std::string_view name) const;

  SceneErrorKind kind_;
  std::array<std::string, 2> values_;  // in the order of the kind's field names
};

}  // namespace trelis

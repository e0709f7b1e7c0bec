#include "error/scene_error.hpp"

#include "text/quoting.hpp"

namespace trelis {

std::string SceneError::message() const {
  switch (kind) {
    case SceneErrorKind::General:
      return "Error: " + first;
    case SceneErrorKind::InvalidParam:
      return "invalid parameter " + first;
    case SceneErrorKind::LoadJsonFailed:
      return "failed to load json from " + first + ": " + second;
    case SceneErrorKind::ModuleNotFound:
      return "Module " + first + " not found";
    case SceneErrorKind::VariableNotFound:
      return "Variable " + first + " not found";
    case SceneErrorKind::ValueAreadyExists:
      return "value " + second + " already exists in " + first;
    case SceneErrorKind::PolicyPathNotFound:
      return "Policy path " + first + " not found";
    case SceneErrorKind::ValueNotExists:
      return "value " + second + " not exists in " + first;
    case SceneErrorKind::CStrUtf8Error:
      return "invalid utf-8 cstr";
    case SceneErrorKind::IoError:
      return "io error";
    case SceneErrorKind::DBusReplyFailure:
      return "dbus replied an error message: " + first;
    case SceneErrorKind::PermissionDenied:
      return "not authorized, permission denied";
    case SceneErrorKind::NotSupportTarpa:
      return "tarpa is disable or not support tarpa";
    case SceneErrorKind::ReadonlyFilesystem:
      return "readonly filesystem";
    case SceneErrorKind::CompileInitPolicy:
      return "failed to compile policy";
    case SceneErrorKind::SyncPolicy:
      return "failed to sync policy";
    case SceneErrorKind::MergePolicy:
      return "failed to merge policy";
    case SceneErrorKind::DlopenError:
      return "failed to dlopen " + first;
    case SceneErrorKind::DlsymError:
      return "failed to dlsym " + first + " from " + second;
    case SceneErrorKind::UnknownError:
      return "unknown error";
  }
  return "unknown error";
}

int SceneError::code() const {
  switch (kind) {
    case SceneErrorKind::InvalidParam:
      return kInvalidParam;
    case SceneErrorKind::ValueAreadyExists:
      return kAlreadyExists;
    case SceneErrorKind::VariableNotFound:
    case SceneErrorKind::ValueNotExists:
      return kNotFound;
    case SceneErrorKind::PermissionDenied:
      return kNotPermitted;
    case SceneErrorKind::NotSupportTarpa:
      return kFrameworkNotSupported;
    case SceneErrorKind::ReadonlyFilesystem:
      return kReadonlyFilesystem;
    case SceneErrorKind::SyncPolicy:
      return kDeployFailed;
    case SceneErrorKind::CompileInitPolicy:
      return kInitCompileFailed;
    case SceneErrorKind::DlopenError:
      return kPluginManagerNotLoaded;
    case SceneErrorKind::DlsymError:
      return kPluginManagerWithoutMerge;
    case SceneErrorKind::MergePolicy:
      return kPluginMergeFailed;
    default:
      return kUnavailable;
  }
}

std::string_view SceneError::name() const {
  switch (kind) {
    case SceneErrorKind::General:
      return "General";
    case SceneErrorKind::InvalidParam:
      return "InvalidParam";
    case SceneErrorKind::LoadJsonFailed:
      return "LoadJsonFailed";
    case SceneErrorKind::ModuleNotFound:
      return "ModuleNotFound";
    case SceneErrorKind::VariableNotFound:
      return "VariableNotFound";
    case SceneErrorKind::ValueAreadyExists:
      return "ValueAreadyExists";
    case SceneErrorKind::PolicyPathNotFound:
      return "PolicyPathNotFound";
    case SceneErrorKind::ValueNotExists:
      return "ValueNotExists";
    case SceneErrorKind::CStrUtf8Error:
      return "CStrUtf8Error";
    case SceneErrorKind::IoError:
      return "IoError";
    case SceneErrorKind::DBusReplyFailure:
      return "DBusReplyFailure";
    case SceneErrorKind::PermissionDenied:
      return "PermissionDenied";
    case SceneErrorKind::NotSupportTarpa:
      return "NotSupportTarpa";
    case SceneErrorKind::ReadonlyFilesystem:
      return "ReadonlyFilesystem";
    case SceneErrorKind::CompileInitPolicy:
      return "CompileInitPolicy";
    case SceneErrorKind::SyncPolicy:
      return "SyncPolicy";
    case SceneErrorKind::MergePolicy:
      return "MergePolicy";
    case SceneErrorKind::DlopenError:
      return "DlopenError";
    case SceneErrorKind::DlsymError:
      return "DlsymError";
    case SceneErrorKind::UnknownError:
      return "UnknownError";
  }
  return "UnknownError";
}

std::string SceneError::debug() const {
  std::string out(name());
  switch (kind) {
    case SceneErrorKind::LoadJsonFailed:
      return out + " { path: " + debug_quoted(first) + ", err: " + debug_quoted(second) + " }";
    case SceneErrorKind::ValueAreadyExists:
    case SceneErrorKind::ValueNotExists:
      return out + " { variable: " + debug_quoted(first) + ", value: " + debug_quoted(second) +
             " }";
    case SceneErrorKind::DlsymError:
      return out + " { method: " + debug_quoted(first) + ", path: " + debug_quoted(second) + " }";
    case SceneErrorKind::General:
    case SceneErrorKind::InvalidParam:
    case SceneErrorKind::ModuleNotFound:
    case SceneErrorKind::VariableNotFound:
    case SceneErrorKind::PolicyPathNotFound:
    case SceneErrorKind::DBusReplyFailure:
    case SceneErrorKind::DlopenError:
      return out + "(" + debug_quoted(first) + ")";
    default:
      return out;
  }
}

}  // namespace trelis

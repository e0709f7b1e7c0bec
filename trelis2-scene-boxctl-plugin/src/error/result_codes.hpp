// The integer result codes of the C boundary, one name each. The public header names every code
// that the library returns; the other three belong to error kinds that no edit raises (-13 is
// the program's failed compile for the next start).
#pragma once

#include "trelis_scene_boxctl.h"

namespace trelis {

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

}  // namespace trelis

// The integer result codes of the C boundary, one name each, and the conversion of an outcome
// into one. The public header names every code that the library returns; the other three belong
// to error kinds that no edit raises (-13 is the program's failed compile for the next start).
#pragma once

#include <cstdint>

#include "error/error.hpp"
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

// Writes one Info log line for `error`: the joined-chain rendering.
void log_error_chain(const Error& error);

// The code of a failure's root cause: the kind's code for a SceneError, 1 for anything else.
int failure_code(const Error& error);

// A failure: logs the chain and returns its failure code.
int result_code(const Error& failure);
// Success → 0; failure → logs the chain and returns its failure code.
int result_code(const Status& outcome);
// Success → the value; failure as above.
int result_code(const Result<std::int32_t>& outcome);
// Success → 1 for yes, 0 for no; failure as above.
int result_code(const Result<bool>& outcome);

}  // namespace trelis

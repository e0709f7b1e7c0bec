// The face of sync/ for the administration program: the locks, the one publish routine, the
// administrator's sync, the framework's status, where the plug-in manager library is loaded
// from, and what the policy text of a document is.
#pragma once

#include "sync/editor_lock.hpp"
#include "sync/framework_status.hpp"
#include "sync/plugin_manager_location.hpp"
#include "sync/policy_text.hpp"
#include "sync/publish.hpp"
#include "sync/scene_sync.hpp"
// Replacing a file of the program's own (its configuration) under its lock.
#include "io/temporary_file.hpp"

// The face of sync/ for the administration program: the locks, the one publish routine, the
// administrator's sync, the framework's status, where the plug-in manager library is loaded
// from and whether it can serve, and what the policy text of a document is.
#pragma once

#include "sync/editor_lock.hpp"
#include "sync/framework_status.hpp"
#include "sync/plugin_manager_location.hpp"
#include "sync/plugin_policy_merge.hpp"
#include "sync/policy_text.hpp"
#include "sync/publish.hpp"
#include "sync/scene_sync.hpp"
// Reading a file whole, as the program reads its inputs (regular files only where asked), and
// replacing a file of the program's own (its configuration) under its lock.
#include "io/file_io.hpp"
#include "io/temporary_file.hpp"

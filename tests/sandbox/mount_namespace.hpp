// The process-wide private mount namespace that every sandbox lives in.
#pragma once

namespace trelis::testing {

// Moves the whole process into a new mount namespace and makes every mount in it private, so
// that no mount made afterwards is seen outside the process. Call it first thing in main(),
// before any thread starts. Throws std::runtime_error (saying why, e.g. not root) on failure.
void enter_private_mount_namespace();

// Whether this process runs in a private mount namespace: one it entered itself through
// enter_private_mount_namespace, or else one other than process 1's. False when it cannot tell
// (process 1's link may be unreadable, even for root).
[[nodiscard]] bool in_private_mount_namespace();

}  // namespace trelis::testing

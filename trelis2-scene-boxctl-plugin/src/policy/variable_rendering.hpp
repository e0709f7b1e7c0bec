// Variable declarations of the policy text and the rules the system writes for boxes and protected
// users.
#pragma once

#include <array>
#include <string_view>

#include "policy/compile_context.hpp"
#include "policy/policy.hpp"

namespace trelis {

// The programs that manage boxes, declared as the strlist `box_manager` (entries 9 and 12 are the
// same path, and both are written).
inline constexpr std::array<std::string_view, 15> box_manager = {
    "/usr/bin/quandel",
    "/usr/bin/morrick",
    "/usr/bin/tessil",
    "/usr/bin/parvon",
    "/usr/bin/set",
    "/usr/bin/lindrow",
    "/usr/sbin/gasker",
    "/usr/sbin/fenwold",
    "/usr/sbin/userdel",
    "/usr/bin/rsync",
    "/usr/sbin/lightdm",
    "/usr/sbin/userdel",
    "/opt/appdata/norvane-data-cleaner/overlay-clean/bin/overlay-clean-daemon",
    "/opt/appdata/norvane-data-cleaner/overlay-clean/bin/overlay-handle-daemon",
    "/opt/appdata/norvane-data-cleaner/overlay-clean/bin/lindrow",
};

// Appends the declaration of `variable` to `context.declarations` if its kind has one; a box list,
// while `context.boxctl_enabled`, declares `box_manager` and appends its rules to
// `context.rule_lines` as one element. Never fails.
void render_variable(const Variable& variable, CompileContext& context);

// Appends twelve rules per user of the module's first "user_protect" variable, when that variable
// is a user name list, to `context.rule_lines`, one element per rule. Never fails.
void render_protected_users(const Module& module, CompileContext& context);

}  // namespace trelis

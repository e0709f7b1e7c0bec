// Variable declarations of the policy text and the rules the system writes for boxes and protected
// users.
#pragma once

#include <array>
#include <string_view>

#include "document/policy.hpp"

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

// Writers of the policy text's variable declarations and built-in rules. `Out` is one of the
// places the compiler writes to (text_out.hpp): JoinedElements or ElementList.

// Declares `variable` as its kind has it, one element: "intlist" for uids; "strlist" for user
// names, kernel modules, paths, packages and path packages; for a box list, while the box module
// is on (`boxctl_enabled`), the programs `box_manager`. Other kinds declare nothing. Never fails.
template <class Out>
void declare_variable(const Variable& variable, bool boxctl_enabled, Out& out);

// The rules of a box list, while the box module is on: one element holding every box's rules and
// the closing "/etc/tarpa/policy" rule. Other variables write none. Never fails.
template <class Out>
void write_variable_rules(const Variable& variable, bool boxctl_enabled, Out& out);

// Twelve rules, one element each, per user of the module's first "user_protect" variable, when
// that variable is a user name list. Never fails.
template <class Out>
void write_protected_user_rules(const Module& module, Out& out);

}  // namespace trelis

// The kernel audit record of a change the journal records: one user-space record of a MAC
// configuration change (AUDIT_USER_MAC_CONFIG_CHANGE) through libaudit, beside the journal's
// entry and its system log record, so that the change is in the machine's audit trail too.
// libaudit is loaded (dlopen) by the first record of a process, so that a process that never
// changes the scene does not load it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "journal/entry.hpp"

namespace trelis {

// libaudit's file name, as the dynamic loader finds it.
inline constexpr const char* kAuditLibrary = "libaudit.so.1";

// The record's fields, for example
//   op="add_user_protect" seq=42 what=6164645F757365725F70726F7465637420626F62 scene="<sha256>"
// op: what was asked (the export, "plug-in-request", the program's file name, "config-set",
// "rollback"); seq: the entry's sequence number ("?" when the entry could not be written); what:
// the whole operation as the history shows it; scene: the SHA-256 of the scene document after the
// change ("?" for a change that does not touch it). Texts are encoded as libaudit encodes a value
// (quoted, or in hexadecimal when they hold a space, a quote or a byte outside printable ASCII).
// libaudit adds the executable, the terminal and the result ("res=success" or "res=failed").
std::string audit_fields(const JournalEntry& entry, std::optional<std::uint64_t> sequence);

// Sends the record of `entry` to the kernel's audit subsystem. Where there is none (no audit in
// the kernel, or a caller that may not write to it) or libaudit cannot be loaded, nothing is
// sent and nothing fails; it prints
// nothing and changes no state of libaudit's. The netlink socket is opened for the one record
// (close-on-exec) and closed again; the kernel answers at once, and libaudit waits for that answer
// a bounded time.
void send_audit_record(const JournalEntry& entry, std::optional<std::uint64_t> sequence);

}  // namespace trelis

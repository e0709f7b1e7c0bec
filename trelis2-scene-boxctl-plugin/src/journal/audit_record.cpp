#include "journal/audit_record.hpp"

#include <cstdlib>
#include <filesystem>
#include <memory>

#include <libaudit.h>
#include <linux/netlink.h>
#include <sys/socket.h>

#include "io/fd.hpp"

namespace trelis {
namespace {

// `name="value"`, or `name=<hex>` for a value that needs it, as libaudit encodes untrusted texts.
std::string encoded(const char* name, const std::string& value) {
  const std::unique_ptr<char, decltype(&std::free)> text(
      ::audit_encode_nv_string(name, value.c_str(), static_cast<unsigned>(value.size())),
      &std::free);
  if (!text) return std::string(name) + "=?";
  return text.get();
}

std::string operation_word(const JournalOperation& operation) {
  switch (operation.kind) {
    case JournalOperationKind::Export:
      return operation.name;
    case JournalOperationKind::Command:
      return std::filesystem::path(operation.name).filename().string();
    case JournalOperationKind::Request:
      return "plug-in-request";
    case JournalOperationKind::ConfigSet:
      return "config-set";
    case JournalOperationKind::Rollback:
      return "rollback";
  }
  return operation.name;
}

}  // namespace

std::string audit_fields(const JournalEntry& entry, std::optional<std::uint64_t> sequence) {
  // Appended piece by piece: GCC 12 warns (-Wrestrict, wrongly) about `" " + temporary`.
  std::string fields = encoded("op", operation_word(entry.what));
  fields.append(" seq=").append(sequence ? std::to_string(*sequence) : "?");
  fields.append(" ").append(encoded("what", operation_text(entry.what)));
  fields.append(" ").append(entry.scene.after ? encoded("scene", entry.scene.after->hex())
                                              : "scene=?");
  return fields;
}

void send_audit_record(const JournalEntry& entry, std::optional<std::uint64_t> sequence) {
  // Opened here rather than with audit_open(), which prints to standard error when the kernel has
  // no audit: the library runs inside other programs.
  const Fd socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_AUDIT));
  if (!socket.valid()) return;
  const std::string fields = audit_fields(entry, sequence);
  // No host name or address: libaudit would resolve a host name. Its answer does not matter: a
  // kernel without a listener, or a caller without the right to write, is not an error here.
  (void)::audit_log_user_message(socket.get(), AUDIT_USER_MAC_CONFIG_CHANGE, fields.c_str(),
                                 nullptr, nullptr, nullptr, entry.outcome.succeeded ? 1 : 0);
}

}  // namespace trelis

#include "journal/audit_record.hpp"

#include <cstdlib>
#include <memory>

#include <libaudit.h>
#include <linux/netlink.h>
#include <sys/socket.h>

#include "io/fd.hpp"
#include "io/file_io.hpp"
#include "io/process_library.hpp"

namespace trelis {
namespace {

// The functions of libaudit that a record takes, loaded once, by the first record of the
// process, and kept; none of them when the library cannot be loaded.
struct Audit {
  decltype(&::audit_encode_nv_string) encode = nullptr;
  decltype(&::audit_log_user_message) log_message = nullptr;
};

const Audit& audit() {
  static const Audit loaded = [] {
    Audit functions;
    ProcessLibrary library(kAuditLibrary);
    library.bind("audit_encode_nv_string", functions.encode);
    library.bind("audit_log_user_message", functions.log_message);
    return functions;
  }();
  return loaded;
}

// `name="value"`, or `name=<hex>` for a value that needs it, as libaudit encodes untrusted texts;
// `name=?` when libaudit is not there.
std::string encoded(const char* name, const std::string& value) {
  if (audit().encode == nullptr) return std::string(name) + "=?";
  const std::unique_ptr<char, decltype(&std::free)> text(
      audit().encode(name, value.c_str(), static_cast<unsigned>(value.size())), &std::free);
  if (!text) return std::string(name) + "=?";
  return text.get();
}

std::string operation_word(const JournalOperation& operation) {
  const std::string_view audit_word = names_of(kOperationKinds, operation.kind).audit;
  if (!audit_word.empty()) return std::string(audit_word);
  if (operation.kind == JournalOperationKind::Command) return base_name(operation.name.text);
  return operation.name.text;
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
  if (audit().log_message == nullptr) return;
  // Opened here rather than with audit_open(), which prints to standard error when the kernel has
  // no audit: the library runs inside other programs.
  const Fd socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_AUDIT));
  if (!socket.valid()) return;
  const std::string fields = audit_fields(entry, sequence);
  // No host name or address: libaudit would resolve a host name. Its answer does not matter: a
  // kernel without a listener, or a caller without the right to write, is not an error here.
  (void)audit().log_message(socket.get(), AUDIT_USER_MAC_CONFIG_CHANGE, fields.c_str(), nullptr,
                            nullptr, nullptr, entry.outcome.succeeded ? 1 : 0);
}

}  // namespace trelis

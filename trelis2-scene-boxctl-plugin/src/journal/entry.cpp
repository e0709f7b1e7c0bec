/*
 * Derives what the journal needs from a process and shows an entry as text. It reads the calling
 * process's ids and /proc values into an actor, stamps a file from its stat, and answers whether
 * an entry deployed or changed nothing. It also renders an entry as one summary line, as its
 * operation's words, or as keyed field lines. Every outside text passes through `shown`, which
 * quotes or escapes the kept part and appends "..." when it was cut. visit_entry_fields drives
 * FieldLines through `field` and `object`; `lines` comes last, since the column width depends on
 * every key.
 */
#include "journal/entry.hpp"

#include <algorithm>
#include <charconv>
#include <type_traits>
#include <utility>

#include <unistd.h>

#include "io/file_io.hpp"
#include "io/own_executable.hpp"
#include "journal/entry_fields.hpp"
#include "text/quoting.hpp"
#include "text/shell_word.hpp"

namespace trelis {
namespace {

// The value /proc/self/loginuid and /proc/self/sessionid hold when they are not set.
constexpr std::uint32_t kUnset = 4294967295U;

// The number in a /proc file of one; none when unreadable or unset.
std::optional<std::uint32_t> proc_number(const char* path) {
  // An unreadable file gives none. from_chars reads only the leading digits, so "1000\n" gives
  // 1000. Empty or non-numeric text leaves `at` at the start, and a number too large for 32 bits
  // sets an error; both give none, as does kUnset.
  auto text = read_file(path);
  if (!text) return std::nullopt;
  std::uint32_t value = 0;
  const char* end = text->data() + text->size();
  auto [at, error] = std::from_chars(text->data(), end, value);
  if (error != std::errc() || at == text->data() || value == kUnset) return std::nullopt;
  return value;
}

// A text as a line shows it: `show` of the text kept, and "..." when it was cut.
template <class Show>
std::string shown(const BoundedText& text, Show show) {
  std::string line = show(text.text);
  if (text.cut) line += "...";
  return line;
}

std::string shell_text(const BoundedText& text) {
  return shown(text, [](std::string_view kept) { return shell_word(kept); });
}

std::string line_text(const BoundedText& text) {
  return shown(text, [](std::string_view kept) { return escape_line_characters(kept); });
}

// What became of the change: "deployed incrementally", "saved", "incremental deployment failed:
// compileSectionPolicy returned -3".
std::string outcome_text(const JournalEntry& entry) {
  // On success, Deployment::None shows "saved", or "saved, not deployed" when a sync mode was
  // asked. A failure puts the failed name in front, or nothing for None, for example "incremental
  // deployment failed: compileSectionPolicy returned -3". It uses the error text when no call is
  // named.
  const JournalOutcome& outcome = entry.outcome;
  const DeploymentNames& names = names_of(kDeployments, entry.deployment.done);
  if (outcome.succeeded) {
    if (entry.deployment.done == Deployment::None && entry.deployment.asked)
      return "saved, not deployed";
    return std::string(names.done);
  }
  std::string text(names.failed);
  if (!text.empty()) text.push_back(' ');
  text += "failed: ";
  if (!outcome.failed_call.text.empty()) {
    text += line_text(outcome.failed_call);
    if (outcome.code) text += " returned " + std::to_string(*outcome.code);
  } else {
    text += line_text(outcome.error);
  }
  return text;
}

// The fields it is handed as lines "key  value".
class FieldLines {
 public:
  template <class T>
  void field(const char* key, const T& value, unsigned flags = kPublicField) {
    // Fields flagged kInternalField, the writer's own, yield no line.
    if ((flags & kInternalField) == 0) lines_.emplace_back(prefix_ + key, text(value));
  }
  template <class Body>
  void object(const char* key, Body body) {
    // Saving and restoring the prefix lets nested objects produce dotted keys such as "who.uid"
    // and return to the outer prefix afterwards.
    const std::string outer = prefix_;
    prefix_ += std::string(key) + ".";
    body();
    prefix_ = outer;
  }

  std::string lines() const {
    // Values line up two blanks past the longest key: with "sequence" (8) and "who.uid" (7), width
    // is 8, so "who.uid" gets three blanks.
    std::size_t width = 0;
    for (const auto& [key, value] : lines_) width = std::max(width, key.size());
    std::string text;
    for (const auto& [key, value] : lines_)
      text.append(key).append(width + 2 - key.size(), ' ').append(value).push_back('\n');
    return text;
  }

 private:
  static std::string text(bool value) { return value ? "true" : "false"; }
  template <class Number>
  static std::string text(Number value) requires std::is_integral_v<Number> {
    return std::to_string(value);
  }
  static std::string text(const BoundedText& value) {
    // Only an empty text that was not cut shows as "-". A cut text adds its given length and
    // digest, or "unknown" without one.
    if (value.text.empty() && !value.cut) return "-";
    std::string shown = line_text(value);
    if (value.cut) {
      shown += " (" + std::to_string(value.cut->bytes) + " bytes, SHA-256 " +
               (value.cut->sha256 ? value.cut->sha256->hex() : "unknown") + ")";
    }
    return shown;
  }
  static std::string text(const std::vector<BoundedText>& values) {
    std::string shown;
    for (const BoundedText& value : values) {
      if (!shown.empty()) shown.push_back(' ');
      shown += shell_text(value);
    }
    // An empty list shows as "-"; otherwise its shell words are joined by single blanks.
    return shown.empty() ? "-" : shown;
  }
  static std::string text(const Sha256Digest& value) { return value.hex(); }
  static std::string text(UtcTime value) { return utc_time_text(value); }
  static std::string text(JournalOperationKind value) {
    return std::string(names_of(kOperationKinds, value).key);
  }
  static std::string text(Deployment value) {
    return std::string(names_of(kDeployments, value).key);
  }
  static std::string text(SyncMode value) { return std::string(sync_mode_name(value)); }
  static std::string text(const FileStamp&) { return {}; }
  template <class T>
  static std::string text(const std::optional<T>& value) {
    // A missing optional of any type shows as "-".
    return value ? text(*value) : "-";
  }

  std::string prefix_;
  std::vector<std::pair<std::string, std::string>> lines_;
};

}  // namespace

std::string_view sync_mode_name(std::uint32_t sync) {
  // Every value other than save-only and full, whatever its number, reads "auto".
  switch (sync) {
    case kSyncSaveOnly:
      return "save only";
    case kSyncFull:
      return "full";
    default:
      break;
  }
  return "auto";
}

std::string_view program_version() {
  return TRELIS_VERSION;
}

JournalActor current_actor() {
  JournalActor actor;
  actor.uid = ::getuid();
  actor.euid = ::geteuid();
  actor.login_uid = proc_number("/proc/self/loginuid");
  actor.session = proc_number("/proc/self/sessionid");
  actor.pid = ::getpid();
  // When own_executable fails, `executable` stays empty rather than failing the actor.
  if (auto exe = own_executable()) actor.executable = *exe;
  return actor;
}

FileStamp FileStamp::of(const struct stat& st) {
  // Seconds times 10^9 plus nanoseconds: 2 s and 5 ns give 2000000005.
  auto ns = [](const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
  };
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::int64_t>(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}

bool deployed(const JournalEntry& entry) {
  return entry.outcome.succeeded && (entry.deployment.done == Deployment::Incremental ||
                                     entry.deployment.done == Deployment::Full);
}

bool tried_to_deploy(const JournalEntry& entry) {
  return entry.deployment.done != Deployment::None;
}

bool changed_nothing(const JournalEntry& entry, const JournalEntry* in_force) {
  const JournalScene& scene = entry.scene;
  // Comparing the optionals means a failed entry, or one with no `after` digest, never counts as
  // changing nothing.
  if (!entry.outcome.succeeded || !scene.after || scene.before != scene.after) return false;
  // Without a deployment, an identical document is enough.
  if (entry.deployment.done == Deployment::None) return true;
  // A null `in_force` means unknown, so the change is counted.
  return in_force != nullptr && in_force->scene.after == scene.after &&
         in_force->version == entry.version && in_force->deployment.done == entry.deployment.done;
}

std::string entry_field_lines(const JournalEntry& entry) {
  FieldLines lines;
  visit_entry_fields(lines, entry);
  return lines.lines();
}

std::string operation_text(const JournalOperation& operation) {
  const OperationKindNames& names = names_of(kOperationKinds, operation.kind);
  if (operation.kind == JournalOperationKind::Rollback)
    return std::string(names.words) + " " + std::to_string(operation.rollback_of.value_or(0));
  std::string text(names.words);
  auto add = [&](const std::string& word) {
    // Export and Command have empty words, so the first word gets no leading blank.
    if (!text.empty()) text.push_back(' ');
    text += word;
  };
  // ConfigSet leaves out the name, giving "config set box_enabled true".
  if (operation.kind != JournalOperationKind::ConfigSet) add(shell_text(operation.name));
  for (const BoundedText& argument : operation.arguments) add(shell_text(argument));
  if (operation.arguments_left_out > 0) {
    // Appended piece by piece: GCC 12 warns (-Wrestrict, wrongly) about `"(" + temporary`.
    std::string left_out = "(";
    // Three left out gives "(3 more arguments left out)".
    left_out.append(std::to_string(operation.arguments_left_out))
        .append(" more arguments left out)");
    add(left_out);
  }
  return text;
}

std::string summary_line(const JournalEntry& entry) {
  return std::to_string(entry.sequence) + " " + utc_time_text(entry.time) + " " +
         change_line(entry);
}

std::string change_line(const JournalEntry& entry) {
  const JournalActor& who = entry.who;
  std::string line = "uid " + std::to_string(who.uid);
  // The euid shows only when it differs from the uid, and the login uid only when it is set.
  if (who.euid != who.uid) line += " euid " + std::to_string(who.euid);
  if (who.login_uid) line += " login " + std::to_string(*who.login_uid);
  // Appended piece by piece: GCC 12 warns (-Wrestrict, wrongly) about `" " + temporary`.
  line.append(" ").append(shell_text(who.executable));
  line.append(": ").append(operation_text(entry.what));
  line.append(": ").append(outcome_text(entry));
  // A folded entry of 3 calls ends " (3 times, the last at <time>)"; the time appears only when
  // last_time is set.
  if (entry.repeats > 1) {
    line += " (" + std::to_string(entry.repeats) + " times";
    if (entry.last_time) line += ", the last at " + utc_time_text(*entry.last_time);
    line += ")";
  }
  if (entry.lost_before > 0) {
    // The singular form is chosen only for exactly one lost change.
    line += " (" + std::to_string(entry.lost_before) + " earlier " +
            (entry.lost_before == 1 ? "change was" : "changes were") + " not journaled)";
  }
  return line;
}

}  // namespace trelis

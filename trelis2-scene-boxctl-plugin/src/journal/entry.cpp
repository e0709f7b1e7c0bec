#include "journal/entry.hpp"

#include <charconv>
#include <cstdio>
#include <ctime>

#include <unistd.h>

#include "io/file_io.hpp"
#include "text/quoting.hpp"
#include "text/utf8.hpp"

namespace trelis {
namespace {

// The value /proc/self/loginuid and /proc/self/sessionid hold when they are not set.
constexpr std::uint32_t kUnset = 4294967295U;

// The number in a /proc file of one; none when unreadable or unset.
std::optional<std::uint32_t> proc_number(const char* path) {
  auto text = read_file(path);
  if (!text) return std::nullopt;
  std::uint32_t value = 0;
  const char* end = text->data() + text->size();
  auto [at, error] = std::from_chars(text->data(), end, value);
  if (error != std::errc() || at == text->data() || value == kUnset) return std::nullopt;
  return value;
}

bool plain_shell_character(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("_@%+=:,./-").find(static_cast<char>(c)) != std::string_view::npos;
}

bool needs_escapes(std::string_view word) {
  if (utf8_error(word)) return true;
  for (std::size_t at = 0; at < word.size(); ++at) {
    if (control_character_at(word, at) != 0) return true;
  }
  return false;
}

std::string escaped_shell_word(std::string_view word) {
  std::string quoted = "$'";
  for (unsigned char c : word) {
    if (c == '\\' || c == '\'') {
      quoted.push_back('\\');
      quoted.push_back(static_cast<char>(c));
    } else if (c < 0x20 || c >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned>(c));
      quoted += hex;
    } else {
      quoted.push_back(static_cast<char>(c));
    }
  }
  quoted.push_back('\'');
  return quoted;
}

std::string shell_words(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) {
    if (!text.empty()) text.push_back(' ');
    text += shell_word(word);
  }
  return text;
}

// What became of the change: "deployed incrementally", "saved", "incremental deployment failed:
// compileSectionPolicy returned -3".
std::string outcome_text(const JournalEntry& entry) {
  const JournalOutcome& outcome = entry.outcome;
  if (outcome.succeeded) {
    switch (entry.deployment.done) {
      case DeploymentDone::Incremental:
        return "deployed incrementally";
      case DeploymentDone::Full:
        return "deployed in full";
      case DeploymentDone::CompileOnly:
        return "compiled for the next start";
      case DeploymentDone::None:
        break;
    }
    return entry.deployment.asked ? "saved, not deployed" : "saved";
  }
  std::string text;
  switch (entry.deployment.done) {
    case DeploymentDone::Incremental:
      text = "incremental deployment ";
      break;
    case DeploymentDone::Full:
      text = "full deployment ";
      break;
    case DeploymentDone::CompileOnly:
      text = "compile for the next start ";
      break;
    case DeploymentDone::None:
      break;
  }
  text += "failed: ";
  if (!outcome.failed_call.empty()) {
    text += escape_control_characters(outcome.failed_call);
    if (outcome.code) text += " returned " + std::to_string(*outcome.code);
  } else {
    text += escape_control_characters(outcome.error);
  }
  return text;
}

}  // namespace

JournalActor current_actor() {
  JournalActor actor;
  actor.uid = ::getuid();
  actor.euid = ::geteuid();
  actor.login_uid = proc_number("/proc/self/loginuid");
  actor.session = proc_number("/proc/self/sessionid");
  actor.pid = ::getpid();
  if (auto exe = read_link("/proc/self/exe")) actor.executable = std::move(*exe);
  return actor;
}

FileStamp FileStamp::of(const struct stat& st) {
  auto ns = [](const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
  };
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::int64_t>(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}

bool deployed(const JournalEntry& entry) {
  return entry.outcome.succeeded && (entry.deployment.done == DeploymentDone::Incremental ||
                                     entry.deployment.done == DeploymentDone::Full);
}

bool tried_to_deploy(const JournalEntry& entry) {
  return entry.deployment.done != DeploymentDone::None;
}

std::string operation_text(const JournalOperation& operation) {
  std::vector<std::string> words;
  switch (operation.kind) {
    case JournalOperationKind::Export:
    case JournalOperationKind::Command:
      words.push_back(operation.name);
      break;
    case JournalOperationKind::Request:
      words = {"plug-in", "request", operation.name};
      break;
    case JournalOperationKind::ConfigSet:
      words = {"config", "set"};
      break;
    case JournalOperationKind::Rollback:
      return "rollback of " + std::to_string(operation.rollback_of.value_or(0));
  }
  words.insert(words.end(), operation.arguments.begin(), operation.arguments.end());
  return shell_words(words);
}

std::string summary_line(const JournalEntry& entry) {
  return std::to_string(entry.sequence) + " " + utc_time_text(entry.time) + " " +
         change_line(entry);
}

std::string change_line(const JournalEntry& entry) {
  const JournalActor& who = entry.who;
  std::string line = "uid " + std::to_string(who.uid);
  if (who.euid != who.uid) line += " euid " + std::to_string(who.euid);
  if (who.login_uid) line += " login " + std::to_string(*who.login_uid);
  // Appended piece by piece: GCC 12 warns (-Wrestrict, wrongly) about `" " + temporary`.
  line.append(" ").append(shell_word(who.executable));
  line.append(": ").append(operation_text(entry.what));
  line.append(": ").append(outcome_text(entry));
  if (entry.lost_before > 0) {
    line += " (" + std::to_string(entry.lost_before) + " earlier " +
            (entry.lost_before == 1 ? "change was" : "changes were") + " not journaled)";
  }
  return line;
}

std::string utc_time_text(JournalTime time) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
  const auto millis = (time - seconds).count();
  const std::time_t t = static_cast<std::time_t>(seconds.time_since_epoch().count());
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  char text[96];  // room for any int, so that the compiler sees nothing cut
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(millis));
  return text;
}

std::optional<JournalTime> parse_utc_time(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SS.mmmZ
  constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd.dddZ";
  if (text.size() != kShape.size()) return std::nullopt;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return std::nullopt;
  }
  auto number = [&](std::size_t at, std::size_t length) {
    int value = 0;
    for (std::size_t i = at; i < at + length; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  using namespace std::chrono;
  const year_month_day day{year{number(0, 4)}, month{static_cast<unsigned>(number(5, 2))},
                           std::chrono::day{static_cast<unsigned>(number(8, 2))}};
  const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
  if (!day.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  return sys_days(day) + hours(hour) + minutes(minute) + seconds(second) +
         milliseconds(number(20, 3));
}

std::string shell_word(std::string_view word) {
  if (needs_escapes(word)) return escaped_shell_word(word);
  bool plain = !word.empty();
  for (unsigned char c : word) plain = plain && plain_shell_character(c);
  if (plain) return std::string(word);
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted.push_back(c);
    }
  }
  quoted.push_back('\'');
  return quoted;
}

}  // namespace trelis

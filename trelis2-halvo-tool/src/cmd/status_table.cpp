// The state names and the table of `status`.
#include <array>
#include <utility>

#include "cmd/status_report.hpp"
#include "document/document.hpp"

namespace trelis::tool {
namespace {

// The width of the label column: the longest label and two blanks.
constexpr std::size_t kLabelWidth = 17;

// A value that cannot be read shows as "unknown: " followed by its error message. The three known
// module values get a gloss, and any other number is printed bare, so 3 shows as "3".
std::string module_text(const std::expected<std::int32_t, std::string>& status) {
  if (!status) return "unknown: " + status.error();
  switch (*status) {
    case kModuleOff:
      return "0 (off)";
    case kModuleOn:
      return "1 (on)";
    case kModuleAuthorize:
      return "2 (on, with authorisation)";
    default:
      break;
  }
  return std::to_string(*status);
}

// The hidden count comes first, for example "2 hidden, 5 shown"; with no counts the cell is
// "unknown".
std::string boxes_text(const std::optional<SceneCounts>& counts) {
  if (!counts) return "unknown";
  return std::to_string(counts->hidden_boxes) + " hidden, " + std::to_string(counts->shown_boxes) +
         " shown";
}

std::string users_text(const std::optional<SceneCounts>& counts) {
  return counts ? std::to_string(counts->protected_users) : "unknown";
}

// The manager's name is always shown. Its problem text appears in the brackets, or "missing" when
// no problem text is set.
std::string plugin_manager_text(const StatusReport& report) {
  if (report.plugin_manager_present) return report.plugin_manager + " (present)";
  return report.plugin_manager + " (" + report.plugin_manager_problem.value_or("missing") + ")";
}

// Only the stale and missing states carry the hint to run the sync command.
std::string policy_text_text(PolicyTextState state) {
  std::string name = policy_text_state_name(state);
  if (state == PolicyTextState::Stale || state == PolicyTextState::Missing) {
    return name + " (run trelis2-halvo-tool sync all)";
  }
  return name;
}

// An absent result reads "none recorded". A failure adds the failed call only when one was
// recorded. The not-deployed note is appended whichever of the three outcomes came first.
std::string deployment_text(const JournalStatus& journal) {
  std::string text;
  if (!journal.last_deployment_succeeded) {
    text = "none recorded";
  } else if (*journal.last_deployment_succeeded) {
    text = "succeeded";
  } else {
    text = "failed";
    if (!journal.failed_call.empty()) text += ": " + journal.failed_call;
  }
  if (journal.policy_text_not_deployed)
    text += " (the policy text on disk is not the one deployed)";
  return text;
}

}  // namespace

// Unknown breaks out of the switch to the shared return, so a value outside the enumerators also
// reads "unknown".
std::string framework_state_name(FrameworkState state) {
  switch (state) {
    case FrameworkState::Active:
      return "active";
    case FrameworkState::Inactive:
      return "inactive";
    case FrameworkState::Unknown:
      break;
  }
  return "unknown";
}

std::string policy_text_state_name(PolicyTextState state) {
  switch (state) {
    case PolicyTextState::Current:
      return "current";
    case PolicyTextState::Stale:
      return "stale";
    case PolicyTextState::Missing:
      return "missing";
    case PolicyTextState::Unknown:
      break;
  }
  return "unknown";
}

// Seven fixed rows come first, in this order, and the two journal rows follow them only when a
// journal is present.
std::string status_table(const StatusReport& report) {
  const std::array<std::pair<const char*, std::string>, 7> rows = {{
      {"framework", framework_state_name(report.framework)},
      {"box module", module_text(report.box_module)},
      {"boxes", boxes_text(report.counts)},
      {"protected users", users_text(report.counts)},
      {"edition", edition_name(report.edition)},
      {"plug-in manager", plugin_manager_text(report)},
      {"policy text", policy_text_text(report.policy_text)},
  }};
  std::string table;
  auto add = [&](const char* label, const std::string& value) {
    std::string cell = label;
    // resize pads the label with blanks to 17 columns. It also truncates, so a label longer than
    // 15 characters would be cut and run into its value.
    cell.resize(kLabelWidth, ' ');
    table += cell + value + "\n";
  };
  for (const auto& [label, value] : rows) add(label, value);
  if (report.journal) {
    const JournalStatus& journal = *report.journal;
    add("last change", journal.last_change_time + " by " + journal.last_change_by);
    add("last deployment", deployment_text(journal));
  }
  return table;
}

}  // namespace trelis::tool

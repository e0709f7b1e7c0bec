// The `status` command: what state the box scene is in, read from the fixed paths.
#include <algorithm>
#include <string_view>

#include "cmd/command.hpp"
#include "cmd/status_report.hpp"
#include "document/document.hpp"
#include "journal/journal.hpp"
#include "sync/sync.hpp"
#include "text/text.hpp"

namespace trelis::tool {
namespace {

FrameworkState framework_state() {
  std::optional<std::int32_t> status = read_framework_status();
  if (!status) return FrameworkState::Unknown;
  return *status != 0 ? FrameworkState::Active : FrameworkState::Inactive;
}

// The entries of the box module's box list and protected-user list; a list that is missing, or
// not of its kind, holds none.
SceneCounts count_entries(Module& box) {
  SceneCounts counts;
  Variable* boxes = find_variable(box, kBoxList);
  if (const auto* list = boxes ? std::get_if<vars::Box>(&boxes->value) : nullptr) {
    for (const BoxItem& item : list->value) {
      ++(item.hide ? counts.hidden_boxes : counts.shown_boxes);
    }
  }
  Variable* users = find_variable(box, kUserProtect);
  if (const auto* list = users ? std::get_if<vars::Username>(&users->value) : nullptr) {
    counts.protected_users = list->value.size();
  }
  return counts;
}

// Why the scene document could not be read, naming it where the chain does not: a failed read
// names it, a reading error does not.
std::string scene_error(Error error) {
  const auto& elements = error.elements();
  bool named = std::any_of(elements.begin(), elements.end(), [](const ErrorElement& element) {
    return element.path == paths::kSceneDocument;
  });
  if (!named) error.context(paths::kSceneDocument);
  return escape_control_characters(error.joined());  // a reading error quotes the document
}

// What the scene document says: its box module and counts, and the policy text's state.
void add_scene(StatusReport& report) {
  auto policy = load_policy(paths::kSceneDocument);
  if (!policy) {
    report.scene_error = scene_error(std::move(policy.error()));
    report.box_module = std::unexpected("the scene document could not be read");
    report.policy_text = policy_text_state(nullptr);
    return;
  }
  report.counts = SceneCounts{};
  if (Module* box = find_in(policy->modules, kBoxModule)) {
    report.box_module = configured_module_status(*box);
    report.counts = count_entries(*box);
  } else {
    report.box_module =
        std::unexpected(std::string("the scene has no box module \"") + kBoxModule + "\"");
  }
  report.policy_text = policy_text_state(&*policy);
}

// Who made an entry, as its line shows it.
std::string actor_text(const JournalActor& who) {
  std::string text = "uid " + std::to_string(who.uid);
  if (who.euid != who.uid) text += " euid " + std::to_string(who.euid);
  if (who.login_uid) text += " login " + std::to_string(*who.login_uid);
  return text + " " + shell_word(who.executable.text);
}

// Whether the policy text that `deployment` brought into force was compiled from the scene
// document as it is now, by this program; a document that cannot be read or hashed is.
bool compiled_from_current_scene(const JournalEntry& deployment) {
  auto bytes = read_regular_file(paths::kSceneDocument);
  if (!bytes) return true;
  auto hashed = sha256_of(*bytes);
  if (!hashed) return true;
  const std::string& version = deployment.version.text;
  return *hashed == deployment.scene.after && (version.empty() || version == program_version());
}

// What the journal says, when there is one that this user may read.
void add_journal(StatusReport& report) {
  auto reader = JournalReader::open();
  if (!reader || !*reader) return;
  auto read = (*reader)->entries();
  if (!read || read->newest_first.empty()) return;
  const std::vector<JournalEntry>& entries = read->newest_first;
  JournalStatus journal;
  journal.last_change_time = utc_time_text(entries.front().time);
  journal.last_change_by = actor_text(entries.front().who);
  auto tried = std::find_if(entries.begin(), entries.end(), tried_to_deploy);
  if (tried != entries.end()) {
    journal.last_deployment_succeeded = tried->outcome.succeeded;
    if (!tried->outcome.failed_call.text.empty()) {
      journal.failed_call = escape_line_characters(tried->outcome.failed_call.text);
      if (tried->outcome.code)
        journal.failed_call += " returned " + std::to_string(*tried->outcome.code);
    }
  }
  auto last_deployed = std::find_if(entries.begin(), entries.end(), [](const JournalEntry& entry) {
    return deployed(entry) && entry.scene.after.has_value();
  });
  if (last_deployed != entries.end())
    journal.policy_text_not_deployed = !compiled_from_current_scene(*last_deployed);
  report.journal = std::move(journal);
}

// Reads the framework status file, the scene document, the policy text and the edition, takes
// no lock and writes nothing. What cannot be read is recorded in the report, never thrown.
StatusReport gather_status() {
  StatusReport report;
  report.framework = framework_state();
  report.edition = current_edition();
  report.plugin_manager = plugin_manager_path(report.edition);
  // Present only when a sync could use it: it loads and has the merge function.
  std::optional<std::string> problem = plugin_manager_problem(report.plugin_manager);
  report.plugin_manager_present = !problem;
  if (problem) report.plugin_manager_problem = escape_control_characters(*problem);
  add_scene(report);
  add_journal(report);
  return report;
}

// The report, table or JSON object, and when the scene document could not be read, why (on
// standard error); the exit status of the most serious state (scene_state_exit_status), 0 when
// all is well.
class StatusCommand final : public Command {
 public:
  explicit StatusCommand(Options& options) {
    options.json("输出一个json对象而不是表格");
    options.quiet();
  }

  Report run(const CommandContext&) override {
    Report report;
    report.status = gather_status();
    report.exit_status = scene_state_exit_status(scene_state(*report.status));
    return report;
  }
};

}  // namespace

std::unique_ptr<Command> status_command(Options& options) {
  return std::make_unique<StatusCommand>(options);
}

}  // namespace trelis::tool

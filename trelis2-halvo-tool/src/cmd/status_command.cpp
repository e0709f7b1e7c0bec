#include "cmd/status_command.hpp"

#include <ostream>
#include <string_view>

#include "compiler/compiler.hpp"
#include "document/box_module.hpp"
#include "document/policy_json.hpp"
#include "document/scene_paths.hpp"
#include "io/file_io.hpp"
#include "sync/framework_status.hpp"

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

// An output buffer that compares what is written to it with a text, piece by piece, without
// holding a second copy.
class TextComparison final : public OutputBuffer {
 public:
  explicit TextComparison(std::string_view text) : OutputBuffer(kCapacity), text_(text) {}
  // Whether everything written, and nothing more, equals the text.
  bool equal() {
    flush();
    return equal_ && offset_ == text_.size();
  }

 private:
  static constexpr std::size_t kCapacity = 64 * 1024;
  void drain(std::string_view bytes) override {
    equal_ = equal_ && text_.substr(offset_, bytes.size()) == bytes;
    offset_ += bytes.size();
  }
  std::string_view text_;
  std::size_t offset_ = 0;
  bool equal_ = true;
};

// Whether `text` is the policy text that `policy` compiles to.
bool equals_compiled(std::string_view text, const Policy& policy) {
  TextComparison comparison(text);
  write_text(build_context(policy), comparison);
  return comparison.equal();
}

// The policy text file against the compiled scene (null: the scene could not be read).
PolicyTextState policy_text_state(const Policy* policy) {
  auto text = read_file(paths::kPolicyText);
  if (!text) {
    return path_absent(paths::kPolicyText) ? PolicyTextState::Missing : PolicyTextState::Unknown;
  }
  if (policy == nullptr) return PolicyTextState::Unknown;
  return equals_compiled(*text, *policy) ? PolicyTextState::Current : PolicyTextState::Stale;
}

// What the scene document says: its box module and counts, and the policy text's state.
void add_scene(StatusReport& report) {
  auto policy = load_policy(paths::kSceneDocument);
  if (!policy) {
    report.scene_error = policy.error().joined();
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

}  // namespace

StatusReport gather_status() {
  StatusReport report;
  report.framework = framework_state();
  report.edition = current_edition();
  report.plugin_manager = plugin_manager_path(report.edition);
  report.plugin_manager_present = path_exists(report.plugin_manager);
  add_scene(report);
  return report;
}

int run_status(const StatusArgs& args, std::ostream& out, std::ostream& err) {
  StatusReport report = gather_status();
  out << (args.json ? status_json(report) : status_table(report)) << std::flush;
  if (!report.scene_error) return 0;
  err << *report.scene_error << '\n' << std::flush;
  return 1;
}

}  // namespace trelis::tool

#include "cmd/merge_command.hpp"

#include <sys/stat.h>

#include "cmd/command.hpp"
#include "cmd/command_operation.hpp"
#include "cmd/document_diff.hpp"
#include "cmd/merge_rules.hpp"
#include "cmd/merge_source.hpp"
#include "cmd/merge_warnings.hpp"
#include "document/document.hpp"
#include "log/syslog_writer.hpp"
#include "text/text.hpp"

namespace trelis::tool {

std::string merge_log_line(const MergeArgs& args) {
  std::string list = "[";
  for (std::size_t i = 0; i < args.to_add.size(); ++i) {
    if (i > 0) list += ", ";
    list += debug_quoted(args.to_add[i]);
  }
  list += "]";
  return escape_control_characters("running merge command: " + args.base_on + " + " + list +
                                   " => " + args.output);
}

std::optional<std::string> merge_failure_line(const Error& error) {
  const ErrorElement& outermost = error.elements().front();
  const bool to_add = outermost.kind == ErrorElementKind::Context &&
                      outermost.text == kToAddContext && !outermost.path.empty();
  if (!to_add) return std::nullopt;
  return "merge: " + outermost.path + " was given with -a";
}

namespace {

// The documents of a merge: the base, and the documents to lay over it in order, each with the
// warnings found in it alone.
struct MergeDocuments {
  Policy base;
  std::vector<Policy> layers;
  std::vector<std::vector<std::string>> layer_warnings;
};

// Loads the base, then every document to add, failing at the first failure as merge_policies
// reports it.
Result<MergeDocuments> load_documents(const MergeArgs& args) {
  Result<Policy> base = load_merge_source(args.base_on);
  if (!base) return std::unexpected(std::move(base.error()));
  MergeDocuments documents{std::move(*base), {}, {}};
  for (const std::string& path : args.to_add) {
    std::vector<std::string> warnings;
    Result<Policy> layer = load_merge_source(path, warnings);
    if (!layer) {
      return std::unexpected(std::move(layer.error()).context(std::string(kToAddContext), path));
    }
    for (const RefusedText& refused : remove_refused_entries(*layer)) {
      warnings.push_back(merge_warning_line(path, refused));
    }
    documents.layers.push_back(std::move(*layer));
    documents.layer_warnings.push_back(std::move(warnings));
  }
  return documents;
}

// Whether the base is the output: the same path, or another name of the same file.
bool base_is_output(const MergeArgs& args) {
  if (args.base_on == args.output) return true;
  struct stat base {};
  struct stat output {};
  return ::stat(args.base_on.c_str(), &base) == 0 && ::stat(args.output.c_str(), &output) == 0 &&
         base.st_dev == output.st_dev && base.st_ino == output.st_ino;
}

// Lays the documents over the base (changed in place), in order, and hands `tell` each warning
// about them; returns how many there were.
std::size_t lay_over_base(const MergeArgs& args, MergeDocuments& documents, const WarningSink& warn,
                          const WarningSink& tell) {
  std::size_t warnings = 0;
  auto warn_of = [&](const std::string& line) {
    if (tell) tell(line);
    ++warnings;
  };
  for (std::size_t i = 0; i < documents.layers.size(); ++i) {
    const Policy& layer = documents.layers[i];
    for (const std::string& line : documents.layer_warnings[i]) warn_of(line);
    for (const LeftOut& left_out : left_out_of_merge(documents.base, layer)) {
      warn_of(merge_warning_line(args.to_add[i], left_out));
    }
    Breadcrumb breadcrumb(warn);
    merge_policy(documents.base, layer, breadcrumb);
  }
  return warnings;
}

}  // namespace

Result<std::vector<FileOutcome>> merge_policies(const MergeArgs& args,
                                                const std::string& accepted_output,
                                                const WarningSink& warn, const LockName& lock_name,
                                                const WarningSink& tell, const LockWait& wait,
                                                const std::optional<JournalOperation>& journal) {
  if (args.to_add.empty()) return std::vector<FileOutcome>{};
  if (args.output != accepted_output) {
    return std::unexpected(Error::text("refusing to save the merged policy to " +
                                       debug_quoted(args.output) + ": the output must be " +
                                       accepted_output));
  }
  // Read before the lock, so that no input (a FIFO, a slow disk) holds the other editors.
  auto documents = load_documents(args);
  if (!documents) return std::unexpected(std::move(documents.error()));

  auto lock = EditorLock::acquire(lock_name, wait);
  if (!lock) return std::unexpected(std::move(lock.error()));
  if (base_is_output(args)) {
    documents->base = Policy{};  // the copy read before the lock goes first
    Result<Policy> base = load_merge_source(args.base_on);
    if (!base) return std::unexpected(std::move(base.error()));
    documents->base = std::move(*base);
  }
  const std::size_t warnings = lay_over_base(args, *documents, warn, tell);
  if (args.strict && warnings > 0) {
    return std::unexpected(
        Error::text("refusing to save the merged policy: " + std::to_string(warnings) +
                    (warnings == 1 ? " warning" : " warnings") + " and --strict"));
  }

  Publication merged;
  merged.document = &documents->base;
  merged.document_path = args.output;
  merged.wording = &kMergeWording;
  merged.mode = {.keep_unchanged = true, .dry_run = args.dry_run};
  merged.journal = journal;
  auto published = publish(*lock, merged);
  if (!published) return std::unexpected(std::move(published.error()));
  return std::move(published->files);
}

namespace {

// A merge's warning names the place by the document's texts.
void log_warning(const std::string& line) {
  log_message(LogLevel::Warning, escape_control_characters(line));
}

class Merge final : public CommandWith<MergeArgs> {
 public:
  explicit Merge(Options& options) {
    options.text("-b,--base-on", args_.base_on, "<BASE_ON>", "基于哪个策略", true);
    options.texts("-a,--add", args_.to_add, "<TO_ADD>", "需要叠加的策略");
    options.text("-o,--output", args_.output, "<OUTPUT>", "合并后保存到哪里", true);
    options.editing(args_.dry_run);
    options.strict(args_.strict);
  }

  Report run(const CommandContext& context) override {
    log_message(LogLevel::Info, merge_log_line(args_));
    Report report;
    report.dry_run = args_.dry_run;
    auto tell = [&report](const std::string& line) { report.warnings.push_back(line); };
    auto merged = merge_policies(args_, paths::kSceneDocument, log_warning, kSceneLock, tell,
                                 context.lock_wait, command_operation());
    if (!merged) {
      if (auto line = merge_failure_line(merged.error())) report.failure_notes.verbose = {*line};
      report.error = std::move(merged.error());
      return report;
    }
    // The diff, which takes long for a large document, is made with the lock released.
    if (args_.dry_run) report.diff = merged->empty() ? "" : dry_run_diff(merged->front());
    report.exit_status = dry_run_status(args_.dry_run, *merged);
    report.files = std::move(*merged);
    if (!args_.dry_run) report.notes.push_back({merged_line(), true});
    return report;
  }

 private:
  // What a merge that succeeded did: "merge: merged 2 documents over <base_on> into <output>"
  // (the paths' control characters escaped), or "merge: nothing to merge: no document to add".
  std::string merged_line() const {
    const std::size_t count = args_.to_add.size();
    if (count == 0) return "merge: nothing to merge: no document to add";
    return "merge: merged " + std::to_string(count) + (count == 1 ? " document" : " documents") +
           " over " + escape_control_characters(args_.base_on) + " into " +
           escape_control_characters(args_.output);
  }
};

}  // namespace

std::unique_ptr<Command> merge_command(Options& options) {
  return std::make_unique<Merge>(options);
}

}  // namespace trelis::tool

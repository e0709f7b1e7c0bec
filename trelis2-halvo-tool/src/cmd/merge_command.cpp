#include "cmd/merge_command.hpp"

#include <sys/stat.h>

#include "cmd/document_diff.hpp"
#include "cmd/merge_rules.hpp"
#include "cmd/merge_warnings.hpp"
#include "document/document.hpp"
#include "io/file_io.hpp"
#include "sync/sync.hpp"
#include "text/quoting.hpp"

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

namespace {

// load_merge_source, and the warning line of every key that the reader ignores, when `unknown`
// is set.
Result<Policy> load_source(const std::string& path, std::vector<std::string>* unknown) {
  Result<std::string> bytes = read_regular_file(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  std::vector<UnknownKey> keys;
  Result<Policy> policy = parse_policy(*bytes, keys);
  if (policy && unknown != nullptr) {
    const TextLines lines(*bytes);
    for (const UnknownKey& key : keys) {
      const TextPlace place = lines.stopping_place(key.consumed);
      unknown->push_back(
          escape_control_characters("merge: " + path + ": unknown key " + shown_text(key.key) +
                                    " (line " + std::to_string(place.line) + ", column " +
                                    std::to_string(place.column) + "); nothing of it was merged"));
    }
  }
  if (!policy) {
    return std::unexpected(std::move(policy.error())
                               .context("failed to deserialize policy")
                               .context("failed to load base_on policy from " + path, path));
  }
  return policy;
}

}  // namespace

Result<Policy> load_merge_source(const std::string& path) {
  return load_source(path, nullptr);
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
    Result<Policy> layer = load_source(path, &warnings);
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

// What the merge did under the lock: its files, and on a dry run that would change the output, the
// output's bytes before.
struct LockedMerge {
  std::vector<FileOutcome> files;
  std::string before;
  std::vector<std::string> warnings;
};

// Hands `line` to `tell` and keeps it.
void warn_of(const std::string& line, const WarningSink& tell, std::vector<std::string>& kept) {
  if (tell) tell(line);
  kept.push_back(line);
}

// Under the lock `lock_name`: reads the base again when it is the output (it may have changed
// since), lays the documents over it (the base changed in place) and publishes it.
Result<LockedMerge> merge_under_lock(const MergeArgs& args, MergeDocuments& documents,
                                     const WarningSink& warn, const LockName& lock_name,
                                     const WarningSink& tell, const LockWait& wait,
                                     const std::optional<JournalOperation>& journal) {
  auto lock = EditorLock::acquire(lock_name, wait);
  if (!lock) return std::unexpected(std::move(lock.error()));
  if (base_is_output(args)) {
    documents.base = Policy{};  // the copy read before the lock goes first
    Result<Policy> base = load_merge_source(args.base_on);
    if (!base) return std::unexpected(std::move(base.error()));
    documents.base = std::move(*base);
  }
  std::vector<std::string> warnings;
  for (std::size_t i = 0; i < documents.layers.size(); ++i) {
    const Policy& layer = documents.layers[i];
    for (const std::string& line : documents.layer_warnings[i]) warn_of(line, tell, warnings);
    for (const LeftOut& left_out : left_out_of_merge(documents.base, layer)) {
      warn_of(merge_warning_line(args.to_add[i], left_out), tell, warnings);
    }
    Breadcrumb breadcrumb(warn);
    merge_policy(documents.base, layer, breadcrumb);
  }
  if (args.strict && !warnings.empty()) {
    return std::unexpected(
        Error::text("refusing to save the merged policy: " + std::to_string(warnings.size()) +
                    (warnings.size() == 1 ? " warning" : " warnings") + " and --strict"));
  }

  Publication merged;
  merged.document = &documents.base;
  merged.document_path = args.output;
  merged.wording = &kMergeWording;
  merged.mode = {.keep_unchanged = true, .dry_run = args.dry_run};
  merged.journal = journal;
  auto published = publish(*lock, merged);
  if (!published) return std::unexpected(std::move(published.error()));
  LockedMerge outcome{std::move(published->files), {}, std::move(warnings)};
  if (args.dry_run && outcome.files.front().changed) {
    auto before = read_regular_file(args.output);
    if (before) outcome.before = std::move(*before);
  }
  return outcome;
}

}  // namespace

Result<MergeOutcome> merge_policies(const MergeArgs& args, const std::string& accepted_output,
                                    const WarningSink& warn, const LockName& lock_name,
                                    const WarningSink& tell, const LockWait& wait,
                                    const std::optional<JournalOperation>& journal) {
  if (args.to_add.empty()) return MergeOutcome{};
  if (args.output != accepted_output) {
    return std::unexpected(Error::text("refusing to save the merged policy to " +
                                       debug_quoted(args.output) + ": the output must be " +
                                       accepted_output));
  }
  // Read before the lock, so that no input (a FIFO, a slow disk) holds the other editors.
  auto documents = load_documents(args);
  if (!documents) return std::unexpected(std::move(documents.error()));
  auto merged = merge_under_lock(args, *documents, warn, lock_name, tell, wait, journal);
  if (!merged) return std::unexpected(std::move(merged.error()));

  // The diff, which takes long for a large document, is made with the lock released.
  MergeOutcome outcome{std::move(merged->files), {}, std::move(merged->warnings)};
  if (args.dry_run && outcome.files.front().changed) {
    auto after = serialize_policy(documents->base);
    if (!after) {
      return std::unexpected(std::move(after.error()).context("failed to serialize merged policy"));
    }
    outcome.diff = unified_diff(merged->before, *after, args.output);
  }
  return outcome;
}

}  // namespace trelis::tool

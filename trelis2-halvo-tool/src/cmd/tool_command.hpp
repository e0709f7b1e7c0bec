// The parsed command line of the program: nothing, or one of its commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace trelis::tool {

// `config get`: each flag is true when it was given.
struct ConfigGetArgs {
  bool initialized = false;
  bool sync_trelis_utils = false;
  bool box_enabled = false;
  bool json = false;  // report as one JSON object
};

// `config set`: each field is absent unless its option was given.
struct ConfigSetArgs {
  std::optional<bool> initialized;
  std::optional<bool> sync_trelis_utils;
  std::optional<bool> box_enabled;
  bool verbose = false;  // say on standard output what became of the file
  bool dry_run = false;  // write nothing; say what would change
};

using ConfigAction = std::variant<ConfigGetArgs, ConfigSetArgs>;

struct ConfigArgs {
  ConfigAction action;
};

struct MergeArgs {
  std::string base_on;
  std::vector<std::string> to_add;  // in command-line order
  std::string output;
  bool verbose = false;               // say on standard output what was merged
  bool dry_run = false;               // write nothing; show how the document would change
  bool strict = false;                // a warning about a document given with -a fails the merge
  bool json = false;                  // report as one JSON object on standard output
  std::optional<int> wait_seconds{};  // --wait: at most this long for the scene lock
};

struct SyncAll {};

struct PathArgs {
  std::string file_path;
};

using SyncTarget = std::variant<SyncAll, PathArgs>;

struct SyncArgs {
  SyncTarget target;
  bool verbose = false;               // say on standard output what was done
  bool dry_run = false;               // write and deploy nothing; say what would be done
  bool json = false;                  // report as one JSON object on standard output
  std::optional<int> wait_seconds{};  // --wait: at most this long for the scene lock
};

// `status`: the state of the box scene, as a table or (json) as one JSON object; with quiet,
// only the exit status.
struct StatusArgs {
  bool json = false;
  bool quiet = false;
};

// `check`: reads a scene document as a commit would, without writing anything.
struct CheckArgs {
  std::string file;
  std::string base_on = {};  // when not empty: also what a merge over this base leaves out
  bool strict = false;       // every warning counts as an error
  bool json = false;         // report as one JSON object on standard output
};

// `history`: the journal's entries, newest first; at most `count` of them.
struct HistoryArgs {
  bool json = false;
  std::optional<std::uint64_t> count;
};

// `history show SEQ`: one entry and the change it made.
struct HistoryShowArgs {
  std::uint64_t sequence = 0;
  bool json = false;
};

// `rollback SEQ`: publishes the scene document of entry `sequence` again.
struct RollbackArgs {
  std::uint64_t sequence = 0;
  bool verbose = false;  // say on standard output what was done
  bool dry_run = false;  // write nothing; show how the document would change
};

using ToolCommand = std::variant<ConfigArgs, MergeArgs, SyncArgs, StatusArgs, CheckArgs,
                                 HistoryArgs, HistoryShowArgs, RollbackArgs>;

struct Cli {
  std::optional<ToolCommand> command;  // absent when the program was started without one
};

}  // namespace trelis::tool

// What a command declares of its command line: its options, positionals and subcommands, in the
// house's few kinds, each given at most once unless it is repeatable. The command-line parser
// stays behind this (options.cpp, command_line.cpp).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace trelis::tool {

// What the program's frame, not the command, acts on: the form of the report (--json), whether
// anything is printed at all (-q), the detail of the text (-v) and how long an editing command
// waits for its lock (--wait). A command declares those it accepts.
struct CommonFlags {
  bool json = false;
  bool quiet = false;
  bool verbose = false;
  std::optional<int> wait_seconds;  // none: the default patience
};

// What is wrong with a command line that parsed, as the command's own check finds it.
struct UsageProblem {
  std::string message;  // empty: the command is incomplete, and its help is shown instead
};
using UsageCheck = std::function<std::optional<UsageProblem>()>;

// The `help` subcommand of a command that has subcommands, and the words given to it.
struct HelpCommand {
  CLI::App* app = nullptr;
  std::vector<std::string> names;
};

// What the parser keeps for every command while it parses: the common flags, the --wait given
// and the help subcommands.
struct Declarations {
  CommonFlags flags;
  int wait = -1;                  // --wait as given; -1: none
  std::deque<HelpCommand> helps;  // a deque: each stays where it is while others are added
};

// Whether an option was given, or a subcommand chosen, once the command line is parsed.
class Given {
 public:
  explicit Given(std::function<bool()> given) : given_(std::move(given)) {}
  bool operator()() const { return given_(); }

 private:
  std::function<bool()> given_;
};

// SEQ and COUNT: decimal digits only ("010" is 10), at least 1, within 64 bits; none for anything
// else (a sign, blanks, "0x9", 0, a number that does not fit).
std::optional<std::uint64_t> positive_decimal(std::string_view text);

class Options {
 public:
  Options(CLI::App* app, Declarations& declarations, UsageCheck* check)
      : app_(app), declarations_(&declarations), check_(check) {}

  // The house's options. --json (described by `text`, or as one JSON object in place of the
  // text) and -q/--quiet go to the common flags.
  void json(const char* text = nullptr);
  void quiet();
  // What every editing command takes: -v/--verbose, -n/--dry-run (to `dry_run`), --json and
  // --wait SECONDS.
  void editing(bool& dry_run);
  // --strict of the commands that read vendor documents: every warning counts as an error.
  void strict(bool& strict);

  // A flag, given at most once.
  Given flag(const char* names, bool& value, const char* text);
  Given flag(const char* names, const char* text);
  // An option with a value (`value_name`, as "<BASE_ON>"), given at most once; `required`: it
  // must be given.
  Given text(const char* names, std::string& value, const char* value_name, const char* text,
             bool required = false);
  // An option with a value that may be given again, each value appended in command-line order.
  void texts(const char* names, std::vector<std::string>& values, const char* value_name,
             const char* text);
  // An option whose value is "true" or "false"; absent unless given.
  void truth(const char* names, std::optional<bool>& value, const char* value_name,
             const char* text);
  // A positional (`name` as the help shows it); `shown_default` (when not null) is what the help
  // says it defaults to.
  void positional(const char* name, std::string& value, const char* text, bool required,
                  const char* shown_default = nullptr);
  // SEQ or COUNT (positive_decimal): a positional when `names` has no dash, else an option whose
  // value the help names `value_name`; the help gives its type as NUMBER (no file name: the
  // completion reads it).
  void number(const char* names, std::optional<std::uint64_t>& value, const char* text,
              bool required, const char* value_name = "");
  // A journal entry's sequence number, a positional named `name` (SEQ, A, B): a number.
  void sequence(const char* name, std::optional<std::uint64_t>& value, bool required);

  // A subcommand of this command, declared as this command is; `help_subcommand` adds `help`
  // once they are all declared.
  Options subcommand(const char* name, const char* text);
  void help_subcommand();
  // Whether this command (or subcommand) was chosen.
  bool chosen() const;

  // What the command checks once the command line is parsed (only when it is the command run).
  void check_after_parse(UsageCheck check) const;

 private:
  CLI::App* app_;
  Declarations* declarations_;
  UsageCheck* check_;
};

}  // namespace trelis::tool

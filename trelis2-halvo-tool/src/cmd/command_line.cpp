#include "cmd/command_line.hpp"

#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace trelis::tool {
namespace {

constexpr int kUsageStatus = 2;

constexpr const char* kHelpFlagText = "Print help";
constexpr const char* kVersionText = "显示程序的名称和版本";

// What --version prints: the program's name and the version it was built as.
constexpr const char* kVersionLine = "trelis2-halvo-tool " TRELIS_VERSION;

// The full name of a command as usage lines show it: "trelis2-halvo-tool config set".
std::string full_name(const CLI::App* app) {
  std::string name = app->get_name();
  for (const CLI::App* parent = app->get_parent(); parent != nullptr;
       parent = parent->get_parent()) {
    name = parent->get_name() + " " + name;
  }
  return name;
}

std::string help_of(const CLI::App* app) {
  return app->get_formatter()->make_help(app, full_name(app), CLI::AppFormatMode::Normal);
}

std::string usage_of(const CLI::App* app) {
  return CLI::Formatter().make_usage(app, full_name(app));
}

// The innermost command that the parse selected.
const CLI::App* innermost_selected(const CLI::App* app) {
  for (auto selected = app->get_subcommands(); !selected.empty();
       selected = app->get_subcommands()) {
    app = selected.front();
  }
  return app;
}

// The arguments that no command took, in the order they were given (the parser's own message
// names them backwards), and the command they were given to.
std::string unexpected_arguments(const CLI::App* app) {
  std::vector<std::string> left;
  for (;;) {
    if (std::vector<std::string> own = app->remaining(false); !own.empty()) left = std::move(own);
    auto selected = app->get_subcommands();
    if (selected.empty()) break;
    app = selected.front();
  }
  std::string message = left.size() > 1 ? "The following arguments were not expected:"
                                        : "The following argument was not expected:";
  for (const std::string& argument : left) message += " " + argument;
  return message;
}

// The one place a usage error is printed: the message and the usage line of `command`.
int usage_error(const std::string& message, const CLI::App* command, std::ostream& err) {
  err << "error: " << message << "\n\n"
      << usage_of(command) << "\nFor more information, try --help\n"
      << std::flush;
  return kUsageStatus;
}

class CommandLine {
 public:
  CommandLine() {
    app_.set_help_flag("-h,--help", kHelpFlagText);
    app_.set_version_flag("--version", kVersionLine, kVersionText);
    for (const CommandRow& row : command_rows()) add(row);
    // A command that only groups others needs one of them; `help` comes after them.
    for (Entry& entry : entries_) {
      if (entry.row->make == nullptr) Options(entry.app, declarations_, nullptr).help_subcommand();
    }
    Options(&app_, declarations_, nullptr).help_subcommand();
  }

  [[nodiscard]] std::expected<Cli, int> parse(int argc, const char* const* argv, std::ostream& out,
                                              std::ostream& err) {
    try {
      app_.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
      out << help_of(innermost_selected(&app_)) << std::flush;
      return std::unexpected(0);
    } catch (const CLI::CallForVersion& version) {
      out << version.what() << '\n' << std::flush;
      return std::unexpected(0);
    } catch (const CLI::ExtrasError&) {
      return std::unexpected(
          usage_error(unexpected_arguments(&app_), innermost_selected(&app_), err));
    } catch (const CLI::ParseError& error) {
      return std::unexpected(usage_error(error.what(), innermost_selected(&app_), err));
    }
    return interpret(out, err);
  }

 private:
  // A row's command as the parser knows it.
  struct Entry {
    const CommandRow* row = nullptr;
    CLI::App* app = nullptr;
    std::unique_ptr<Command> command;
    UsageCheck check;
  };

  void add(const CommandRow& row) {
    const std::size_t space = row.words.rfind(' ');
    CLI::App* parent = space == std::string_view::npos ? &app_ : app_of(row.words.substr(0, space));
    const std::string_view name =
        space == std::string_view::npos ? row.words : row.words.substr(space + 1);
    Entry& entry = entries_.emplace_back();
    entry.row = &row;
    entry.app = parent->add_subcommand(std::string(name), row.description);
    if (row.make != nullptr) {
      Options options(entry.app, declarations_, &entry.check);
      entry.command = row.make(options);
    }
  }

  CLI::App* app_of(std::string_view words) {
    for (Entry& entry : entries_) {
      if (entry.row->words == words) return entry.app;
    }
    return &app_;  // a row's words name an earlier row (command_table.hpp)
  }

  // The parsed command, or the exit status after help or a usage error.
  [[nodiscard]] std::expected<Cli, int> interpret(std::ostream& out, std::ostream& err) {
    for (const HelpCommand& help : declarations_.helps) {
      if (help.app->parsed()) return std::unexpected(print_help(help, out, err));
    }
    // The innermost command chosen: a row comes after the one it belongs to.
    Entry* chosen = nullptr;
    for (Entry& entry : entries_) {
      if (entry.app->parsed()) chosen = &entry;
    }
    if (chosen == nullptr) return Cli{};
    std::optional<UsageProblem> problem;
    if (chosen->command == nullptr) {
      problem = UsageProblem{};
    } else if (chosen->check) {
      problem = chosen->check();
    }
    if (problem && problem->message.empty()) {
      err << help_of(chosen->app) << std::flush;
      return std::unexpected(kUsageStatus);
    }
    if (problem) return std::unexpected(usage_error(problem->message, chosen->app, err));
    CommonFlags flags = declarations_.flags;
    if (declarations_.wait >= 0) flags.wait_seconds = declarations_.wait;
    return Cli{ToolCommand{chosen->row, std::move(chosen->command), flags}};
  }

  // Prints the help of the command that `help` names, starting from its parent.
  static int print_help(const HelpCommand& help, std::ostream& out, std::ostream& err) {
    CLI::App* target = help.app->get_parent();
    for (const std::string& name : help.names) {
      auto found =
          target->get_subcommands([&name](const CLI::App* sub) { return sub->check_name(name); });
      if (found.empty()) {
        return usage_error("unrecognized subcommand '" + name + "'", help.app, err);
      }
      target = found.front();
    }
    out << help_of(target) << std::flush;
    return 0;
  }

  CLI::App app_;
  Declarations declarations_;
  std::deque<Entry> entries_;  // a deque: each stays where it is while others are added
};

}  // namespace

std::expected<Cli, int> parse_command_line(int argc, const char* const* argv, std::ostream& out,
                                           std::ostream& err) {
  CommandLine command_line;
  return command_line.parse(argc, argv, out, err);
}

}  // namespace trelis::tool

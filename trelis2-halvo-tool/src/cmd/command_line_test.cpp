/*
 * Drives parse_command_line with an argv whose first entry is a fixed program path, and captures
 * standard output and standard error in string streams. Table-driven tests check three things:
 * which arguments end the parse with which exit status and on which stream, what each help text
 * contains, and that every description is Chinese apart from the parser's built-in lines. The rest
 * read the parsed record of the chosen command back through a dynamic_cast to CommandWith<Args>,
 * or read its CommonFlags, and check positive_decimal and the wording of unexpected-argument
 * errors.
 */
#include "cmd/command_line.hpp"

#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "cmd/check_command.hpp"
#include "cmd/config_get_command.hpp"
#include "cmd/config_set_command.hpp"
#include "cmd/merge_command.hpp"
#include "cmd/sync_command.hpp"

namespace trelis::tool {
namespace {

// This path is argv[0], and usage lines repeat it verbatim, so the expected texts below start with
// "Usage: /usr/sbin/trelis2-halvo-tool".
constexpr const char* kProgram = "/usr/sbin/trelis2-halvo-tool";

struct Parsed {
  std::expected<Cli, int> cli;
  std::string out;
  std::string err;
};

// args is taken by value so the program path can be put in front. The c_str pointers in argv stay
// valid because args is not changed again before the parse returns.
Parsed run(std::vector<std::string> args) {
  args.insert(args.begin(), kProgram);
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  std::ostringstream out;
  std::ostringstream err;
  std::expected<Cli, int> cli =
      parse_command_line(static_cast<int>(argv.size()), argv.data(), out, err);
  return {std::move(cli), out.str(), err.str()};
}

// The arguments the command line gave the command it chose, when they are an `Args`.
template <class Args>
const Args& args_of(const Parsed& parsed) {
  // A static default lets a failed lookup still return a reference that outlives the call.
  // ADD_FAILURE marks the test failed but lets it go on, comparing against the defaults.
  static const Args none{};
  if (!parsed.cli || !parsed.cli->command) {
    ADD_FAILURE() << "no command";
    return none;
  }
  // Null when the chosen command keeps a record of another type, for example config set when
  // ConfigGetArgs was asked for.
  const auto* command = dynamic_cast<const CommandWith<Args>*>(parsed.cli->command->command.get());
  if (command == nullptr) {
    ADD_FAILURE() << "another command";
    return none;
  }
  return command->args();
}

// The flags the command line gave the frame.
CommonFlags flags_of(const Parsed& parsed) {
  if (!parsed.cli || !parsed.cli->command) {
    ADD_FAILURE() << "no command";
    // Default flags on failure, so the caller's comparisons still run after the recorded failure.
    return {};
  }
  return parsed.cli->command->flags;
}

std::string joined(const std::vector<std::string>& args) {
  std::string text;
  // Each argument gets a trailing space; the text is only a SCOPED_TRACE label naming the row.
  for (const std::string& arg : args) text += arg + " ";
  return text;
}

// Arguments that end the parse with an exit status, and where the text goes.
struct ExitRow {
  std::vector<std::string> args;
  int status;
  // True means some text on standard output and none on standard error; false means the reverse.
  bool on_stdout;  // help on standard output; otherwise a message on standard error
};

TEST(CommandLine, EndsWithExitStatusAndPrintsOnOneChannel) {
  // Some rows show the order of checks. "merge -h -b x" prints help even though -o is missing.
  // "sync --version" is a usage error because --version belongs to the top level only. --wait
  // accepts 0 to 86400, so -1 and 86401 fail. Status, config get and check do not take --wait at
  // all.
  const std::vector<ExitRow> rows = {
      // Help.
      {{"--help"}, 0, true},
      {{"-h"}, 0, true},
      {{"help"}, 0, true},
      {{"help", "config", "set"}, 0, true},
      {{"config", "--help"}, 0, true},
      {{"config", "get", "-h"}, 0, true},
      {{"config", "set", "--help"}, 0, true},
      {{"config", "help"}, 0, true},
      {{"config", "help", "get"}, 0, true},
      {{"merge", "--help"}, 0, true},
      {{"merge", "-h", "-b", "x"}, 0, true},
      {{"sync", "-h"}, 0, true},
      {{"sync", "help", "path"}, 0, true},
      {{"sync", "all", "--help"}, 0, true},
      {{"sync", "path", "-h"}, 0, true},
      {{"status", "--help"}, 0, true},
      {{"help", "check"}, 0, true},
      // The version.
      {{"--version"}, 0, true},
      // A command that requires a subcommand, without one.
      {{"config"}, 2, false},
      {{"sync"}, 2, false},
      // Usage errors.
      {{"sync", "--version"}, 2, false},
      {{"bogus"}, 2, false},
      {{"config", "frob"}, 2, false},
      {{"config", "get", "--initialized", "--initialized"}, 2, false},
      {{"config", "get", "--initialized=false"}, 2, false},
      {{"config", "get", "-i"}, 2, false},
      {{"config", "set", "--initialized", "yes"}, 2, false},
      {{"config", "set", "--box-enabled", "TRUE"}, 2, false},
      {{"config", "set", "--box-enabled"}, 2, false},
      {{"config", "set", "--initialized", "true", "--initialized", "false"}, 2, false},
      {{"config", "get", "set"}, 2, false},
      {{"merge"}, 2, false},
      {{"merge", "-b", "base.json"}, 2, false},
      {{"merge", "-o", "out.json"}, 2, false},
      {{"merge", "-b", "a", "-b", "b", "-o", "out.json"}, 2, false},
      {{"merge", "-b", "a", "-o", "x", "-o", "y"}, 2, false},
      {{"merge", "-b", "a", "-a", "x", "y", "-o", "out.json"}, 2, false},
      {{"merge", "-b", "a", "-o", "out.json", "-x"}, 2, false},
      {{"sync", "path"}, 2, false},
      {{"sync", "-p"}, 2, false},
      {{"sync", "-a", "all"}, 2, false},
      {{"sync", "-a", "-p", "f"}, 2, false},
      {{"sync", "-a", "-a"}, 2, false},
      {{"sync", "all", "path", "f"}, 2, false},
      {{"sync", "-p", "f", "path", "g"}, 2, false},
      {{"sync", "everything"}, 2, false},
      {{"help", "nothing"}, 2, false},
      {{"config", "help", "merge"}, 2, false},
      {{"status", "--json", "--json"}, 2, false},
      {{"status", "extra"}, 2, false},
      {{"status", "-v"}, 2, false},
      {{"status", "-q", "--quiet"}, 2, false},
      {{"check", "a.json", "b.json"}, 2, false},
      {{"check", "--json", "--json"}, 2, false},
      {{"check", "--strict", "--strict"}, 2, false},
      {{"check", "-b"}, 2, false},
      {{"merge", "-b", "a", "-o", "out", "--strict", "--strict"}, 2, false},
      {{"sync", "all", "--json", "--json"}, 2, false},
      {{"sync", "all", "-v", "-v"}, 2, false},
      {{"sync", "--verbose=false", "all"}, 2, false},
      {{"merge", "-b", "a", "-o", "out", "-v", "--verbose"}, 2, false},
      {{"config", "get", "-v"}, 2, false},
      {{"sync", "all", "--wait", "-1"}, 2, false},
      {{"sync", "all", "--wait", "86401"}, 2, false},
      {{"sync", "all", "--wait", "soon"}, 2, false},
      {{"merge", "-b", "a", "-o", "out", "--wait"}, 2, false},
      {{"status", "--wait", "0"}, 2, false},
      {{"config", "get", "--wait", "0"}, 2, false},
      {{"check", "--wait", "0"}, 2, false},
      {{"rollback", "3", "--wait", "-1"}, 2, false},
      {{"config", "set", "--json", "--json"}, 2, false},
      {{"rollback", "3", "--json", "--json"}, 2, false},
      // SEQ and COUNT: decimal digits, at least 1, within 64 bits.
      {{"rollback"}, 2, false},
      {{"rollback", "0"}, 2, false},
      {{"rollback", "0x9"}, 2, false},
      {{"rollback", "-1"}, 2, false},
      {{"rollback", "+1"}, 2, false},
      {{"rollback", " 1"}, 2, false},
      {{"rollback", "1 "}, 2, false},
      {{"rollback", "1e3"}, 2, false},
      {{"rollback", "18446744073709551616"}, 2, false},
      {{"rollback", "1", "2"}, 2, false},
      {{"history", "show", "0x9"}, 2, false},
      {{"history", "show", ""}, 2, false},
      {{"history", "-n", "-1"}, 2, false},
      {{"history", "-n", "0"}, 2, false},
      {{"history", "-n", "1", "-n", "2"}, 2, false},
      {{"history", "--count", "99999999999999999999"}, 2, false},
  };
  for (const ExitRow& row : rows) {
    SCOPED_TRACE(joined(row.args));
    Parsed result = run(row.args);
    // An ASSERT inside the loop returns from the whole test, so the first row that parses to a
    // command hides every later row.
    ASSERT_FALSE(result.cli.has_value());
    EXPECT_EQ(result.cli.error(), row.status);
    if (row.on_stdout) {
      EXPECT_NE(result.out, "");
      EXPECT_EQ(result.err, "");
    } else {
      EXPECT_EQ(result.out, "");
      EXPECT_NE(result.err, "");
    }
  }
}

TEST(CommandLine, VersionNamesTheProgramAndTheBuiltVersion) {
  Parsed result = run({"--version"});
  EXPECT_EQ(result.out, "trelis2-halvo-tool " TRELIS_VERSION "\n");
  // TRELIS_VERSION must be a string literal for the concatenation above, and it must hold at least
  // one '.'.
  EXPECT_TRUE(std::string_view(TRELIS_VERSION).find('.') != std::string_view::npos);
}

TEST(CommandLine, NoArgumentsGiveNoCommand) {
  // With only argv[0], the parse succeeds with an empty Cli and prints nothing.
  Parsed result = run({});
  ASSERT_TRUE(result.cli.has_value());
  EXPECT_FALSE(result.cli->command.has_value());
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

TEST(CommandLine, UsageErrorShowsMessageAndUsageLineOfTheCommand) {
  // The usage line is the one of config set, the innermost command given, not that of the program.
  Parsed result = run({"config", "set", "--initialized", "yes"});
  EXPECT_EQ(result.err,
            "error: --initialized: yes not in {true,false}\n\n"
            "Usage: /usr/sbin/trelis2-halvo-tool config set [OPTIONS]\n\n"
            "For more information, try --help\n");
}

TEST(CommandLine, CommandWithoutSubcommandPrintsItsHelpOnStandardError) {
  // A bare grouping command is an error, exit status 2 in the table above, yet its help still
  // lists the descriptions of its subcommands.
  Parsed config = run({"config"});
  EXPECT_NE(config.err.find("Usage: /usr/sbin/trelis2-halvo-tool config"), std::string::npos);
  EXPECT_NE(config.err.find("获取设置"), std::string::npos);
  EXPECT_NE(config.err.find("更改设置"), std::string::npos);

  Parsed sync = run({"sync"});
  EXPECT_NE(sync.err.find("Usage: /usr/sbin/trelis2-halvo-tool sync"), std::string::npos);
  EXPECT_NE(sync.err.find("同步所有策略"), std::string::npos);
  EXPECT_NE(sync.err.find("同步指定策略"), std::string::npos);
}

// Each help names the command in its usage line and shows its fixed texts.
TEST(CommandLine, HelpShowsNamesValueNamesAndTexts) {
  struct Row {
    std::vector<std::string> args;
    std::vector<std::string> texts;
  };
  // Each text is searched for anywhere in standard output. In "-a " the trailing space checks that
  // sync's -a shows no value name, unlike -p <FILE_PATH>.
  const std::vector<Row> rows = {
      {{"--help"},
       {"Usage: /usr/sbin/trelis2-halvo-tool [OPTIONS]", "-h,--help", "Print help", "help",
        "Print this message or the help of the given subcommand(s)", "config", "获取或更改设置项",
        "merge", "合并json策略", "sync", "同步策略"}},
      {{"help"}, {"Usage: /usr/sbin/trelis2-halvo-tool [OPTIONS]", "合并json策略"}},
      {{"config", "--help"},
       {"Usage: /usr/sbin/trelis2-halvo-tool config", "获取设置", "更改设置",
        "Print this message or the help of the given subcommand(s)"}},
      {{"config", "get", "--help"},
       {"Usage: /usr/sbin/trelis2-halvo-tool config get", "--initialized", "设置策略是否初始化过",
        "--sync-trelis-utils", "是否需要在下次开机时同步trelis-utils的默认策略", "--box-enabled",
        "记录box状态是否已开启"}},
      {{"help", "config", "set"},
       {"Usage: /usr/sbin/trelis2-halvo-tool config set", "--initialized <INITIALIZED>",
        "--sync-trelis-utils <SYNC_TRELIS_UTILS>", "--box-enabled <BOX_ENABLED>", "true", "false",
        "设置策略是否初始化过", "是否需要在下次开机时同步trelis-utils的默认策略",
        "记录box状态是否已开启"}},
      {{"merge", "--help"},
       {"Usage: /usr/sbin/trelis2-halvo-tool merge", "-b,--base-on <BASE_ON>", "基于哪个策略",
        "-a,--add <TO_ADD>", "需要叠加的策略", "-o,--output <OUTPUT>", "合并后保存到哪里"}},
      {{"sync", "--help"},
       {"Usage: /usr/sbin/trelis2-halvo-tool sync", "-a ", "-p <FILE_PATH>", "all", "path",
        "同步所有策略", "同步指定策略",
        "Print this message or the help of the given subcommand(s)"}},
      {{"sync", "help", "path"},
       {"Usage: /usr/sbin/trelis2-halvo-tool sync path [OPTIONS] FILE_PATH", "策略文件路径"}},
      {{"sync", "all", "-h"}, {"Usage: /usr/sbin/trelis2-halvo-tool sync all", "同步所有策略"}},
      {{"--help"},
       {"--version", "显示程序的名称和版本", "status", "显示box场景的状态（任何用户可用）", "check",
        "像提交时一样检查场景文档，不写入任何文件（任何用户可用）"}},
      {{"help", "--help"},
       {"Usage: /usr/sbin/trelis2-halvo-tool help [OPTIONS] [SUBCOMMAND...]",
        "要显示其帮助的子命令"}},
      {{"status", "--help"},
       {"Usage: /usr/sbin/trelis2-halvo-tool status", "--json", "输出一个json对象而不是表格",
        "-q,--quiet", "不输出任何内容，只返回退出状态"}},
      {{"check", "--help"},
       {"Usage: /usr/sbin/trelis2-halvo-tool check [OPTIONS] [FILE]", "要检查的场景文档"}},
      {{"merge", "--help"}, {"-v,--verbose"}},
      {{"sync", "path", "--help"}, {"-v,--verbose"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(joined(row.args));
    Parsed result = run(row.args);
    for (const std::string& text : row.texts) {
      // On a miss, the missing text and the whole help are printed.
      EXPECT_NE(result.out.find(text), std::string::npos) << text << " in\n" << result.out;
    }
  }
}

// The descriptions in a help text: the command's own on the first line, then each option's,
// positional's and subcommand's (after the name and two blanks, or alone on the next line).
std::vector<std::string> descriptions(const std::string& help) {
  // Takes descriptions from a help text by layout. A first line that is not "Usage:" is the
  // command's own description. Lines not indented by two spaces, such as section headers, are
  // skipped. For "  -h,--help   Print help" the name starts at 2 and the first double space after
  // it leads to "Print help".
  std::vector<std::string> found;
  std::istringstream lines(help);
  std::string line;
  if (std::getline(lines, line) && !line.starts_with("Usage:")) found.push_back(line);
  for (; std::getline(lines, line);) {
    if (!line.starts_with("  ")) continue;
    std::size_t name = line.find_first_not_of(' ');
    std::size_t gap = line.find("  ", name);
    // A line whose text starts at column 30 or beyond is a description wrapped onto its own line,
    // so it is taken whole.
    if (name >= 30) {
      found.push_back(line.substr(name));
    } else if (gap != std::string::npos) {
      found.push_back(line.substr(line.find_first_not_of(' ', gap)));
    }
  }
  return found;
}

// Whether `text` holds a Chinese character (U+4E00 to U+9FFF, UTF-8 lead bytes E4 to E9).
bool has_chinese(const std::string& text) {
  for (unsigned char byte : text) {
    // Only a byte test: any UTF-8 lead byte from E4 to E9 counts. That range also covers U+4000 to
    // U+4DFF, and continuation bytes (80 to BF) never match.
    if (byte >= 0xE4 && byte <= 0xE9) return true;
  }
  return false;
}

// Every description that the program shows is Chinese, but the two built-in lines of -h and of
// the help subcommand.
TEST(CommandLine, EveryDescriptionIsChineseButTheBuiltInLines) {
  const std::vector<std::vector<std::string>> commands = {
      {},
      {"help"},
      {"config"},
      {"config", "get"},
      {"config", "set"},
      {"config", "help"},
      {"merge"},
      {"sync"},
      {"sync", "all"},
      {"sync", "path"},
      {"sync", "help"},
      {"status"},
      {"check"},
      {"history"},
      {"history", "show"},
      {"rollback"},
  };
  for (std::vector<std::string> args : commands) {
    // Every command is asked for its help; at least two descriptions are expected, and the
    // parser's two English lines are the only exceptions.
    args.push_back("--help");
    SCOPED_TRACE(joined(args));
    Parsed result = run(args);
    std::vector<std::string> texts = descriptions(result.out);
    EXPECT_GE(texts.size(), 2U) << result.out;
    for (const std::string& text : texts) {
      if (text == "Print help" ||
          text == "Print this message or the help of the given subcommand(s)") {
        continue;
      }
      EXPECT_TRUE(has_chinese(text)) << text;
    }
  }
}

TEST(CommandLine, ParsesConfigGetFlags) {
  // config get's flags take no value; each one given is true and each one left out is false.
  Parsed result = run({"config", "get", "--box-enabled", "--initialized"});
  ASSERT_TRUE(result.cli.has_value());
  const auto& get = args_of<ConfigGetArgs>(result);
  EXPECT_TRUE(get.initialized);
  EXPECT_FALSE(get.sync_trelis_utils);
  EXPECT_TRUE(get.box_enabled);
}

TEST(CommandLine, ParsesConfigSetValues) {
  Parsed result = run({"config", "set", "--initialized", "false", "--sync-trelis-utils", "true"});
  ASSERT_TRUE(result.cli.has_value());
  const auto& set = args_of<ConfigSetArgs>(result);
  EXPECT_EQ(set.initialized, std::optional<bool>(false));
  EXPECT_EQ(set.sync_trelis_utils, std::optional<bool>(true));
  EXPECT_EQ(set.box_enabled, std::nullopt);

  // With no options, every value of config set is nullopt, which is distinct from false.
  Parsed none = run({"config", "set"});
  ASSERT_TRUE(none.cli.has_value());
  const auto& empty = args_of<ConfigSetArgs>(none);
  EXPECT_EQ(empty.initialized, std::nullopt);
  EXPECT_EQ(empty.sync_trelis_utils, std::nullopt);
  EXPECT_EQ(empty.box_enabled, std::nullopt);
}

TEST(CommandLine, MergeKeepsAddedPathsInCommandLineOrder) {
  struct Row {
    std::vector<std::string> args;
    std::vector<std::string> to_add;
  };
  // The -a paths keep command-line order whether they come before or after -b and -o and whether
  // -a or --add is used. Duplicates are kept, and with no -a the list is empty.
  const std::vector<Row> rows = {
      {{"merge", "-b", "base", "-a", "x", "-a", "y", "-o", "out"}, {"x", "y"}},
      {{"merge", "-a", "y", "--add", "x", "--base-on", "base", "--output", "out"}, {"y", "x"}},
      {{"merge", "-a", "x", "-b", "base", "-a", "x", "-o", "out"}, {"x", "x"}},
      {{"merge", "--base-on=base", "--output=out"}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(joined(row.args));
    Parsed result = run(row.args);
    ASSERT_TRUE(result.cli.has_value());
    const auto& merge = args_of<MergeArgs>(result);
    EXPECT_EQ(merge.base_on, "base");
    EXPECT_EQ(merge.to_add, row.to_add);
    EXPECT_EQ(merge.output, "out");
  }
}

TEST(CommandLine, SyncFlagsStandForTheSubcommands) {
  struct Row {
    std::vector<std::string> args;
    std::optional<std::string> path;  // absent for `all`
  };
  // Sync's -a and -p give the same record as the all and path subcommands, and print nothing.
  const std::vector<Row> rows = {
      {{"sync", "all"}, std::nullopt},
      {{"sync", "-a"}, std::nullopt},
      {{"sync", "path", "/tmp/p.json"}, "/tmp/p.json"},
      {{"sync", "-p", "/tmp/p.json"}, "/tmp/p.json"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(joined(row.args));
    Parsed result = run(row.args);
    ASSERT_TRUE(result.cli.has_value());
    const auto& sync = args_of<SyncArgs>(result);
    if (row.path) {
      ASSERT_TRUE(std::holds_alternative<PathArgs>(sync.target));
      EXPECT_EQ(std::get<PathArgs>(sync.target).file_path, *row.path);
    } else {
      EXPECT_TRUE(std::holds_alternative<SyncAll>(sync.target));
    }
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
  }
}

// -v, --json and --wait of every command that takes them, before or after sync's subcommand;
// without --wait the default patience holds.
TEST(CommandLine, ParsesTheFlagsOfTheFrame) {
  struct Row {
    std::vector<std::string> args;
    bool verbose;
    bool json;
    std::optional<int> wait;
  };
  // The flags are accepted before or after sync's subcommand. wait_seconds stays nullopt without
  // --wait, so the default patience is left to whatever reads the flags.
  const std::vector<Row> rows = {
      {{"sync", "all"}, false, false, std::nullopt},
      {{"sync", "-v", "all"}, true, false, std::nullopt},
      {{"sync", "all", "--verbose"}, true, false, std::nullopt},
      {{"sync", "-a", "-v"}, true, false, std::nullopt},
      {{"sync", "path", "/x", "-v"}, true, false, std::nullopt},
      {{"sync", "--verbose", "-p", "/x"}, true, false, std::nullopt},
      {{"sync", "--json", "all"}, false, true, std::nullopt},
      {{"sync", "-p", "x", "--json"}, false, true, std::nullopt},
      {{"sync", "--wait", "0", "all"}, false, false, 0},
      {{"sync", "all", "--wait=5"}, false, false, 5},
      {{"sync", "-a", "--wait", "86400"}, false, false, 86400},
      {{"sync", "path", "/x", "--wait", "3"}, false, false, 3},
      {{"merge", "-b", "base", "-o", "out"}, false, false, std::nullopt},
      {{"merge", "-v", "-b", "base", "-o", "out"}, true, false, std::nullopt},
      {{"merge", "-b", "base", "--verbose", "-o", "out"}, true, false, std::nullopt},
      {{"merge", "--wait", "0", "-b", "base", "-o", "out", "--json"}, false, true, 0},
      {{"config", "set", "--wait", "7", "-v", "--json"}, true, true, 7},
      {{"rollback", "3", "--wait", "2", "--json"}, false, true, 2},
      {{"config", "get", "--json"}, false, true, std::nullopt},
      {{"history", "--json"}, false, true, std::nullopt},
      {{"history", "show", "1", "--json"}, false, true, std::nullopt},
      {{"check", "--json"}, false, true, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(joined(row.args));
    Parsed result = run(row.args);
    ASSERT_TRUE(result.cli.has_value()) << result.err;
    const CommonFlags flags = flags_of(result);
    EXPECT_EQ(flags.verbose, row.verbose);
    EXPECT_EQ(flags.json, row.json);
    EXPECT_EQ(flags.wait_seconds, row.wait);
  }
}

TEST(CommandLine, ParsesStatusAndCheck) {
  struct Row {
    std::vector<std::string> args;
    bool json;
    bool quiet;
  };
  const std::vector<Row> rows = {
      {{"status"}, false, false},
      {{"status", "--json"}, true, false},
      {{"status", "-q"}, false, true},
      {{"status", "--json", "--quiet"}, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(joined(row.args));
    Parsed status = run(row.args);
    ASSERT_TRUE(status.cli.has_value());
    EXPECT_EQ(flags_of(status).json, row.json);
    EXPECT_EQ(flags_of(status).quiet, row.quiet);
  }

  // Without a FILE, check takes the fixed default path; --strict is false unless given.
  Parsed default_file = run({"check"});
  ASSERT_TRUE(default_file.cli.has_value());
  EXPECT_EQ(args_of<CheckArgs>(default_file).file, "/etc/trelis-scene/scene/qel_boxctl.json");
  Parsed given = run({"check", "/tmp/vendor.json"});
  ASSERT_TRUE(given.cli.has_value());
  EXPECT_EQ(args_of<CheckArgs>(given).file, "/tmp/vendor.json");
  EXPECT_FALSE(args_of<CheckArgs>(given).strict);

  // Options may come before the positional FILE; -b fills base_on.
  Parsed options = run({"check", "--strict", "--json", "-b", "/base.json", "/tmp/vendor.json"});
  ASSERT_TRUE(options.cli.has_value()) << options.err;
  const auto& check = args_of<CheckArgs>(options);
  EXPECT_EQ(check.file, "/tmp/vendor.json");
  EXPECT_EQ(check.base_on, "/base.json");
  EXPECT_TRUE(check.strict);
  EXPECT_TRUE(flags_of(options).json);
}

// --strict of merge, and config get's flags beside --json.
TEST(CommandLine, ParsesStrict) {
  // Merge accepts --strict together with --json.
  Parsed merge = run({"merge", "--strict", "--json", "-b", "b", "-a", "x", "-o", "o"});
  ASSERT_TRUE(merge.cli.has_value()) << merge.err;
  EXPECT_TRUE(args_of<MergeArgs>(merge).strict);
  Parsed plain = run({"merge", "-b", "b", "-o", "o"});
  ASSERT_TRUE(plain.cli.has_value());
  EXPECT_FALSE(args_of<MergeArgs>(plain).strict);
  // config get accepts --json beside its own flags without turning them into usage errors.
  Parsed get = run({"config", "get", "--json", "--box-enabled"});
  ASSERT_TRUE(get.cli.has_value()) << get.err;
  EXPECT_TRUE(args_of<ConfigGetArgs>(get).box_enabled);
}

// Each command is the row its words name.
TEST(CommandLine, ChoosesTheRowOfTheWordsGiven) {
  struct Row {
    std::vector<std::string> args;
    std::string words;
  };
  // row->words is the table row's full words; "history diff" takes two numbers.
  const std::vector<Row> rows = {
      {{"config", "get"}, "config get"},
      {{"history"}, "history"},
      {{"history", "show", "1"}, "history show"},
      {{"history", "diff", "1", "2"}, "history diff"},
      {{"rollback", "1"}, "rollback"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(joined(row.args));
    Parsed result = run(row.args);
    ASSERT_TRUE(result.cli.has_value()) << result.err;
    ASSERT_TRUE(result.cli->command.has_value());
    EXPECT_EQ(result.cli->command->row->words, row.words);
  }
}

// SEQ and COUNT are decimal digits, at least 1, that fit in 64 bits; "010" is ten.
TEST(CommandLine, ReadsSequenceNumbersAsDecimalDigitsOnly) {
  struct Row {
    const char* text = nullptr;
    std::optional<std::uint64_t> value;
  };
  // Leading zeros are allowed and read as decimal, so "010" is 10, not octal. The largest accepted
  // value is 2^64-1, and 2^64 is rejected. Zero in any spelling ("0", "00"), signs, spaces, hex,
  // fractions, the empty text and a digit outside ASCII are all rejected.
  const Row rows[] = {
      {"1", 1},
      {"010", 10},
      {"18446744073709551615", 18446744073709551615u},
      {"18446744073709551616", std::nullopt},
      {"0", std::nullopt},
      {"00", std::nullopt},
      {"", std::nullopt},
      {"0x9", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1.0", std::nullopt},
      {"٣", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(positive_decimal(row.text), row.value);
  }
}

// The arguments that no command takes are named in the order they were given.
TEST(CommandLine, UnexpectedArgumentsAreNamedInTheOrderGiven) {
  struct Row {
    std::vector<std::string> args;
    std::string message;
  };
  // Positionals a command takes are used first: check's x becomes FILE and history show's 1
  // becomes SEQ, so only the rest are named. One left over uses the singular wording.
  const std::vector<Row> rows = {
      {{"status", "a", "b", "c"}, "error: The following arguments were not expected: a b c\n"},
      {{"check", "x", "a", "b"}, "error: The following arguments were not expected: a b\n"},
      {{"history", "show", "1", "2", "3"},
       "error: The following arguments were not expected: 2 3\n"},
      {{"sync", "all", "x"}, "error: The following argument was not expected: x\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(joined(row.args));
    Parsed result = run(row.args);
    ASSERT_FALSE(result.cli.has_value());
    // Only the start is compared, because the usage line of the command follows the message.
    EXPECT_TRUE(result.err.starts_with(row.message)) << result.err;
  }
}

}  // namespace
}  // namespace trelis::tool

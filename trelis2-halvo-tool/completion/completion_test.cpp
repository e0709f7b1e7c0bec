// The bash completion script, sourced in bash: what it registers and what it offers.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run.hpp"

namespace {

namespace fs = std::filesystem;

// A bash command that sources the script and prints `body`'s output, with the built program
// first on the path (and the interpreter library where the loader finds it), as an installed one
// would be: the completion reads what each command takes from the program's help.
std::vector<std::string> in_bash(const std::string& body) {
  // With bash -c, the words after the command string become $0, $1 and $2: the script, the program
  // directory and the interpreter directory, so no path is pasted into the command text.
  return {"/bin/bash",
          "--norc",
          "--noprofile",
          "-c",
          "export PATH=\"$1:$PATH\" LD_LIBRARY_PATH=\"$2\"; source \"$0\" && " + body,
          TRELIS_COMPLETION_SCRIPT,
          TRELIS_PROGRAM_DIR,
          TRELIS_INTERPRETER_DIR};
}

using Words = std::vector<std::string>;

// What the completion function offers for the command line `words`, the last one being
// completed, sorted (bash sorts them before it shows them).
Words offers(const Words& words) {
  // Each word is wrapped in single quotes, so an empty word stays a word; COMP_CWORD, set to
  // words.size(), then indexes the last one, e.g. {"config", ""} gives index 2, the empty word
  // after the program name.
  std::string array = "trelis2-halvo-tool";
  for (const std::string& word : words) array += " '" + word + "'";
  auto result = trelis::testing::run(
      in_bash("COMP_WORDS=(" + array + "); COMP_CWORD=" + std::to_string(words.size()) +
              "; _trelis2_halvo_tool; printf '%s\\n' \"${COMPREPLY[@]}\""));
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // Any error from sourcing the script or running the function fails the row, even when the offers
  // match.
  EXPECT_EQ(result.err, "");
  Words offered;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    // An empty COMPREPLY still prints one empty line, since printf runs its format once with no
    // arguments; skipping empty lines turns that into no offers.
    if (!line.empty()) offered.push_back(line);
  }
  // Sorting makes the comparison independent of the order the function produced.
  std::sort(offered.begin(), offered.end());
  return offered;
}

// Taken by value, so the const rows can be sorted as a copy.
Words sorted(Words words) {
  std::sort(words.begin(), words.end());
  return words;
}

TEST(Completion, IsRegisteredForTheProgram) {
  // complete -p prints the registration, showing the function is bound with -F and no other
  // options.
  auto result = trelis::testing::run(in_bash("complete -p trelis2-halvo-tool"));
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "complete -F _trelis2_halvo_tool trelis2-halvo-tool\n");
}

TEST(Completion, OffersCommandsOptionsAndValues) {
  struct Row {
    Words words;
    Words offers;
  };
  // Each row is the words typed, the last being completed, and every expected offer: an empty last
  // word offers everything valid there, a prefix narrows it, an option awaiting a value such as
  // --wait offers nothing, and after the value the offers resume.
  const std::vector<Row> rows = {
      {{""}, {"config", "merge", "sync", "status", "check", "history", "rollback", "help"}},
      {{"s"}, {"sync", "status"}},
      {{"-"}, {"-h", "--help", "--version"}},
      {{"--v"}, {"--version"}},
      {{"config", ""}, {"get", "set", "help"}},
      {{"config", "get", "--"},
       {"--initialized", "--sync-trelis-utils", "--box-enabled", "--json", "--help"}},
      {{"config", "set", "--box-enabled", ""}, {"true", "false"}},
      {{"config", "set", "--initialized", "t"}, {"true"}},
      {{"config", "set", "--initialized", "true", "--s"}, {"--sync-trelis-utils"}},
      {{"config", "set", "--d"}, {"--dry-run"}},
      {{"config", "help", ""}, {"get", "set"}},
      {{"merge", "-"},
       {"-b", "--base-on", "-a", "--add", "-o", "--output", "-v", "--verbose", "-n", "--dry-run",
        "--strict", "--json", "--wait", "-h", "--help"}},
      {{"merge", "-a", "x.json", "--v"}, {"--verbose"}},
      {{"sync", ""}, {"all", "path", "help"}},
      {{"sync", "-"},
       {"-a", "-p", "-v", "--verbose", "-n", "--dry-run", "--json", "--wait", "-h", "--help"}},
      {{"sync", "--wait", ""}, {}},
      {{"sync", "--wait", "5", ""}, {"all", "path", "help"}},
      {{"merge", "--wait", "0", "-o", "x", "--w"}, {"--wait"}},
      {{"sync", "-v", "a"}, {"all"}},
      {{"sync", "all", "-"},
       {"-v", "--verbose", "-n", "--dry-run", "--json", "--wait", "-h", "--help"}},
      {{"status", "-"}, {"--json", "-q", "--quiet", "-h", "--help"}},
      {{"status", "--q"}, {"--quiet"}},
      {{"history", "sh"}, {"show"}},
      {{"history", "-"}, {"--json", "-n", "--count", "-h", "--help"}},
      {{"history", "-n", ""}, {}},
      {{"history", "show", "-"}, {"--json", "-h", "--help"}},
      {{"rollback", "3", "-"},
       {"-v", "--verbose", "-n", "--dry-run", "--json", "--wait", "-h", "--help"}},
      {{"rollback", "--wait", ""}, {}},
      {{"config", "set", "-"},
       {"--initialized", "--sync-trelis-utils", "--box-enabled", "-v", "--verbose", "-n",
        "--dry-run", "--json", "--wait", "-h", "--help"}},
      {{"help", "config", ""}, {"get", "set"}},
      {{"history", "show", ""}, {}},
      {{"check", "-"}, {"-b", "--base-on", "--strict", "--json", "-h", "--help"}},
      {{"check", "--strict", "--s"}, {"--strict"}},
      {{"help", "st"}, {"status"}},
      {{"status", ""}, {}},
  };
  for (const Row& row : rows) {
    std::string line;
    // Brackets make empty words visible in the trace, e.g. {"config", ""} shows as [config][].
    for (const std::string& word : row.words) line += "[" + word + "]";
    SCOPED_TRACE(line);
    EXPECT_EQ(offers(row.words), sorted(row.offers));
  }
}

// Where a command takes a file, the file names that start with what was typed.
TEST(Completion, OffersFilesWhereACommandTakesOne) {
  // mkdtemp replaces the X characters in place, so the array must be writable; the fresh directory
  // holds only the files made here.
  char pattern[] = "/tmp/trelis-completion-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  // The directory shares the prefix "sc" with scene.json, so the first row shows directories are
  // offered too.
  fs::create_directory(dir + "/scenes");
  // "other" has no .json suffix yet is offered, so file offers are not filtered by extension.
  for (const char* name : {"/scene.json", "/second.json", "/other"}) {
    std::ofstream(dir + name) << "{}";
  }
  struct Row {
    Words words;
    Words offers;
  };
  // Each row reaches a file argument through a different path: the positional of check, the path
  // of sync, and the short and long file options.
  const std::vector<Row> rows = {
      {{"check", dir + "/sc"}, {dir + "/scene.json", dir + "/scenes"}},
      {{"sync", "path", dir + "/se"}, {dir + "/second.json"}},
      {{"sync", "-p", dir + "/o"}, {dir + "/other"}},
      {{"merge", "-b", dir + "/o"}, {dir + "/other"}},
      {{"merge", "-b", "x", "--add", dir + "/se"}, {dir + "/second.json"}},
      {{"merge", "-b", "x", "-o", dir + "/se"}, {dir + "/second.json"}},
      {{"check", "-b", dir + "/o"}, {dir + "/other"}},
      {{"check", "--base-on", "x", "--strict", dir + "/se"}, {dir + "/second.json"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.words.back());
    EXPECT_EQ(offers(row.words), sorted(row.offers));
  }
  // EXPECT failures do not return early, so the directory is removed even when offers differ.
  fs::remove_all(dir);
}

}  // namespace

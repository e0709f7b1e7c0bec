/*
 * Declares a command's options on a CLI11 App through Options. Every declaration registers on
 * app_; the common flags and --wait write into the Declarations shared by a command and all its
 * subcommands, which also share the one UsageCheck slot. Flags and single-value options are set to
 * throw on a second occurrence, and the returned Given closures read the option's count, which
 * means something only after parsing. Numbers go through positive_decimal twice: once to validate,
 * once to store.
 */
#include "cmd/options.hpp"

#include <charconv>
#include <limits>

#include <CLI/CLI.hpp>

namespace trelis::tool {
namespace {

// The help descriptions of the house options and of the help subcommand, passed as the text of
// each option below.
constexpr const char* kJsonText = "在标准输出输出一个json对象而不是文字";
constexpr const char* kVerboseText = "在标准输出说明做了什么";
constexpr const char* kDryRunText = "只说明将做的更改，不写入任何文件";
constexpr const char* kQuietText = "不输出任何内容，只返回退出状态";
constexpr const char* kSequenceText = "更改的序号";
constexpr const char* kStrictText = "把每个警告当作错误：不写入任何文件，退出状态为1";
constexpr const char* kWaitText = "等待锁的最长秒数（默认60，0为不等待，超时退出75）";
constexpr const char* kHelpCommandText =
    "Print this message or the help of the given subcommand(s)";

// The longest --wait: a day.
constexpr int kMaxWaitSeconds = 24 * 60 * 60;

// A flag or an option given at most once.
CLI::Option* once(CLI::Option* option) {
  // MultiOptionPolicy::Throw makes CLI11 fail the parse on a second occurrence instead of keeping
  // the last value.
  return option->multi_option_policy(CLI::MultiOptionPolicy::Throw);
}

// Captures the raw option pointer, which the App owns, so the Given must not outlive the App;
// before parsing it reads false.
Given given(const CLI::Option* option) {
  return Given([option] { return option->count() > 0; });
}

}  // namespace

// Digits are checked before from_chars, so a sign, blanks or "0x9" are refused here; from_chars
// still catches overflow, as in "18446744073709551616", and the zero check refuses "0" and "000".
std::optional<std::uint64_t> positive_decimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value == 0) return std::nullopt;
  return value;
}

void Options::json(const char* text) {
  // A null text falls back to the default JSON description.
  flag("--json", declarations_->flags.json, text != nullptr ? text : kJsonText);
}

void Options::quiet() {
  flag("-q,--quiet", declarations_->flags.quiet, kQuietText);
}

// --wait is limited to 0..86400 and stored in declarations_->wait, which keeps -1 when the option
// is absent.
void Options::editing(bool& dry_run) {
  flag("-v,--verbose", declarations_->flags.verbose, kVerboseText);
  flag("-n,--dry-run", dry_run, kDryRunText);
  json();
  app_->add_option("--wait", declarations_->wait, kWaitText)
      ->type_name("<SECONDS>")
      ->check(CLI::Range(0, kMaxWaitSeconds));
}

void Options::strict(bool& strict) {
  flag("--strict", strict, kStrictText);
}

Given Options::flag(const char* names, bool& value, const char* text) {
  // disable_flag_override refuses a value attached to the flag, such as "--quiet=false", so giving
  // the flag always means true.
  return given(once(app_->add_flag(names, value, text))->disable_flag_override());
}

Given Options::flag(const char* names, const char* text) {
  // Has no bound bool: whether the flag was given is known only through the returned Given.
  return given(once(app_->add_flag(names)->description(text))->disable_flag_override());
}

Given Options::text(const char* names, std::string& value, const char* value_name, const char* text,
                    bool required) {
  // A required option makes the CLI11 parse fail when it is absent.
  CLI::Option* option = app_->add_option(names, value, text)->type_name(value_name);
  if (required) option->required();
  return given(option);
}

void Options::texts(const char* names, std::vector<std::string>& values, const char* value_name,
                    const char* text) {
  // allow_extra_args(false) lets each occurrence take one value, so repeated occurrences append,
  // while "--x a b" does not put "b" into this option.
  app_->add_option(names, values, text)->type_name(value_name)->allow_extra_args(false);
}

void Options::truth(const char* names, std::optional<bool>& value, const char* value_name,
                    const char* text) {
  // The IsMember check runs before the each callback, so the callback sees only "true" or "false";
  // when the option is absent, value stays empty.
  once(app_->add_option(names)->description(text))
      ->type_name(value_name)
      ->check(CLI::IsMember({"true", "false"}))
      ->each([&value](const std::string& given) { value = given == "true"; });
}

void Options::positional(const char* name, std::string& value, const char* text, bool required,
                         const char* shown_default) {
  // An empty type name hides the value placeholder in the help; default_str changes only what the
  // help shows, never the value.
  CLI::Option* option = app_->add_option(name, value, text)->type_name("");
  if (required) option->required();
  if (shown_default != nullptr) option->default_str(shown_default);
}

void Options::number(const char* names, std::optional<std::uint64_t>& value, const char* text,
                     bool required, const char* value_name) {
  // A CLI11 validator returns an empty string to accept; "0" is rejected with "0 is not a number
  // from 1 to 18446744073709551615 in decimal digits".
  const CLI::Validator decimal(
      [](std::string& given) -> std::string {
        if (positive_decimal(given)) return {};
        return given + " is not a number from 1 to " +
               std::to_string(std::numeric_limits<std::uint64_t>::max()) + " in decimal digits";
      },
      "NUMBER", "");
  // The check runs before each, so the stored positive_decimal result is never empty for an
  // accepted value.
  CLI::Option* option =
      once(app_->add_option(names)->description(text))
          ->type_name(value_name)
          ->check(decimal)
          ->each([&value](const std::string& given) { value = positive_decimal(given); });
  if (required) option->required();
}

void Options::sequence(const char* name, std::optional<std::uint64_t>& value, bool required) {
  // A sequence is a number with the sequence description and no value name.
  number(name, value, kSequenceText, required);
}

Options Options::subcommand(const char* name, const char* text) {
  // The subcommand shares this command's Declarations and check slot, so its common flags and
  // --wait land in the same place.
  return Options(app_->add_subcommand(name, text), *declarations_, check_);
}

void Options::help_subcommand() {
  // Allows at most one subcommand and also none; the HelpCommand lives in a deque because
  // add_option binds its names vector by address, which must not move when later commands add
  // theirs.
  app_->require_subcommand(0, 1);
  HelpCommand& help = declarations_->helps.emplace_back();
  help.app = app_->add_subcommand("help", kHelpCommandText);
  help.app->add_option("SUBCOMMAND", help.names, "要显示其帮助的子命令");
}

bool Options::chosen() const {
  // CLI11 marks an App as parsed only when it, or its parent, took part in the parse, so this
  // tells whether the subcommand was chosen.
  return app_->parsed();
}

// Writes into the slot shared with the parent and subcommands, so a later call replaces an earlier
// one.
void Options::check_after_parse(UsageCheck check) const {
  *check_ = std::move(check);
}

}  // namespace trelis::tool

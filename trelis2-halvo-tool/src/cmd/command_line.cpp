#include "cmd/command_line.hpp"

#include <ostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "document/scene_paths.hpp"

namespace trelis::tool {
namespace {

constexpr int kUsageStatus = 2;

constexpr const char* kHelpFlagText = "Print help";
constexpr const char* kHelpCommandText =
    "Print this message or the help of the given subcommand(s)";

constexpr const char* kInitializedText = "设置策略是否初始化过";
constexpr const char* kSyncTrelisUtilsText = "是否需要在下次开机时同步trelis-utils的默认策略";
constexpr const char* kBoxEnabledText = "记录box状态是否已开启";
constexpr const char* kSyncAllText = "同步所有策略";
constexpr const char* kSyncPathText = "同步指定策略";
constexpr const char* kFilePathText = "策略文件路径";
constexpr const char* kVerboseText = "在标准输出说明做了什么";
constexpr const char* kDryRunText = "只说明将做的更改，不写入任何文件";
constexpr const char* kQuietText = "不输出任何内容，只返回退出状态";
constexpr const char* kVersionText = "显示程序的名称和版本";
constexpr const char* kStrictText = "把每个警告当作错误：不写入任何文件，退出状态为1";
constexpr const char* kJsonText = "在标准输出输出一个json对象而不是文字";
constexpr const char* kWaitText = "等待场景锁的最长秒数（默认60，0为不等待，超时退出75）";

// The longest --wait: a day.
constexpr int kMaxWaitSeconds = 24 * 60 * 60;

// What --version prints: the program's name and the version it was built as.
constexpr const char* kVersionLine = "trelis2-halvo-tool " TRELIS_VERSION;

// The `help` subcommand of a command that has subcommands.
struct HelpCommand {
  CLI::App* app = nullptr;
  std::vector<std::string> names;
};

// A "true" or "false" option of `config set`.
struct BoolOption {
  CLI::Option* option = nullptr;
  std::string value;

  std::optional<bool> get() const {
    if (option->count() == 0) return std::nullopt;
    return value == "true";
  }
};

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

class CommandLine {
 public:
  CommandLine() {
    app_.set_help_flag("-h,--help", kHelpFlagText);
    app_.set_version_flag("--version", kVersionLine, kVersionText);
    app_.require_subcommand(0, 1);
    add_config();
    add_merge();
    add_sync();
    add_status();
    add_check();
    add_history();
    add_rollback();
    add_help_command(app_, top_help_);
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
    } catch (const CLI::ParseError& error) {
      return std::unexpected(usage_error(error.what(), innermost_selected(&app_), err));
    }
    return interpret(out, err);
  }

 private:
  static void add_help_command(CLI::App& parent, HelpCommand& help) {
    help.app = parent.add_subcommand("help", kHelpCommandText);
    help.app->add_option("SUBCOMMAND", help.names, "要显示其帮助的子命令");
  }

  // A flag of `command` given at most once.
  static void add_once_flag(CLI::App* command, const char* names, bool& value, const char* text) {
    command->add_flag(names, value, text)
        ->multi_option_policy(CLI::MultiOptionPolicy::Throw)
        ->disable_flag_override();
  }

  // -v, --verbose and -n, --dry-run of `command`.
  static void add_verbose_and_dry_run(CLI::App* command, bool& verbose, bool& dry_run) {
    add_once_flag(command, "-v,--verbose", verbose, kVerboseText);
    add_once_flag(command, "-n,--dry-run", dry_run, kDryRunText);
  }

  // --wait SECONDS of `command`: how long it waits for the scene lock.
  static void add_wait(CLI::App* command, int& seconds) {
    command->add_option("--wait", seconds, kWaitText)
        ->type_name("<SECONDS>")
        ->check(CLI::Range(0, kMaxWaitSeconds));
  }

  // The --wait given, if any.
  static std::optional<int> given_wait(int seconds) {
    return seconds >= 0 ? std::optional<int>(seconds) : std::nullopt;
  }

  void add_config() {
    config_ = app_.add_subcommand("config", "获取或更改设置项");
    config_->require_subcommand(0, 1);

    config_get_ = config_->add_subcommand("get", "获取设置");
    for (CLI::Option* flag :
         {config_get_->add_flag("--initialized", get_.initialized, kInitializedText),
          config_get_->add_flag("--sync-trelis-utils", get_.sync_trelis_utils,
                                kSyncTrelisUtilsText),
          config_get_->add_flag("--box-enabled", get_.box_enabled, kBoxEnabledText),
          config_get_->add_flag("--json", get_.json, kJsonText)}) {
      flag->multi_option_policy(CLI::MultiOptionPolicy::Throw)->disable_flag_override();
    }

    config_set_ = config_->add_subcommand("set", "更改设置");
    add_bool_option("--initialized", "<INITIALIZED>", kInitializedText, set_initialized_);
    add_bool_option("--sync-trelis-utils", "<SYNC_TRELIS_UTILS>", kSyncTrelisUtilsText,
                    set_sync_trelis_utils_);
    add_bool_option("--box-enabled", "<BOX_ENABLED>", kBoxEnabledText, set_box_enabled_);
    add_verbose_and_dry_run(config_set_, set_verbose_, set_dry_run_);

    add_help_command(*config_, config_help_);
  }

  void add_bool_option(const char* name, const char* value_name, const char* text,
                       BoolOption& target) {
    target.option = config_set_->add_option(name, target.value, text)
                        ->type_name(value_name)
                        ->check(CLI::IsMember({"true", "false"}));
  }

  void add_merge() {
    merge_ = app_.add_subcommand("merge", "合并json策略");
    merge_->add_option("-b,--base-on", merge_args_.base_on, "基于哪个策略")
        ->type_name("<BASE_ON>")
        ->required();
    merge_->add_option("-a,--add", merge_args_.to_add, "需要叠加的策略")
        ->type_name("<TO_ADD>")
        ->allow_extra_args(false);
    merge_->add_option("-o,--output", merge_args_.output, "合并后保存到哪里")
        ->type_name("<OUTPUT>")
        ->required();
    add_verbose_and_dry_run(merge_, merge_args_.verbose, merge_args_.dry_run);
    add_once_flag(merge_, "--strict", merge_args_.strict, kStrictText);
    add_once_flag(merge_, "--json", merge_args_.json, kJsonText);
    add_wait(merge_, merge_wait_);
  }

  void add_sync() {
    sync_ = app_.add_subcommand("sync", "同步策略");
    sync_->require_subcommand(0, 1);
    // CLI11 has no short flags for subcommands: `-a` and `-p` are options of `sync` that
    // stand for `all` and `path`.
    sync_all_flag_ = sync_->add_flag("-a", kSyncAllText)
                         ->multi_option_policy(CLI::MultiOptionPolicy::Throw)
                         ->disable_flag_override();
    sync_path_flag_ =
        sync_->add_option("-p", sync_path_flag_value_, kSyncPathText)->type_name("<FILE_PATH>");

    sync_all_ = sync_->add_subcommand("all", kSyncAllText);
    sync_path_ = sync_->add_subcommand("path", kSyncPathText);
    sync_path_->add_option("FILE_PATH", sync_path_value_, kFilePathText)->type_name("")->required();
    // Accepted before and after the subcommand: `sync -v all` and `sync all -v`.
    for (CLI::App* command : {sync_, sync_all_, sync_path_}) {
      add_verbose_and_dry_run(command, sync_verbose_, sync_dry_run_);
      add_once_flag(command, "--json", sync_json_, kJsonText);
      add_wait(command, sync_wait_);
    }

    add_help_command(*sync_, sync_help_);
  }

  void add_status() {
    status_ = app_.add_subcommand("status", "显示box场景的状态（任何用户可用）");
    add_once_flag(status_, "--json", status_args_.json, "输出一个json对象而不是表格");
    add_once_flag(status_, "-q,--quiet", status_args_.quiet, kQuietText);
  }

  void add_check() {
    check_ =
        app_.add_subcommand("check", "像提交时一样检查场景文档，不写入任何文件（任何用户可用）");
    check_args_.file = paths::kSceneDocument;
    check_->add_option("FILE", check_args_.file, "要检查的场景文档")
        ->type_name("")
        ->default_str(paths::kSceneDocument);
    check_
        ->add_option("-b,--base-on", check_args_.base_on,
                     "也报告把FILE合并到这个策略时哪些部分不会被合并")
        ->type_name("<BASE_ON>");
    add_once_flag(check_, "--strict", check_args_.strict, kStrictText);
    add_once_flag(check_, "--json", check_args_.json, kJsonText);
  }

  void add_history() {
    history_ = app_.add_subcommand("history", "显示场景日志记录的更改，最新的在前（需要root）");
    add_once_flag(history_, "--json", history_json_, "输出一个json数组而不是每条一行");
    history_count_ = history_->add_option("-n,--count", history_count_value_, "最多显示多少条更改")
                         ->type_name("<COUNT>");
    history_show_ = history_->add_subcommand("show", "显示一条更改的全部内容及其对场景文档的差异");
    history_show_->add_option("SEQ", show_args_.sequence, "更改的序号")->type_name("")->required();
    add_once_flag(history_show_, "--json", show_args_.json, "输出一个json对象");
  }

  void add_rollback() {
    rollback_ = app_.add_subcommand("rollback", "把场景文档恢复为某条更改后的版本并部署");
    rollback_->add_option("SEQ", rollback_args_.sequence, "更改的序号")->type_name("")->required();
    add_verbose_and_dry_run(rollback_, rollback_args_.verbose, rollback_args_.dry_run);
  }

  // The parsed command, or the exit status after help or a usage error.
  [[nodiscard]] std::expected<Cli, int> interpret(std::ostream& out, std::ostream& err) {
    for (HelpCommand* help : {&top_help_, &config_help_, &sync_help_}) {
      if (help->app->parsed()) return std::unexpected(print_help(*help, out, err));
    }
    if (config_->parsed()) return config_command(err);
    if (merge_->parsed()) {
      merge_args_.wait_seconds = given_wait(merge_wait_);
      return Cli{merge_args_};
    }
    if (sync_->parsed()) return sync_command(err);
    if (status_->parsed()) return Cli{status_args_};
    if (check_->parsed()) return Cli{check_args_};
    if (history_show_->parsed()) return Cli{show_args_};
    if (history_->parsed()) {
      HistoryArgs args{history_json_, std::nullopt};
      if (history_count_->count() > 0) args.count = history_count_value_;
      return Cli{args};
    }
    if (rollback_->parsed()) return Cli{rollback_args_};
    return Cli{};
  }

  [[nodiscard]] std::expected<Cli, int> config_command(std::ostream& err) {
    if (config_get_->parsed()) return Cli{ConfigArgs{get_}};
    if (config_set_->parsed()) {
      return Cli{ConfigArgs{ConfigSetArgs{set_initialized_.get(), set_sync_trelis_utils_.get(),
                                          set_box_enabled_.get(), set_verbose_, set_dry_run_}}};
    }
    err << help_of(config_) << std::flush;
    return std::unexpected(kUsageStatus);
  }

  [[nodiscard]] std::expected<Cli, int> sync_command(std::ostream& err) {
    const bool all_flag = sync_all_flag_->count() > 0;
    const bool path_flag = sync_path_flag_->count() > 0;
    const int forms =
        int{all_flag} + int{path_flag} + int{sync_all_->parsed()} + int{sync_path_->parsed()};
    if (forms > 1) {
      return std::unexpected(
          usage_error("only one of -a, -p, all and path can be given", sync_, err));
    }
    const std::optional<int> wait = given_wait(sync_wait_);
    if (all_flag || sync_all_->parsed()) {
      return Cli{SyncArgs{SyncAll{}, sync_verbose_, sync_dry_run_, sync_json_, wait}};
    }
    if (path_flag)
      return Cli{SyncArgs{PathArgs{sync_path_flag_value_}, sync_verbose_, sync_dry_run_, sync_json_,
                          wait}};
    if (sync_path_->parsed()) {
      return Cli{
          SyncArgs{PathArgs{sync_path_value_}, sync_verbose_, sync_dry_run_, sync_json_, wait}};
    }
    err << help_of(sync_) << std::flush;
    return std::unexpected(kUsageStatus);
  }

  // Prints the help of the command that `help` names, starting from its parent.
  int print_help(const HelpCommand& help, std::ostream& out, std::ostream& err) {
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

  // The one place a usage error is printed: the message and the usage line of `command`.
  static int usage_error(const std::string& message, const CLI::App* command, std::ostream& err) {
    err << "error: " << message << "\n\n"
        << usage_of(command) << "\nFor more information, try --help\n"
        << std::flush;
    return kUsageStatus;
  }

  CLI::App app_;
  HelpCommand top_help_;

  CLI::App* config_ = nullptr;
  CLI::App* config_get_ = nullptr;
  CLI::App* config_set_ = nullptr;
  HelpCommand config_help_;
  ConfigGetArgs get_;
  BoolOption set_initialized_;
  BoolOption set_sync_trelis_utils_;
  BoolOption set_box_enabled_;
  bool set_verbose_ = false;
  bool set_dry_run_ = false;

  CLI::App* merge_ = nullptr;
  MergeArgs merge_args_;
  int merge_wait_ = -1;  // none given

  CLI::App* sync_ = nullptr;
  CLI::App* sync_all_ = nullptr;
  CLI::App* sync_path_ = nullptr;
  CLI::Option* sync_all_flag_ = nullptr;
  CLI::Option* sync_path_flag_ = nullptr;
  std::string sync_path_flag_value_;
  std::string sync_path_value_;
  bool sync_verbose_ = false;
  bool sync_dry_run_ = false;
  bool sync_json_ = false;
  int sync_wait_ = -1;  // none given

  CLI::App* history_ = nullptr;
  CLI::App* history_show_ = nullptr;
  CLI::Option* history_count_ = nullptr;
  std::uint64_t history_count_value_ = 0;
  bool history_json_ = false;
  HistoryShowArgs show_args_;

  CLI::App* rollback_ = nullptr;
  RollbackArgs rollback_args_;
  HelpCommand sync_help_;

  CLI::App* status_ = nullptr;
  StatusArgs status_args_;

  CLI::App* check_ = nullptr;
  CheckArgs check_args_;
};

}  // namespace

std::expected<Cli, int> parse_command_line(int argc, const char* const* argv, std::ostream& out,
                                           std::ostream& err) {
  CommandLine command_line;
  return command_line.parse(argc, argv, out, err);
}

}  // namespace trelis::tool

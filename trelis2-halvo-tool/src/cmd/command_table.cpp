/*
 * Holds the program's command table as a static array of rows, each giving the words, help text,
 * access and factory, and hands it out as a span. Row order is the help's order, and a grouping
 * row such as "config" comes before its subcommands.
 */
#include "cmd/command_table.hpp"

namespace trelis::tool {

// Each made in its own file, <name>_command.cpp.
std::unique_ptr<Command> config_get_command(Options& options);
std::unique_ptr<Command> config_set_command(Options& options);
std::unique_ptr<Command> merge_command(Options& options);
std::unique_ptr<Command> sync_command(Options& options);
std::unique_ptr<Command> status_command(Options& options);
std::unique_ptr<Command> check_command(Options& options);
std::unique_ptr<Command> history_command(Options& options);
std::unique_ptr<Command> history_show_command(Options& options);
std::unique_ptr<Command> history_diff_command(Options& options);
std::unique_ptr<Command> rollback_command(Options& options);

namespace {

// The "config" row gives only words and text, so it defaults to Access::AnyUser and a null make,
// marking it as a group. "config get" and "config set" follow it directly.
const CommandRow kCommands[] = {
    {"config", "获取或更改设置项"},
    {"config get", "获取设置", Access::Root, config_get_command},
    {"config set", "更改设置", Access::Root, config_set_command},
    {"merge", "合并json策略", Access::Root, merge_command},
    {"sync", "同步策略", Access::Root, sync_command},
    {"status", "显示box场景的状态（任何用户可用）", Access::AnyUser, status_command},
    {"check", "像提交时一样检查场景文档，不写入任何文件（任何用户可用）", Access::AnyUser,
     check_command},
    {"history", "显示场景日志记录的更改，最新的在前（需要root）", Access::AnyUser, history_command},
    {"history show", "显示一条更改的全部内容及其对场景文档的差异", Access::AnyUser,
     history_show_command},
    {"history diff", "显示两个版本的场景文档之间的差异", Access::AnyUser, history_diff_command},
    {"rollback", "把场景文档恢复为某条更改后的版本并部署", Access::Root, rollback_command},
};

}  // namespace

std::span<const CommandRow> command_rows() {
  // The span views the static array, so it stays valid for the whole run.
  return kCommands;
}

}  // namespace trelis::tool

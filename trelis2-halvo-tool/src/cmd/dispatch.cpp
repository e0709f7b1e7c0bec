/*
 * Runs the chosen command. A root-only command run by another user is refused with a message and
 * status 1. Otherwise the command runs with a lock wait that reports on err, its messages and any
 * failure go to err, and the report goes to out as text or JSON unless -q was given.
 */
#include "cmd/dispatch.hpp"

#include <ostream>

#include <unistd.h>

#include "cmd/failure_report.hpp"
#include "cmd/lock_wait_notice.hpp"
#include "cmd/report.hpp"

namespace trelis::tool {

int run_command(ToolCommand& command, std::ostream& out, std::ostream& err) {
  const CommonFlags& flags = command.flags;
  Report report;
  // The refusal runs nothing, yet it still falls through to the report printing below.
  if (command.row->access == Access::Root && ::geteuid() != 0) {
    err << "trelis2-halvo-tool: this command must be run as root\n" << std::flush;
    report.error = Error::text("this command must be run as root");
    report.exit_status = 1;
  } else {
    LockWaitNotice lock_wait(flags.wait_seconds, err);
    report = command.command->run({lock_wait.wait()});
    if (!flags.quiet) err << report_messages(report, flags.json) << std::flush;
    if (report.error) {
      // after_failure receives report_failure's status of 1 and decides the final exit status from
      // the lock wait.
      report.exit_status = lock_wait.after_failure(
          report_failure(*report.error, err, flags.verbose, report.failure_notes));
    }
  }
  if (flags.quiet) return report.exit_status;
  out << (flags.json ? report_json(command.row->words, report) : report_text(report, flags.verbose))
      << std::flush;
  return report.exit_status;
}

}  // namespace trelis::tool

// The audit recorder (probes/audit_recorder.cpp, TRELIS_AUDIT_RECORDER) preloaded into every
// program that a test runs while a RecordedAudit lives: the kernel audit records that a journalled
// change sends go to kAuditRecords, none to the machine's kernel. A sanitized build's programs
// accept the preloaded library before their sanitizer's runtime.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace trelis::testing {

inline constexpr const char* kAuditRecords = "/run/audit-records";

class RecordedAudit {
 public:
  explicit RecordedAudit(const char* recorder) {
    ::setenv("LD_PRELOAD", recorder, 1);
    const char* asan = std::getenv("ASAN_OPTIONS");
    if (asan != nullptr) asan_options_ = asan;
    ::setenv("ASAN_OPTIONS", (asan_options_.value_or("") + ":verify_asan_link_order=0").c_str(), 1);
  }
  RecordedAudit(const RecordedAudit&) = delete;
  RecordedAudit& operator=(const RecordedAudit&) = delete;
  ~RecordedAudit() {
    ::unsetenv("LD_PRELOAD");
    if (asan_options_) {
      ::setenv("ASAN_OPTIONS", asan_options_->c_str(), 1);
    } else {
      ::unsetenv("ASAN_OPTIONS");
    }
  }

 private:
  std::optional<std::string> asan_options_;
};

}  // namespace trelis::testing

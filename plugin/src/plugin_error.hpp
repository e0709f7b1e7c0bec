// The plug-in's own error codes and their reply messages.
#pragma once

// A plug-in error code; 0 when no error occurred.
struct PluginError {
  int code = 0;

  // The reply message of `code`; "unknow error" for a code without one.
  [[nodiscard]] const char* message() const;
};

#include "error/error.hpp"

#include <gtest/gtest.h>

namespace trelis {
namespace {

struct KindRow {
  SceneError error;
  const char* message;
  int code;
};

TEST(SceneErrorTest, EveryKindHasItsMessageAndCode) {
  const KindRow rows[] = {
      {SceneError::general("boom"), "Error: boom", -100},
      {SceneError::invalid_param("x"), "invalid parameter x", -1},
      {SceneError::load_json_failed("/a.json", "bad"), "failed to load json from /a.json: bad",
       -100},
      {SceneError::module_not_found("boxctl"), "Module boxctl not found", -100},
      {SceneError::variable_not_found("box_list"), "Variable box_list not found", -3},
      {SceneError::value_already_exists("box_list", "v"), "value v already exists in box_list", -2},
      {SceneError::policy_path_not_found("p"), "Policy path p not found", -100},
      {SceneError::value_not_exists("box_list", "v"), "value v not exists in box_list", -3},
      {SceneError::of(SceneErrorKind::CStrUtf8Error), "invalid utf-8 cstr", -100},
      {SceneError::of(SceneErrorKind::IoError), "io error", -100},
      {SceneError::dbus_reply_failure("r"), "dbus replied an error message: r", -100},
      {SceneError::of(SceneErrorKind::PermissionDenied), "not authorized, permission denied", -4},
      {SceneError::of(SceneErrorKind::NotSupportTarpa), "tarpa is disable or not support tarpa",
       -5},
      {SceneError::of(SceneErrorKind::ReadonlyFilesystem), "readonly filesystem", -6},
      {SceneError::of(SceneErrorKind::CompileInitPolicy), "failed to compile policy", -13},
      {SceneError::of(SceneErrorKind::SyncPolicy), "failed to sync policy", -10},
      {SceneError::of(SceneErrorKind::MergePolicy), "failed to merge policy", -17},
      {SceneError::dlopen_error("libx.so"), "failed to dlopen libx.so", -15},
      {SceneError::dlsym_error("f", "libx.so"), "failed to dlsym f from libx.so", -16},
      {SceneError::of(SceneErrorKind::UnknownError), "unknown error", -100},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.message);
    EXPECT_EQ(row.error.message(), row.message);
    EXPECT_EQ(row.error.code(), row.code);
  }
}

TEST(ErrorChainTest, RenderingsOfOneElement) {
  Error error = Error::text("get module failed");
  EXPECT_EQ(error.outermost(), "get module failed");
  EXPECT_EQ(error.joined(), "get module failed");
  EXPECT_EQ(error.report(), "get module failed");
}

TEST(ErrorChainTest, ContextsGoInFrontOfTheRootCause) {
  Error error = Error::io(ENOENT, "open", "/x.json")
                    .context("failed to read plugin policy json from file /x.json");
  error.context("failed to add");
  EXPECT_EQ(error.outermost(), "failed to add");
  EXPECT_EQ(error.joined(),
            "failed to add: failed to read plugin policy json from file /x.json: No such file or "
            "directory (os error 2)");
  EXPECT_EQ(error.root().kind, ErrorElementKind::Io);
}

TEST(ErrorChainTest, ReportWithOneCauseIsIndentedByFourBlanks) {
  Error error = Error::text("line one\nline two").context("outer");
  EXPECT_EQ(error.report(), "outer\n\nCaused by:\n    line one\n    line two");
}

TEST(ErrorChainTest, ReportWithSeveralCausesIsNumbered) {
  Error error = Error::json("expected value at line 1 column 1")
                    .context("failed to deserialize policy")
                    .context("failed to load base_on policy from /tmp/a.json");
  EXPECT_EQ(error.report(),
            "failed to load base_on policy from /tmp/a.json\n\nCaused by:\n"
            "    0: failed to deserialize policy\n"
            "    1: expected value at line 1 column 1");
  Error multi = Error::text("a\nb").context("mid").context("top");
  EXPECT_EQ(multi.report(), "top\n\nCaused by:\n    0: mid\n    1: a\n       b");
}

TEST(ErrorChainTest, DetailedRenderingNamesEveryContextAndKind) {
  Error error = Error::scene(SceneError::variable_not_found("box_list"))
                    .context("when matching box variable");
  EXPECT_EQ(error.detailed(),
            "Context { context: \"when matching box variable\", source: "
            "VariableNotFound(\"box_list\") }");
  Error io = Error::io(ENOENT, "open", "/x.json").context("when loading box list");
  EXPECT_NE(io.detailed().find("when loading box list"), std::string::npos);
  EXPECT_NE(io.detailed().find("No such file or directory"), std::string::npos);
}

// The failed system call and its path travel with an I/O error as fields: the renderings that
// callers and logs know stay as they were, and system_calls() names them.
TEST(ErrorChainTest, AnIoErrorCarriesItsCallAndPath) {
  Error error = Error::io(ENOSPC, "renameat", "/etc/trelis-scene/policy/.qel_boxctl.policy.tmp1")
                    .context("failed to save policy data");
  EXPECT_EQ(error.joined(), "failed to save policy data: No space left on device (os error 28)");
  EXPECT_EQ(error.root().call, "renameat");
  EXPECT_EQ(error.root().path, "/etc/trelis-scene/policy/.qel_boxctl.policy.tmp1");
  EXPECT_EQ(error.system_calls(),
            std::vector<std::string>{"renameat /etc/trelis-scene/policy/.qel_boxctl.policy.tmp1: "
                                     "No space left on device (os error 28)"});
  EXPECT_EQ(Error::text("plain").system_calls(), std::vector<std::string>{});
}

TEST(FailureCodeTest, OnlyTheRootCauseDecidesTheCode) {
  struct Row {
    const char* name;
    Error error;
    int code;
  };
  Row rows[] = {
      {"already exists under contexts",
       Error::scene(SceneError::value_already_exists("box_list", "v")).context("a").context("b"),
       -2},
      {"variable not found", Error::scene(SceneError::variable_not_found("x")), -3},
      {"value not exists", Error::scene(SceneError::value_not_exists("x", "y")), -3},
      {"io error with contexts", Error::io(ENOENT, "open", "/x.json").context("failed to read"), 1},
      {"invalid utf-8 argument", Error::cstr_utf8("invalid utf-8 sequence"), 1},
      {"plain text", Error::text("get module failed"), 1},
      {"sync policy", Error::scene(SceneError::of(SceneErrorKind::SyncPolicy)).context("x"), -10},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(failure_code(row.error), row.code);
  }
}

TEST(ErrorChainTest, InvalidUtf8KeepsTheDecodingErrorAsCause) {
  Error error = Error::cstr_utf8("invalid utf-8 sequence of 1 bytes from index 1");
  EXPECT_EQ(error.joined(), "invalid utf-8 cstr: invalid utf-8 sequence of 1 bytes from index 1");
}

}  // namespace
}  // namespace trelis

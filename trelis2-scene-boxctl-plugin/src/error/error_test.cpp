/*
 * Checks SceneError's table of kinds and the Error chain built on it, mostly as tables of rows run
 * in a loop under SCOPED_TRACE, so that a failing row names itself. The SceneError tests pin each
 * kind's message, result code, debug form and payload lookup by field name. The chain tests build
 * an error from a root cause, put contexts in front with context(), and compare the renderings
 * outermost(), joined(), report() and detailed(). Further tests check that a system call, a path
 * and a reading stop travel as fields beside the texts without changing them, and that
 * failure_code reads only the root cause.
 */
#include "error/error.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace trelis {
namespace {

// One kind's expectations; `message` doubles as the trace label, and `debug` must begin with the
// kind's name.
struct KindRow {  // NOLINT(cppcoreguidelines-pro-type-member-init): a table's row, set whole
  SceneError error;
  const char* message;
  int code;
  const char* debug;
};

TEST(SceneErrorTest, EveryKindHasItsMessageCodeAndDebugForm) {
  // Twenty rows, one for each of the twenty SceneErrorKind values. The codes are written as plain
  // numbers, so a change to the header's constants shows up here too; for example, General's table
  // code kUnavailable must come out as -100.
  const KindRow rows[] = {
      {SceneError::general("boom"), "Error: boom", -100, R"(General("boom"))"},
      {SceneError::invalid_param("x"), "invalid parameter x", -1, R"(InvalidParam("x"))"},
      {SceneError::load_json_failed("/a.json", "bad"), "failed to load json from /a.json: bad",
       -100, R"(LoadJsonFailed { path: "/a.json", err: "bad" })"},
      {SceneError::module_not_found("boxctl"), "Module boxctl not found", -100,
       R"(ModuleNotFound("boxctl"))"},
      {SceneError::variable_not_found("box_list"), "Variable box_list not found", -3,
       R"(VariableNotFound("box_list"))"},
      {SceneError::value_already_exists("box_list", "v"), "value v already exists in box_list", -2,
       R"(ValueAreadyExists { variable: "box_list", value: "v" })"},
      {SceneError::policy_path_not_found("p"), "Policy path p not found", -100,
       R"(PolicyPathNotFound("p"))"},
      {SceneError::value_not_exists("box_list", "v"), "value v not exists in box_list", -3,
       R"(ValueNotExists { variable: "box_list", value: "v" })"},
      {SceneError::of(SceneErrorKind::CStrUtf8Error), "invalid utf-8 cstr", -100, "CStrUtf8Error"},
      {SceneError::of(SceneErrorKind::IoError), "io error", -100, "IoError"},
      {SceneError::dbus_reply_failure("r"), "dbus replied an error message: r", -100,
       R"(DBusReplyFailure("r"))"},
      {SceneError::of(SceneErrorKind::PermissionDenied), "not authorized, permission denied", -4,
       "PermissionDenied"},
      {SceneError::of(SceneErrorKind::NotSupportTarpa), "tarpa is disable or not support tarpa", -5,
       "NotSupportTarpa"},
      {SceneError::of(SceneErrorKind::ReadonlyFilesystem), "readonly filesystem", -6,
       "ReadonlyFilesystem"},
      {SceneError::of(SceneErrorKind::CompileInitPolicy), "failed to compile policy", -13,
       "CompileInitPolicy"},
      {SceneError::of(SceneErrorKind::SyncPolicy), "failed to sync policy", -10, "SyncPolicy"},
      {SceneError::of(SceneErrorKind::MergePolicy), "failed to merge policy", -17, "MergePolicy"},
      {SceneError::dlopen_error("libx.so"), "failed to dlopen libx.so", -15,
       R"(DlopenError("libx.so"))"},
      {SceneError::dlsym_error("f", "libx.so"), "failed to dlsym f from libx.so", -16,
       R"(DlsymError { method: "f", path: "libx.so" })"},
      {SceneError::of(SceneErrorKind::UnknownError), "unknown error", -100, "UnknownError"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.message);
    EXPECT_EQ(row.error.message(), row.message);
    EXPECT_EQ(row.error.code(), row.code);
    EXPECT_EQ(row.error.debug(), row.debug);
    // Ties name() to debug(): a kind without payload debugs as its bare name, and the others add
    // "(" or " {" after it.
    EXPECT_TRUE(std::string_view(row.debug).starts_with(row.error.name()));
  }
}

// Payload texts are shown as they are in the message, and quoted and escaped in the debug form.
TEST(SceneErrorTest, PayloadTextsAreQuotedOnlyInTheDebugForm) {
  // The payload holds quotes, a newline and a "{path}" of its own. message() scans only the kind's
  // template for placeholders and never rescans an inserted value, so this "{path}" stays literal.
  const SceneError error = SceneError::load_json_failed("/a \"b\".json", "line\nbreak {path}");
  EXPECT_EQ(error.message(), "failed to load json from /a \"b\".json: line\nbreak {path}");
  EXPECT_EQ(error.debug(),
            R"(LoadJsonFailed { path: "/a \"b\".json", err: "line\nbreak {path}" })");
}

// Each payload field is read by its name; a name the kind does not have reads as empty.
TEST(SceneErrorTest, PayloadFieldsAreReadByTheirNames) {
  // A row reads one accessor through a pointer to member, so a single loop can cover every field
  // name.
  struct Row {
    const char* name;
    SceneError error;
    // A const member function of SceneError that returns a string_view, called through .* in the
    // loop.
    std::string_view (SceneError::*field)() const;
    std::string_view expected;
  };
  // In the last two rows, field() compares only the names the kind declares (none for SyncPolicy),
  // finds no match and returns an empty view.
  const Row rows[] = {
      {"general text", SceneError::general("boom"), &SceneError::text, "boom"},
      {"invalid parameter text", SceneError::invalid_param("x"), &SceneError::text, "x"},
      {"load path", SceneError::load_json_failed("/a.json", "bad"), &SceneError::path, "/a.json"},
      {"load err", SceneError::load_json_failed("/a.json", "bad"), &SceneError::err, "bad"},
      {"module", SceneError::module_not_found("boxctl"), &SceneError::module, "boxctl"},
      {"variable not found", SceneError::variable_not_found("box_list"), &SceneError::variable,
       "box_list"},
      {"exists variable", SceneError::value_already_exists("box_list", "v"), &SceneError::variable,
       "box_list"},
      {"exists value", SceneError::value_already_exists("box_list", "v"), &SceneError::value, "v"},
      {"not exists value", SceneError::value_not_exists("box_list", "w"), &SceneError::value, "w"},
      {"policy path", SceneError::policy_path_not_found("p"), &SceneError::path, "p"},
      {"reply", SceneError::dbus_reply_failure("r"), &SceneError::reply, "r"},
      {"dlopen path", SceneError::dlopen_error("liby.so"), &SceneError::path, "liby.so"},
      {"dlsym method", SceneError::dlsym_error("f", "libx.so"), &SceneError::method, "f"},
      {"dlsym path", SceneError::dlsym_error("f", "libx.so"), &SceneError::path, "libx.so"},
      {"a field the kind lacks", SceneError::load_json_failed("/a.json", "bad"),
       &SceneError::variable, ""},
      {"a kind without payload", SceneError::of(SceneErrorKind::SyncPolicy), &SceneError::text, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ((row.error.*row.field)(), row.expected);
  }
}

TEST(ErrorChainTest, RenderingsOfOneElement) {
  // A chain of one element has no causes, so report() adds no "Caused by:" section and all three
  // renderings agree.
  Error error = Error::text("get module failed");
  EXPECT_EQ(error.outermost(), "get module failed");
  EXPECT_EQ(error.joined(), "get module failed");
  EXPECT_EQ(error.report(), "get module failed");
}

TEST(ErrorChainTest, ContextsGoInFrontOfTheRootCause) {
  // The && overload of context() returns the chain itself, so the call works on a temporary; the &
  // overload then adds a second context to the named object in place.
  Error error = Error::io(ENOENT, "open", "/x.json")
                    .context("failed to read plugin policy json from file /x.json");
  error.context("failed to add");
  EXPECT_EQ(error.outermost(), "failed to add");
  // joined() runs outermost first: the last context added comes first, and the root's system text
  // comes last.
  EXPECT_EQ(error.joined(),
            "failed to add: failed to read plugin policy json from file /x.json: No such file or "
            "directory (os error 2)");
  EXPECT_EQ(error.root().kind, ErrorElementKind::Io);
}

TEST(ErrorChainTest, ReportWithOneCauseIsIndentedByFourBlanks) {
  Error error = Error::text("line one\nline two").context("outer");
  // A single cause gets no number, and each line of its text is indented by four blanks.
  EXPECT_EQ(error.report(), "outer\n\nCaused by:\n    line one\n    line two");
}

TEST(ErrorChainTest, ReportWithSeveralCausesIsNumbered) {
  Error error = Error::json("expected value at line 1 column 1")
                    .context("failed to deserialize policy")
                    .context("failed to load base_on policy from /tmp/a.json");
  // With two or more causes, each one is numbered from 0 in chain order after the outermost text.
  EXPECT_EQ(error.report(),
            "failed to load base_on policy from /tmp/a.json\n\nCaused by:\n"
            "    0: failed to deserialize policy\n"
            "    1: expected value at line 1 column 1");
  Error multi = Error::text("a\nb").context("mid").context("top");
  // A continuation line lines up under its text: four blanks plus the width of "1: " gives seven.
  EXPECT_EQ(multi.report(), "top\n\nCaused by:\n    0: mid\n    1: a\n       b");
}

TEST(ErrorChainTest, DetailedRenderingNamesEveryContextAndKind) {
  Error error = Error::scene(SceneError::variable_not_found("box_list"))
                    .context("when matching box variable");
  // detailed() nests the cause inside its context and shows a SceneError by its debug form.
  EXPECT_EQ(error.detailed(),
            "Context { context: \"when matching box variable\", source: "
            "VariableNotFound(\"box_list\") }");
  // Only substrings are checked for an I/O root, so its exact nesting is left open here.
  Error io = Error::io(ENOENT, "open", "/x.json").context("when loading box list");
  EXPECT_NE(io.detailed().find("when loading box list"), std::string::npos);
  EXPECT_NE(io.detailed().find("No such file or directory"), std::string::npos);
}

// The failed system call and its path travel with an I/O error as fields: the renderings that
// callers and logs know stay as they were, and system_calls() names them.
TEST(ErrorChainTest, AnIoErrorCarriesItsCallAndPath) {
  Error error = Error::io(ENOSPC, "renameat", "/etc/trelis-scene/policy/.qel_boxctl.policy.tmp1")
                    .context("failed to save policy data");
  // joined() leaves out the call and the path; only the system's text for ENOSPC appears.
  EXPECT_EQ(error.joined(), "failed to save policy data: No space left on device (os error 28)");
  EXPECT_EQ(error.root().call, "renameat");
  EXPECT_EQ(error.root().path, "/etc/trelis-scene/policy/.qel_boxctl.policy.tmp1");
  // system_calls() puts the call and the path in front of the element's text as "<call> <path>:
  // <text>".
  EXPECT_EQ(error.system_calls(),
            std::vector<std::string>{"renameat /etc/trelis-scene/policy/.qel_boxctl.policy.tmp1: "
                                     "No space left on device (os error 28)"});
  // A chain without an Io element has no calls to list.
  EXPECT_EQ(Error::text("plain").system_calls(), std::vector<std::string>{});
}

// The file an element is about travels as a field, as the call's path does: a load context, a
// refusal and a reading error name it without a text of the chain changing; names() finds it.
TEST(ErrorChainTest, TheFileAnElementIsAboutIsAField) {
  struct Row {
    const char* name;
    Error error;
    std::string joined;
    bool names_file;
  };
  const std::string file = "/etc/trelis-scene/config.json";
  // Every row renders the same joined() text whether or not a path was recorded, and only names()
  // tells them apart.
  const Row rows[] = {
      {"an I/O error", Error::io(ENOENT, "open", file).context("failed to load config from file"),
       "failed to load config from file: No such file or directory (os error 2)", true},
      {"a load context", Error::json("bad").context("falied to deserialize config data", file),
       "falied to deserialize config data: bad", true},
      {"a refusal", Error::text("refusing to read it", file), "refusing to read it", true},
      {"a reading error", Error::json("bad at line 1 column 1").about_file(file),
       "bad at line 1 column 1", true},
      {"another file", Error::io(ENOENT, "open", "/etc/other").about_file(file),
       "No such file or directory (os error 2)", false},
      {"no file", Error::text("plain").context("in front"), "in front: plain", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.error.joined(), row.joined);
    EXPECT_EQ(row.error.names(file), row.names_file);
  }
  // An empty path field means "no file", so asking for the empty path matches no element.
  EXPECT_FALSE(Error::text("plain").names("")) << "no element is about the empty path";
}

// A reading error keeps where the reading stopped beside its text.
TEST(ErrorChainTest, AReadingErrorCarriesWhereItStopped) {
  // json_at appends the position to the message for display, but keeps the bare message and the 10
  // consumed bytes in the stop.
  Error error = Error::json_at("Invalid value.", " at line 1 column 10", 10);
  EXPECT_EQ(error.joined(), "Invalid value. at line 1 column 10");
  EXPECT_EQ(error.root().kind, ErrorElementKind::Json);
  EXPECT_EQ(error.root().stop, (ReadingStop{10, "Invalid value."}));
  // json() is given no position, so it leaves stop empty.
  EXPECT_EQ(Error::json("no place").root().stop, std::nullopt);
}

TEST(FailureCodeTest, OnlyTheRootCauseDecidesTheCode) {
  struct Row {  // NOLINT(cppcoreguidelines-pro-type-member-init): a table's row, set whole
    const char* name;
    Error error;
    int code;
  };
  // The rows show that contexts never change the code: the kind of the root decides it, and any
  // root that is not a SceneError gives 1.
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
  // The outer element is CStrUtf8Error's message "invalid utf-8 cstr", joined to the decoding text
  // that sits below it as the cause.
  EXPECT_EQ(error.joined(), "invalid utf-8 cstr: invalid utf-8 sequence of 1 bytes from index 1");
}

}  // namespace
}  // namespace trelis

// Error chains: a root cause (a SceneError or a platform failure) with context messages in front.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error/scene_error.hpp"

namespace trelis {

// What one element of a chain is.
enum class ErrorElementKind {
  Context,  // a context message added by a caller; has no kind
  Scene,    // a classified SceneError
  Io,       // an operating-system I/O error
  Json,     // a JSON reader or writer error, with its position
  Utf8,     // a UTF-8 decoding error
  Text,     // an error made from a text alone
};

// Where a reading of a JSON text stopped: a reader's error carries it beside its text, which
// shows it as " at line L column C".
struct ReadingStop {
  std::size_t consumed = 0;  // the bytes read, up to and including the one the error points at
  std::string message;       // the error's text without its position
  bool operator==(const ReadingStop&) const = default;
};

struct ErrorElement {
  ErrorElementKind kind{};
  std::string text;                 // the element's own message
  std::optional<SceneError> scene;  // set for ErrorElementKind::Scene
  std::string call;                 // for ErrorElementKind::Io: the failing system call
  // The file the element is about, shown by no rendering: for ErrorElementKind::Io the path the
  // failing call was given; for a context, the file being loaded; for a refusal or a reading
  // error, the file refused or read, when its maker knows it. Empty: none.
  std::string path;
  std::optional<ReadingStop> stop;  // for a JSON reader's error: where the reading stopped
};

// An ordered error chain, outermost element first. It always holds at least one element.
class [[nodiscard]] Error {
 public:
  static Error scene(SceneError error);
  // An I/O error from errno `errnum`, shown as the system's text, e.g.
  // "No such file or directory (os error 2)"; `call` and `path` name the system call that failed
  // and the path it was given (see ErrorElement), shown by system_calls().
  static Error io(int errnum, std::string call, std::string path);
  static Error json(std::string message);
  // A JSON reader's error: `message` followed by `position` (" at line L column C"), which points
  // at the byte where the reading stopped, after `consumed` bytes (kept as the element's stop).
  static Error json_at(std::string message, std::string_view position, std::size_t consumed);
  static Error utf8(std::string message);
  // An error made from `message` alone; `path` names the file it is about (see ErrorElement).
  static Error text(std::string message, std::string path = {});
  // `CStrUtf8Error` with the decoding error as its cause.
  static Error cstr_utf8(std::string decode_error);

  // Puts a context element in front of the chain; `path` names the file it is about (the file
  // being loaded, say), which no rendering shows.
  Error& context(std::string message, std::string path = {}) &;
  Error&& context(std::string message, std::string path = {}) &&;
  // Records `path` as the file the root cause is about, when it names none (a reading error of
  // the file's text, say). No rendering shows it.
  Error& about_file(std::string path) &;
  Error&& about_file(std::string path) &&;

  const std::vector<ErrorElement>& elements() const { return elements_; }
  const ErrorElement& root() const { return elements_.back(); }
  // The SceneError of the root cause, if the root cause is one.
  const SceneError* root_scene() const;
  // Whether an element of the chain is about the file `path` (its path field).
  bool names(std::string_view path) const;

  // The outermost element's text alone.
  std::string outermost() const;
  // All texts, outermost first, joined with ": ".
  std::string joined() const;
  // The outermost text, then "\n\nCaused by:" and the further elements, one per line.
  std::string report() const;
  // A structured rendering: each context with its cause nested inside it, kinds by name.
  std::string detailed() const;
  // The failed system calls of the chain, outermost first, each as "<call> <path>: <text>", for
  // example "renameat /etc/trelis-scene/policy/.qel_boxctl.policy.tmp0123456789ab: No space left
  // on device (os error 28)" (the renderings above, which callers and logs know, leave them out).
  std::vector<std::string> system_calls() const;

 private:
  explicit Error(ErrorElement element) { elements_.push_back(std::move(element)); }
  std::vector<ErrorElement> elements_;
};

// `failure` under the context `context`, or unchanged when `context` is empty (a caller whose
// wording adds none there).
Error in_context(Error failure, std::string_view context);

// The result code of a failure's root cause: the kind's code for a SceneError, 1 (kOtherFailure)
// for anything else.
int failure_code(const Error& error);

// A T, or the error chain of why there is none. The type itself is [[nodiscard]], so a call whose
// Result or Status is dropped fails to build (-Werror), whatever the function's declaration says;
// a result dropped on purpose is cast to void, with the reason beside it.
template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using std::expected<T, Error>::expected;
  using std::expected<T, Error>::operator=;
};
using Status = Result<void>;

}  // namespace trelis

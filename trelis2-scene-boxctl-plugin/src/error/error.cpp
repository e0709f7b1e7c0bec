/*
 * Builds and renders layered errors. An Error is a vector of ErrorElements: the factories each
 * make an error of one kind, and context() and cstr_utf8 insert elements in front, so the front
 * element is the outermost and each later one is its cause. joined, report and detailed render the
 * chain on one line, as a multi-line "Caused by" list, and as a nested form built from the root
 * cause outwards. system_calls lists the failed calls of the Io elements, and failure_code maps
 * the root's scene error to a code.
 */
#include "error/error.hpp"

#include <cstdio>

#include "text/os_error.hpp"
#include "text/quoting.hpp"

namespace trelis {
namespace {

// Fills only kind, text and scene; call, path and stop keep their defaults for the factories to
// set.
ErrorElement element(ErrorElementKind kind, std::string text,
                     std::optional<SceneError> scene = std::nullopt) {
  ErrorElement made;
  made.kind = kind;
  made.text = std::move(text);
  made.scene = std::move(scene);
  return made;
}

}  // namespace

// The message is read before `error` is moved into the element.
Error Error::scene(SceneError error) {
  std::string text = error.message();
  return Error(element(ErrorElementKind::Scene, std::move(text), std::move(error)));
}

// The element's text is only the OS message for errnum; call and path are kept apart, so joined
// shows neither, while system_calls prints both.
Error Error::io(int errnum, std::string call, std::string path) {
  ErrorElement failure = element(ErrorElementKind::Io, os_error_text(errnum));
  failure.call = std::move(call);
  failure.path = std::move(path);
  return Error(std::move(failure));
}

Error Error::json(std::string message) {
  return Error(element(ErrorElementKind::Json, std::move(message)));
}

Error Error::json_at(std::string message, std::string_view position, std::size_t consumed) {
  ErrorElement failure = element(ErrorElementKind::Json, message + std::string(position));
  failure.stop = ReadingStop{consumed, std::move(message)};
  return Error(std::move(failure));
}

Error Error::utf8(std::string message) {
  return Error(element(ErrorElementKind::Utf8, std::move(message)));
}

Error Error::text(std::string message, std::string path) {
  ErrorElement failure = element(ErrorElementKind::Text, std::move(message));
  failure.path = std::move(path);
  return Error(std::move(failure));
}

// The Scene element goes in front of the Utf8 element, so joined reads the scene message first,
// then the decode error.
Error Error::cstr_utf8(std::string decode_error) {
  Error error = utf8(std::move(decode_error));
  SceneError kind = SceneError::of(SceneErrorKind::CStrUtf8Error);
  std::string text = kind.message();
  error.elements_.insert(error.elements_.begin(),
                         element(ErrorElementKind::Scene, std::move(text), std::move(kind)));
  return error;
}

// Inserted at the front, so the newest context is the outermost and begins joined, report and
// outermost.
Error& Error::context(std::string message, std::string path) & {
  ErrorElement made = element(ErrorElementKind::Context, std::move(message));
  made.path = std::move(path);
  elements_.insert(elements_.begin(), std::move(made));
  return *this;
}

// Allows chaining on a temporary, as in std::move(e).context(...).
Error&& Error::context(std::string message, std::string path) && {
  context(std::move(message), std::move(path));
  return std::move(*this);
}

// Sets the path of the last element only when it has none, so a path set earlier is kept; each
// factory here makes at least one element for back() to use.
Error& Error::about_file(std::string path) & {
  if (elements_.back().path.empty()) elements_.back().path = std::move(path);
  return *this;
}

Error&& Error::about_file(std::string path) && {
  about_file(std::move(path));
  return std::move(*this);
}

// Elements without a path never match, even when `path` is empty.
bool Error::names(std::string_view path) const {
  for (const ErrorElement& e : elements_) {
    if (!e.path.empty() && e.path == path) return true;
  }
  return false;
}

const SceneError* Error::root_scene() const {
  const ErrorElement& r = root();
  return r.scene ? &*r.scene : nullptr;
}

std::string Error::outermost() const {
  return elements_.front().text;
}

// For example, a context "failed to read plugin policy json from file p" over an Io element "No
// such file or directory (os error 2)" joins as "failed to read plugin policy json from file p: No
// such file or directory (os error 2)".
std::string Error::joined() const {
  std::string out = elements_.front().text;
  for (std::size_t i = 1; i < elements_.size(); ++i) {
    out += ": ";
    out += elements_[i].text;
  }
  return out;
}

namespace {

// Appends `text`, continuing each further line with `indent` blanks.
void append_indented(std::string& out, const std::string& text, std::size_t indent) {
  for (char c : text) {
    out += c;
    if (c == '\n') out.append(indent, ' ');
  }
}

}  // namespace

// With two elements the cause is indented by four blanks and not numbered. With more, causes are
// numbered from 0, right-aligned in five columns and followed by ": ", so their further lines are
// indented by seven blanks to line up.
std::string Error::report() const {
  std::string out = elements_.front().text;
  if (elements_.size() == 1) return out;
  out += "\n\nCaused by:";
  const bool numbered = elements_.size() > 2;
  for (std::size_t i = 1; i < elements_.size(); ++i) {
    out += '\n';
    if (numbered) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%5zu: ", i - 1);
      out += buf;
      append_indented(out, elements_[i].text, 7);
    } else {
      out += "    ";
      append_indented(out, elements_[i].text, 4);
    }
  }
  return out;
}

std::string Error::detailed() const {
  // Built from the root cause outwards: each context wraps the rendering of its cause.
  std::string inner;
  // `n-- > 0` walks from the last element to the first without an unsigned wrap below zero.
  for (std::size_t n = elements_.size(); n-- > 0;) {
    const ErrorElement& e = elements_[n];
    switch (e.kind) {
      case ErrorElementKind::Context:
        inner = "Context { context: " + debug_quoted(e.text) + ", source: " + inner + " }";
        break;
      case ErrorElementKind::Scene:
        // A scene element with nothing inside it prints its debug form alone; otherwise it wraps
        // the cause in parentheses.
        inner = inner.empty() ? e.scene->debug() : e.scene->debug() + "(" + inner + ")";
        break;
      case ErrorElementKind::Io:
        inner = "Io(" + debug_quoted(e.text) + ")";
        break;
      case ErrorElementKind::Json:
        inner = "Json(" + debug_quoted(e.text) + ")";
        break;
      case ErrorElementKind::Utf8:
        inner = "Utf8(" + debug_quoted(e.text) + ")";
        break;
      case ErrorElementKind::Text:
        inner = "Text(" + debug_quoted(e.text) + ")";
        break;
    }
  }
  return inner;
}

// An empty context adds no element.
Error in_context(Error failure, std::string_view context) {
  if (!context.empty()) failure.context(std::string(context));
  return failure;
}

// Uses the root scene error's code, or kOtherFailure when the root has no scene error.
int failure_code(const Error& error) {
  const SceneError* root = error.root_scene();
  return root ? root->code() : kOtherFailure;
}

// Produces one line per Io element that has a call, as "call path: text" (path left out when
// empty), from the outermost element inwards.
std::vector<std::string> Error::system_calls() const {
  std::vector<std::string> calls;
  for (const ErrorElement& e : elements_) {
    if (e.kind != ErrorElementKind::Io || e.call.empty()) continue;
    std::string line = e.call;
    if (!e.path.empty()) line.append(" ").append(e.path);
    calls.push_back(line + ": " + e.text);
  }
  return calls;
}

}  // namespace trelis

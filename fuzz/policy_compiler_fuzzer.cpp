// The compiler behind the unsafe-text check, on every document that loads: a document that the
// check lets through compiles to text with the same line structure as its skeleton, the same
// document with every free text replaced by a plain word. So no text of a document can add,
// remove or disguise a line: the lines are the same in number, and the blank lines and the
// marker lines ("#..." and "%...") stand at the same places with the same markers.
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "compiler/compiler.hpp"
#include "compiler/unsafe_policy_text.hpp"
#include "document/policy_json.hpp"
#include "fuzz_check.hpp"

namespace {

using trelis::Module;
using trelis::NamedModule;
using trelis::Policy;

// A plain word for a non-empty text; empty texts stay empty (the compiler treats them apart).
void plain(std::string& text, const char* word) {
  if (!text.empty()) text = word;
}

void plain_all(std::vector<std::string>& texts, const char* word) {
  for (std::string& text : texts) plain(text, word);
}

// Replaces the free texts of `module`; keeps the module key and type, variable names and
// kinds, and a subject or object of "*", which decide the structure.
void skeleton(Module& module) {
  plain(module.addon, "a");
  for (trelis::PolicyRule& rule : module.rules) {
    plain(rule.operation, "o");
    plain(rule.user, "u");
    if (rule.subject != "*") plain(rule.subject, "s");
    if (rule.object != "*") plain(rule.object, "b");
    plain(rule.object_type, "t");
    plain_all(rule.permission, "p");
    plain(rule.func, "f");
  }
  for (trelis::Variable& variable : module.variables) {
    std::visit(
        [](auto& value) {
          using Kind = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<Kind, trelis::vars::Box>) {
            for (trelis::BoxItem& box : value.value) {
              if (box.username != "root") plain(box.username, "u");
              plain(box.box_name, "b");
            }
          } else if constexpr (std::is_same_v<Kind, trelis::vars::Username> ||
                               std::is_same_v<Kind, trelis::vars::Kmod> ||
                               std::is_same_v<Kind, trelis::vars::Path> ||
                               std::is_same_v<Kind, trelis::vars::Package> ||
                               std::is_same_v<Kind, trelis::vars::Func> ||
                               std::is_same_v<Kind, trelis::vars::PathPackage>) {
            plain_all(value.value, "v");
          }
        },
        variable.value);
  }
  for (NamedModule& entry : module.modules) skeleton(entry.module);
}

// Each line's place in the structure: blank, a marker line with its marker, or any other line.
std::vector<std::string> structure_of(const std::string& text) {
  static const char* const kMarkers[] = {
      "#@NAMESPACE", "#@VARIABLES",     "#@RULES",      "%SECTION ",
      "%ENDSEC",     "# rules start: ", "# rules end: "};
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    std::string kind = line.empty() ? "blank" : "other";
    if (line.starts_with('#') || line.starts_with('%')) {
      kind = "unknown marker";
      for (const char* marker : kMarkers) {
        if (line.starts_with(marker)) kind = marker;
      }
    }
    lines.push_back(kind);
    start = end + 1;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto policy = trelis::parse_policy(trelis::fuzz::text_of(data, size));
  if (!policy || trelis::find_unsafe_policy_text(*policy)) return 0;
  Policy plain_policy = *policy;
  if (!plain_policy.scene.empty()) plain_policy.scene = "s";
  for (NamedModule& entry : plain_policy.modules) skeleton(entry.module);

  std::string text = trelis::render_text(trelis::build_context(*policy));
  std::string plain_text = trelis::render_text(trelis::build_context(plain_policy));
  trelis::fuzz::check(structure_of(text) == structure_of(plain_text),
                      "an accepted document's text changes the line structure");
  return 0;
}

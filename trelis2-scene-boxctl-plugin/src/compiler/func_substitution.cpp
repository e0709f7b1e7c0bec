#include "compiler/func_substitution.hpp"

namespace trelis {

namespace {

std::string quoted_joined(const std::vector<std::string>& values) {
  std::string text = "\"";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) text += ',';
    text += values[i];
  }
  text += '"';
  return text;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (std::size_t at = text.find(from); at != std::string_view::npos;
       at = text.find(from, start)) {
    out.append(text, start, at - start);
    out.append(to);
    start = at + from.size();
  }
  out.append(text, start);
  return out;
}

}  // namespace

std::vector<FuncReplacement> func_replacements(const std::vector<Variable>& variables) {
  std::vector<FuncReplacement> replacements;
  for (const Variable& variable : variables) {
    if (const auto* func = std::get_if<vars::Func>(&variable.value)) {
      replacements.push_back({"@@" + variable.name + "@@", quoted_joined(func->value)});
    }
  }
  return replacements;
}

std::string substitute_funcs(std::string_view func,
                             const std::vector<FuncReplacement>& replacements) {
  std::string text(func);
  for (const FuncReplacement& replacement : replacements) {
    if (text.find(replacement.placeholder) == std::string::npos) continue;
    text = replace_all(text, replacement.placeholder, replacement.text);
  }
  return text;
}

}  // namespace trelis

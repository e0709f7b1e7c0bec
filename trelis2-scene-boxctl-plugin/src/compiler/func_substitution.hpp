// Substitution of "@@name@@" placeholders in a rule's func by the values of a module's func
// variables.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "document/policy.hpp"

namespace trelis {

// One func variable as substitution uses it.
struct FuncReplacement {
  std::string placeholder;  // "@@" + name + "@@"
  std::string text;         // the values joined with ",", in double quotes
};

// The func variables (kind Func) of `variables`, in their order. Never fails.
[[nodiscard]] std::vector<FuncReplacement> func_replacements(
    const std::vector<Variable>& variables);

// `func` with, for each replacement in turn, every occurrence of its placeholder replaced, left to
// right, without rescanning replaced text. Unknown placeholders stay. Never fails.
[[nodiscard]] std::string substitute_funcs(std::string_view func,
                                           const std::vector<FuncReplacement>& replacements);

}  // namespace trelis

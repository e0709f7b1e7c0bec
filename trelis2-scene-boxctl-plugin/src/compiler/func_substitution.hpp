// Substitution of "@@name@@" placeholders in a rule's func by the values of a module's func
// variables.
#pragma once

#include <cstddef>
#include <optional>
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

// The most text that substitution may search and build for the rules of one document, all
// together: a real document needs a few kilobytes, while each func variable that repeats the one
// before doubles what a small document makes it build.
inline constexpr std::size_t kMaxSubstitutionBytes = std::size_t{16} << 20;

// What substituting `func` as the compiler does costs: the length of every text that a
// replacement searches for its placeholder, and of every text that it builds; nothing when the
// func is written as it is (no replacements, or no "@@"). Computed one replacement at a time
// from the lengths before its text is built: nothing at all, having built no text longer than
// `room`, when the cost would be more than `room`.
[[nodiscard]] std::optional<std::size_t> substitution_cost(
    std::string_view func, const std::vector<FuncReplacement>& replacements, std::size_t room);

// What is left of kMaxSubstitutionBytes while the rules of one document are substituted.
class SubstitutionBudget {
 public:
  // Spends the cost of substituting `func`; false, leaving nothing, when it costs more than is
  // left.
  [[nodiscard]] bool spend(std::string_view func, const std::vector<FuncReplacement>& replacements);

 private:
  std::size_t left_ = kMaxSubstitutionBytes;
};

// Whether substituting the funcs of every rule that `policy` compiles (those with permissions)
// stays within kMaxSubstitutionBytes. Never fails.
[[nodiscard]] bool substitution_fits(const Policy& policy);

}  // namespace trelis

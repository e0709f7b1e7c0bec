/*
 * Fills "@@name@@" placeholders in rule funcs with the values of a module's Func variables and
 * bounds the work that substitution does. func_replacements turns the Func variables into pairs,
 * and substitute_funcs applies them in order, each to the text left by the ones before.
 * substitution_cost replays that sequence using lengths only, stopping before it would build any
 * text longer than the room given. SubstitutionBudget deducts those costs from one shared
 * allowance, and substitution_fits walks a policy's modules, nested ones first, charging every
 * rule that has permissions.
 */
#include "compiler/func_substitution.hpp"

namespace trelis {

namespace {

// {"a","b"} gives "\"a,b\"" and {} gives "\"\"". The values are joined as they are.
std::string quoted_joined(const std::vector<std::string>& values) {
  std::string text = "\"";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) text += ',';
    text += values[i];
  }
  text += '"';
  return text;
}

// Each match resumes the search just past the match, so inserted text is never searched again.
// "@@a@@a@@" with "@@a@@" → "\"1\"" gives "\"1\"a@@".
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

// How often replace_all finds `from` in `text`.
std::size_t occurrences(std::string_view text, std::string_view from) {
  std::size_t count = 0;
  for (std::size_t at = text.find(from); at != std::string_view::npos;
       at = text.find(from, at + from.size())) {
    ++count;
  }
  return count;
}

// Adds `bytes` to `cost`; false when the sum would be more than `room`.
bool add_cost(std::size_t& cost, std::size_t bytes, std::size_t room) {
  // cost never exceeds room, so room - cost cannot wrap, and comparing with it avoids computing
  // cost + bytes. With room 16 and cost 10, adding 7 fails because 7 > 6.
  if (bytes > room - cost) return false;
  cost += bytes;
  return true;
}

// Nested modules are charged before this module's own rules, all against the same budget.
bool module_fits(const Module& module, SubstitutionBudget& budget) {
  for (const NamedModule& nested : module.modules) {
    if (!module_fits(nested.module, budget)) return false;
  }
  // Built from this module's variables only, so the rules of a nested module use the nested
  // module's variables, not its parent's.
  const std::vector<FuncReplacement> funcs = func_replacements(module.variables);
  for (const PolicyRule& rule : module.rules) {
    // Rules with empty permission lists are not written, so they spend nothing.
    if (!rule.permission.empty() && !budget.spend(rule.func, funcs)) return false;
  }
  return true;
}

}  // namespace

// Only Func variables become replacements, and a variable of another kind with the same name is
// skipped. Their order is kept because later replacements see the results of earlier ones.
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
    // Skipping absent placeholders avoids a copy and gives the same result.
    if (text.find(replacement.placeholder) == std::string::npos) continue;
    text = replace_all(text, replacement.placeholder, replacement.text);
  }
  return text;
}

std::optional<std::size_t> substitution_cost(std::string_view func,
                                             const std::vector<FuncReplacement>& replacements,
                                             std::size_t room) {
  // This case leaves the func unchanged, so it is free even when room is 0.
  if (replacements.empty() || func.find("@@") == std::string_view::npos) return 0;
  std::string text(func);
  std::size_t cost = 0;
  for (const FuncReplacement& replacement : replacements) {
    // Every replacement searches the current text once, found or not. "@@h@@" with g then h costs
    // 5 + 5 + 3.
    if (!add_cost(cost, text.size(), room)) return std::nullopt;
    const std::size_t count = occurrences(text, replacement.placeholder);
    if (count == 0) continue;
    const std::size_t inserted = replacement.text.size();
    // Guards count * inserted before it is computed; an empty value only shrinks the text.
    if (inserted != 0 && count > room / inserted) return std::nullopt;
    // Neither text.size() nor count * inserted is more than room: nothing overflows.
    const std::size_t length =
        text.size() - count * replacement.placeholder.size() + count * inserted;
    // The built text is charged before it is built, so a refused cost never allocates a text
    // longer than room.
    if (!add_cost(cost, length, room)) return std::nullopt;
    // The next replacement searches this result, which is what makes chained variables cost, and
    // build, more at each step.
    text = replace_all(text, replacement.placeholder, replacement.text);
  }
  return cost;
}

bool SubstitutionBudget::spend(std::string_view func,
                               const std::vector<FuncReplacement>& replacements) {
  // The room is whatever is left, so the cost of each rule is bounded by what earlier rules spent.
  const std::optional<std::size_t> cost = substitution_cost(func, replacements, left_);
  // After a refusal left_ is 0: later funcs with a placeholder and a replacement fail, and only
  // free funcs still succeed.
  left_ = cost ? left_ - *cost : 0;
  return cost.has_value();
}

bool substitution_fits(const Policy& policy) {
  // A fresh budget for each call, shared by every module and rule of the policy.
  SubstitutionBudget budget;
  for (const NamedModule& entry : policy.modules) {
    if (!module_fits(entry.module, budget)) return false;
  }
  return true;
}

}  // namespace trelis

// Laying one scene policy document over another, in memory.
#pragma once

#include "cmd/breadcrumb.hpp"
#include "document/document.hpp"

namespace trelis::tool {

// Takes the document-level fields of `add` and merges the modules that both documents have;
// modules only `add` has are not copied. Cannot fail; problems become warnings.
void merge_policy(Policy& base, const Policy& add, Breadcrumb& breadcrumb);

// Takes type, enabled, interactive and addon of `add`, forms the sorted union of the rules,
// merges the variables and sub-modules that both have. Cannot fail.
void merge_module(Module& base, const Module& add, Breadcrumb& breadcrumb);

// Merges the values of two variables of the same name. Cannot fail.
void merge_variable(Variable& base, const Variable& add, Breadcrumb& breadcrumb);

// Lists become the sorted union without repetitions (for boxes one entry per user and box, hide
// false first); Text, Integer and Boolean take `add`'s value. Values of different kinds, and
// Pvid and Netcard lists, are left unchanged with a warning. Cannot fail.
void merge_value(VariableTypes& base, const VariableTypes& add, Breadcrumb& breadcrumb);

}  // namespace trelis::tool

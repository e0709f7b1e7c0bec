// One compilation of a scene document, and the change lists it records for deployment.
#pragma once

#include <string>
#include <vector>

#include "document/policy.hpp"

namespace trelis {

// A section whose rules changed and must be recompiled.
struct UpdatedSection {
  std::string scene;
  std::string name;  // the section name: scene + "_" + module key
  bool operator==(const UpdatedSection&) const = default;

  // UpdatedSection { scene: "demo", name: "demo_net" }
  std::string debug() const;
};

// A module's dynamic boolean whose value must be set in the kernel.
struct UpdatedDynamicVariable {
  std::string scene;
  std::string name;  // the module key
  bool value = false;
  bool operator==(const UpdatedDynamicVariable&) const = default;

  // UpdatedDynamicVariable { scene: "demo", name: "boxctl", value: true }
  std::string debug() const;
};

// What an incremental deployment pushes to the kernel, in walk order (a module before the
// modules nested in it).
struct ChangeLists {
  std::vector<UpdatedDynamicVariable> dynamic_updates;
  std::vector<UpdatedSection> section_updates;
  bool operator==(const ChangeLists&) const = default;
};

// Made from one document by build_context; the text is written from it by write_text or
// render_text, the change lists go to the deployment. It refers to the document, which must
// outlive it.
struct CompileContext {
  const Policy& policy;
  bool boxctl_enabled = false;  // `enabled` of the top-level module with key "boxctl"
  ChangeLists changes;
};

}  // namespace trelis

// The state of one policy text compilation and the change lists it records for deployment.
#pragma once

#include <string>
#include <vector>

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

// Created from one document by build_context, consumed by render_text or by the deployment.
struct CompileContext {
  std::string scene;
  std::vector<std::string> module_path;   // keys of the modules being walked, outermost first
  std::vector<std::string> declarations;  // lines of the namespace part
  std::vector<std::string> rule_lines;    // elements of the rules part; one may hold several lines
  std::vector<UpdatedDynamicVariable> dynamic_updates;
  std::vector<UpdatedSection> section_updates;
  bool boxctl_enabled = false;  // `enabled` of the top-level module with key "boxctl"
};

}  // namespace trelis

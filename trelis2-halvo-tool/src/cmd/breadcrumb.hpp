// The place of a merge warning: scene, module types and variable name, joined with ".".
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace trelis::tool {

// Receives each finished warning line.
using WarningSink = std::function<void(const std::string&)>;

class Breadcrumb {
 public:
  explicit Breadcrumb(WarningSink warn) : warn_(std::move(warn)) {}

  void push(std::string element) { elements_.push_back(std::move(element)); }
  void pop() { elements_.pop_back(); }

  // The elements joined with ".", for example "demo.net.allowed_users".
  std::string joined() const;

  // Hands `message` followed by the joined breadcrumb to the warning sink.
  void warn(std::string_view message) const { warn_(std::string(message) + joined()); }

 private:
  WarningSink warn_;
  std::vector<std::string> elements_;
};

}  // namespace trelis::tool

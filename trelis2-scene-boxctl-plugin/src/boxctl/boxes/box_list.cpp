/*
 * Reads and edits the box list held in the box module of a scene document. read_box_list loads the
 * document afresh from its fixed path. The editing functions share box_list_of, which finds the
 * list inside a Policy already in memory and returns a pointer into it, so their edits change that
 * Policy in place. Every edit matches an entry by username and box name together, compared
 * exactly, and acts on the first match only.
 */
#include "boxctl/boxes/box_list.hpp"

#include <algorithm>

#include "document/policy_value.hpp"
#include "document/scene_paths.hpp"

namespace trelis {
namespace {

// Builds the predicate for find_if. The lambda holds references to both strings, so it must be
// used while they are alive, as each caller here does within the same statement.
auto same_box(const std::string& username, const std::string& box_name) {
  return
      [&](const BoxItem& item) { return item.username == username && item.box_name == box_name; };
}

}  // namespace

Result<std::vector<BoxItem>> read_box_list() {
  auto document = load_policy_value(paths::kSceneDocument);
  if (!document)
    return std::unexpected(std::move(document.error()).context("when loading box list"));
  auto list = select_box_list(*document);
  if (!list) {
    return std::unexpected(Error::scene(SceneError::variable_not_found(kBoxList))
                               .context("when matching box variable"));
  }
  return std::move(*list);
}

Result<std::vector<BoxItem>*> box_list_of(Policy& policy, const std::string& context) {
  Module* module = find_in(policy.modules, kBoxModule);
  if (module == nullptr) return std::unexpected(Error::text("box module not found"));
  Variable* variable = find_variable(*module, kBoxList);
  // A variable named box_list that holds another kind of value fails the same way as a missing
  // one.
  auto* boxes = variable != nullptr ? std::get_if<vars::Box>(&variable->value) : nullptr;
  if (boxes == nullptr) {
    return std::unexpected(Error::scene(SceneError::variable_not_found(kBoxList)).context(context));
  }
  return &boxes->value;
}

Status set_box_attr(Policy& policy, const BoxItem& entry) {
  auto boxes = box_list_of(policy, "when matching box");
  if (!boxes) return std::unexpected(std::move(boxes.error()));
  std::vector<BoxItem>& list = **boxes;
  auto found = std::find_if(list.begin(), list.end(), same_box(entry.username, entry.box_name));
  if (found != list.end() && found->hide == entry.hide) {
    return std::unexpected(Error::scene(SceneError::value_already_exists(kBoxList, entry.debug()))
                               .context("when adding box"));
  }
  // Erasing and then appending moves a changed entry to the end:
  // [{alice,work,true},{bob,home,false}] with {alice,work,false} gives
  // [{bob,home,false},{alice,work,false}].
  if (found != list.end()) list.erase(found);
  list.push_back(entry);
  return {};
}

Status remove_box_entry(Policy& policy, const std::string& username, const std::string& box_name) {
  auto boxes = box_list_of(policy, "when matching box");
  if (!boxes) return std::unexpected(std::move(boxes.error()));
  std::vector<BoxItem>& list = **boxes;
  auto found = std::find_if(list.begin(), list.end(), same_box(username, box_name));
  if (found == list.end()) {
    // The error always shows hide as false, since only the names are known here.
    BoxItem missing{username, box_name, false};
    return std::unexpected(Error::scene(SceneError::value_not_exists(kBoxList, missing.debug()))
                               .context("when removing box"));
  }
  list.erase(found);
  return {};
}

}  // namespace trelis

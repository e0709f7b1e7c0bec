/*
 * Records an export call for the journal, telling a plug-in request from a direct call by the
 * caller's return address. in_plugin asks the dynamic loader which object holds that address and
 * compares its base name with the plug-in library; caller_operation picks the kind and the name
 * from that answer.
 */
#include "lib/caller_operation.hpp"

#include <dlfcn.h>

#include <string_view>

#include "io/file_io.hpp"

namespace trelis {
namespace {

constexpr std::string_view kPluginLibrary = "libtrelis_scene_boxctl_plugin.so.0";
constexpr std::string_view kPluginMethodPrefix = "trelis_scene_plugin_boxctl_";

// Whether `address` lies in the code of the plug-in, as the dynamic loader knows its objects.
bool in_plugin(const void* address) {
  Dl_info info{};
  // A null address, an address dladdr cannot place, or an object with no file name all count as
  // outside the plug-in.
  if (address == nullptr || ::dladdr(address, &info) == 0 || info.dli_fname == nullptr)
    return false;
  return base_name(info.dli_fname) == kPluginLibrary;
}

}  // namespace

JournalOperation caller_operation(const void* return_address, const char* name,
                                  std::vector<std::string> arguments) {
  JournalOperation operation;
  operation.arguments.assign(arguments.begin(), arguments.end());
  if (in_plugin(return_address)) {
    operation.kind = JournalOperationKind::Request;
    operation.name = std::string(kPluginMethodPrefix) + name;
  } else {
    operation.kind = JournalOperationKind::Export;
    operation.name = name;
  }
  return operation;
}

}  // namespace trelis

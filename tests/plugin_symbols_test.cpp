// The plug-in exports its operations and the documented helpers, and nothing else.
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "run.hpp"

namespace {

using Names = std::set<std::string>;

// The defined dynamic symbols of `library`, demangled.
Names exported_names(const char* library) {
  // Checks the boxctl plug-in's dynamic symbol table and ELF dynamic section by running nm and
  // readelf on the built library and matching their text output. exported_names turns each nm line
  // into one demangled name. The first test compares the full set with the fourteen operations
  // plus the helper functions and classes, so any added or dropped export fails it. The second
  // test looks for the soname and the two needed libraries as exact readelf lines and requires
  // that no RPATH or RUNPATH entry exists. In the nm call, -D lists dynamic symbols,
  // --defined-only drops imported ones and -C demangles C++ names.
  auto nm = trelis::testing::run({"/usr/bin/nm", "-D", "--defined-only", "-C", library});
  EXPECT_EQ(nm.exit_code, 0) << nm.err;
  Names names;
  std::istringstream lines(nm.out);
  // The name starts after the second space. The inner find locates the first space and the outer
  // find the second, so "0000000000001a20 T parseBoxAttr(std::optional<int>)" keeps
  // "parseBoxAttr(std::optional<int>)", blanks inside a signature included.
  for (std::string line; std::getline(lines, line);) {
    // "<address> <type> <name>"; a demangled name may hold blanks.
    names.insert(line.substr(line.find(' ', line.find(' ') + 1) + 1));
  }
  return names;
}

TEST(PluginSymbols, ExactlyTheOperationsAndTheDocumentedHelpers) {
  // The operations show no parameter list because they have C names, while the helpers appear as
  // nm -C prints C++ signatures, including the [abi:cxx11] tag on getString.
  const Names expected = {
      "trelis_scene_plugin_boxctl_get_module_status",
      "trelis_scene_plugin_boxctl_get_module_status_from_conf",
      "trelis_scene_plugin_boxctl_set_module_status",
      "trelis_scene_plugin_boxctl_get_attr",
      "trelis_scene_plugin_boxctl_set_attr",
      "trelis_scene_plugin_boxctl_remove_box",
      "trelis_scene_plugin_boxctl_add_user_protect",
      "trelis_scene_plugin_boxctl_remove_user_protect",
      "trelis_scene_plugin_boxctl_is_user_protected",
      "trelis_scene_plugin_boxctl_remove_all_box",
      "trelis_scene_plugin_boxctl_remove_all_box_for_user",
      "trelis_scene_plugin_boxctl_remove_all_user_protect",
      "trelis_scene_plugin_boxctl_remove_all_policy",
      "trelis_scene_plugin_boxctl_remove_all_policy_for_user",
      "free_plugin_response(PluginResponse*)",
      "save_and_respond(_GVariant*, int, char const*)",
      "save_and_respond(_GVariant*, int, char const*, _GVariant*)",
      "save_and_respond_for_code(_GVariant*, int, char const*)",
      "parseBoxAttr(std::optional<int>)",
      "glib_helper::DictBuilder::DictBuilder()",
      "glib_helper::DictBuilder::DictBuilder(glib_helper::DictBuilder&&)",
      "glib_helper::DictBuilder::~DictBuilder()",
      "glib_helper::DictBuilder::operator=(glib_helper::DictBuilder&&)",
      "glib_helper::DictBuilder::addInt32(char const*, int)",
      "glib_helper::DictBuilder::addInt64(char const*, long)",
      "glib_helper::DictBuilder::addUint32(char const*, unsigned int)",
      "glib_helper::DictBuilder::addUint64(char const*, unsigned long)",
      "glib_helper::DictBuilder::addBool(char const*, bool)",
      "glib_helper::DictBuilder::addString(char const*, char const*)",
      "glib_helper::DictBuilder::addVariant(char const*, _GVariant*)",
      "glib_helper::DictBuilder::addVarDict(char const*, _GVariant*)",
      "glib_helper::DictBuilder::addVarArray(char const*, _GVariant*)",
      "glib_helper::DictBuilder::addStringArray(char const*, char const* const*, unsigned long)",
      "glib_helper::DictBuilder::build()",
      "glib_helper::DictView::init(_GVariant*)",
      "glib_helper::DictView::DictView(glib_helper::DictView&&)",
      "glib_helper::DictView::~DictView()",
      "glib_helper::DictView::operator=(glib_helper::DictView&&)",
      "glib_helper::DictView::getInt32(char const*) const",
      "glib_helper::DictView::getInt64(char const*) const",
      "glib_helper::DictView::getUint32(char const*) const",
      "glib_helper::DictView::getUint64(char const*) const",
      "glib_helper::DictView::getBool(char const*) const",
      "glib_helper::DictView::getString[abi:cxx11](char const*) const",
      "glib_helper::DictView::getVariant(char const*) const",
      "glib_helper::DictView::getVarDict(char const*) const",
      "glib_helper::DictView::getVarArray(char const*) const",
      "glib_helper::DictView::getStringArray(char const*, unsigned long*) const",
      "glib_helper::variant_array::loopWhile(_GVariant*, std::function<bool (long, _GVariant*)>)",
  };
  // Set equality reports unexpected and missing names alike in the failure output.
  EXPECT_EQ(exported_names(TRELIS_BOXCTL_PLUGIN), expected);
}

TEST(PluginSymbols, NamedBySonameAndLinkedToTheLibraryAndGlib) {
  auto readelf = trelis::testing::run({"/usr/bin/readelf", "-d", TRELIS_BOXCTL_PLUGIN});
  ASSERT_EQ(readelf.exit_code, 0) << readelf.err;
  // Each entry is matched as a whole readelf line, padding included, so a change in spacing fails
  // the match just as a missing entry does.
  for (const char* entry :
       {"(SONAME)             Library soname: [libtrelis_scene_boxctl_plugin.so.0]",
        "(NEEDED)             Shared library: [libtrelis_scene_boxctl.so.0]",
        "(NEEDED)             Shared library: [libglib-2.0.so.0]"}) {
    EXPECT_NE(readelf.out.find(entry), std::string::npos) << entry << "\n" << readelf.out;
  }
  // readelf prints these tags as "(RPATH)" and "(RUNPATH)", so searching for "PATH)" catches both.
  // Without them the needed library is found only in the system directories.
  EXPECT_EQ(readelf.out.find("PATH)"), std::string::npos) << "no RPATH or RUNPATH";
}

}  // namespace

// trelis-plugin-host: loads the box-scene plug-in the way the scene plug-in manager host does,
// calls one of its operations and prints the reply.
//
//   trelis-plugin-host <operation> <params> <addon>
//
// <operation> is the export name, with or without "trelis_scene_plugin_boxctl_". <params> and
// <addon> are dictionaries in GVariant text format, e.g. "{'param1': <'alice'>}" and
// "{'scene': <'sm'>, 'sync': <uint32 0>}"; "null" or "@null" passes a NULL pointer. The reply
// is printed in GVariant text format with type annotations. The plug-in runs inside this
// process, so the library's caller check sees this program's path: run it from a permitted
// path such as /usr/bin/tansel. Exit status 0 after a call, 1 when the plug-in cannot be loaded
// or gives no reply, 2 for a usage error.
#include <dlfcn.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <glib.h>

namespace {

constexpr const char* kPluginPath = TRELIS_SYSTEM_LIBDIR "/libtrelis_scene_boxctl_plugin.so.0";
constexpr std::string_view kPrefix = "trelis_scene_plugin_boxctl_";

using Operation = GVariant* (*)(GVariant* params, GVariant* addon);

struct DlClose {
  void operator()(void* handle) const { dlclose(handle); }
};
using Library = std::unique_ptr<void, DlClose>;

// Owns one reference that is not floating.
struct VariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using OwnedVariant = std::unique_ptr<GVariant, VariantUnref>;

struct GFree {
  void operator()(void* memory) const { g_free(memory); }
};

int usage(const std::string& why) {
  std::fprintf(stderr,
               "trelis-plugin-host: %s\n"
               "usage: trelis-plugin-host <operation> <params> <addon>\n"
               "  <params>, <addon>: GVariant text, or null for a NULL pointer\n",
               why.c_str());
  return 2;
}

// The dictionary given as GVariant text: null for "null" and "@null"; nullopt (with the parse
// error printed) for bad text.
std::optional<OwnedVariant> parse_argument(const char* name, const char* text) {
  std::string_view given = text;
  if (given == "null" || given == "@null") return OwnedVariant();
  GError* error = nullptr;
  // g_variant_parse hands out a reference that is not floating: it is ours.
  GVariant* value = g_variant_parse(nullptr, text, nullptr, nullptr, &error);
  if (value == nullptr) {
    std::unique_ptr<gchar, GFree> context(g_variant_parse_error_print_context(error, text));
    std::fprintf(stderr, "trelis-plugin-host: bad %s:\n%s\n", name, context.get());
    g_error_free(error);
    return std::nullopt;
  }
  return OwnedVariant(value);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return usage("expected an operation and two dictionaries");
  std::string name = argv[1];
  if (!name.starts_with(kPrefix)) name.insert(0, kPrefix);
  auto params = parse_argument("params", argv[2]);
  auto addon = parse_argument("addon", argv[3]);
  if (!params || !addon) return 2;

  Library plugin(dlopen(kPluginPath, RTLD_NOW | RTLD_LOCAL));
  if (!plugin) {
    std::fprintf(stderr, "trelis-plugin-host: cannot load the plug-in: %s\n", dlerror());
    return 1;
  }
  auto operation = reinterpret_cast<Operation>(dlsym(plugin.get(), name.c_str()));
  if (operation == nullptr) return usage("the plug-in has no operation " + name);

  GVariant* reply = operation(params->get(), addon->get());
  if (reply == nullptr) {
    std::fprintf(stderr, "trelis-plugin-host: %s gave no reply\n", name.c_str());
    return 1;
  }
  // The reply is a new floating reference owned by the host: sink it, then release it.
  OwnedVariant owned(g_variant_ref_sink(reply));
  std::unique_ptr<gchar, GFree> text(g_variant_print(owned.get(), TRUE));
  std::printf("%s\n", text.get());
  return 0;
}

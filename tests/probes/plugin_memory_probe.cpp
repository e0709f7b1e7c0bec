// trelis-plugin-memory-probe: calls the plug-in's add_user_protect with a user name of 256 MiB
// under an address-space limit that leaves no room to copy it, and prints the reply (GVariant
// text format). Exit status 0 after a reply, 1 when there was none or the plug-in did not load,
// 77 when the limit cannot be shown here: built with AddressSanitizer (whose shadow memory rules
// out an address-space limit) or run where the limit is not enforced (an emulator).
#include <dlfcn.h>
#include <glib.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

constexpr std::size_t kNameSize = std::size_t{256} << 20;
constexpr rlim_t kRoom = rlim_t{64} << 20;

// The address space the process uses now, in bytes.
rlim_t address_space_in_use() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  }
  return 0;
}

}  // namespace

int main() {
#if defined(__SANITIZE_ADDRESS__)
  std::puts("skipped: AddressSanitizer");
  return 77;
#endif
  void* plugin = dlopen(TRELIS_SYSTEM_LIBDIR "/libtrelis_scene_boxctl_plugin.so.0", RTLD_NOW);
  if (plugin == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  using Operation = GVariant* (*)(GVariant*, GVariant*);
  auto add =
      reinterpret_cast<Operation>(dlsym(plugin, "trelis_scene_plugin_boxctl_add_user_protect"));
  if (add == nullptr) return 1;

  GVariantDict params;
  g_variant_dict_init(&params, nullptr);
  g_variant_dict_insert_value(&params, "param1",
                              g_variant_new_take_string(g_strnfill(kNameSize, 'a')));
  GVariant* request = g_variant_ref_sink(g_variant_dict_end(&params));
  GVariant* addon =
      g_variant_ref_sink(g_variant_new_parsed("{'scene': <'sm'>, 'sync': <uint32 1>}"));

  rlimit limit{address_space_in_use() + kRoom, RLIM_INFINITY};
  if (setrlimit(RLIMIT_AS, &limit) != 0) return 1;
  // An emulator may keep the limit from the process it runs.
  if (void* room = mmap(nullptr, kNameSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      room != MAP_FAILED) {
    munmap(room, kNameSize);
    std::puts("skipped: the address-space limit is not enforced here");
    return 77;
  }
  GVariant* reply = add(request, addon);
  if (reply == nullptr) return 1;
  g_variant_ref_sink(reply);
  gchar* text = g_variant_print(reply, FALSE);
  std::printf("%s\n", text);
  g_free(text);
  g_variant_unref(reply);
  g_variant_unref(addon);
  g_variant_unref(request);
  return 0;
}

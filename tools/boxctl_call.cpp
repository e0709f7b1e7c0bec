// trelis-boxctl-call: calls one export of libtrelis_scene_boxctl.so.0 and prints the int it
// returns. For tests and people, run from a permitted path such as /usr/bin/tansel.
//
//   trelis-boxctl-call [--sync N] [--scene NAME] [--null-addon] <function> [args...]
//
// <function> is the export name without "trelis_scene_box_". Arguments are given in the
// export's order, without the AddonInfo: integers in decimal; strings as they are, "@null" for
// a NULL pointer, "@hex:ff41" for raw bytes (e.g. invalid UTF-8), "@repeat:N:TEXT" for TEXT N
// times (a name longer than a command line's argument may be). Exit status 0 after a call, 2 for
// a usage error.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "trelis_scene_boxctl.h"

namespace {

// The command-line arguments of one call, handed out in parameter order.
class Arguments {
 public:
  Arguments(std::vector<std::optional<std::string>> strings, const AddonInfo* addon)
      : strings_(std::move(strings)), addon_(addon) {}

  template <class P>
  P next() {
    if constexpr (std::is_same_v<P, const AddonInfo*>) {
      return addon_;
    } else if constexpr (std::is_same_v<P, const char*>) {
      const auto& arg = strings_.at(pos_++);
      return arg ? arg->c_str() : nullptr;
    } else {
      static_assert(std::is_integral_v<P>);
      const auto& arg = strings_.at(pos_++);
      P value{};
      if (!arg || std::from_chars(arg->data(), arg->data() + arg->size(), value).ec != std::errc())
        bad_ = true;
      return value;
    }
  }
  bool bad() const { return bad_; }

 private:
  std::vector<std::optional<std::string>> strings_;
  const AddonInfo* addon_;
  std::size_t pos_ = 0;
  bool bad_ = false;
};

struct Export {
  std::string_view name;
  std::size_t arity;  // parameters given on the command line (all but the AddonInfo)
  int (*call)(Arguments&, bool& bad);
};

// An entry of the export table; the parameters are converted by their C types.
template <auto Fn, class... P>
Export make_export(std::string_view name, int (*)(P...)) {
  constexpr std::size_t arity = (0 + ... + (std::is_same_v<P, const AddonInfo*> ? 0 : 1));
  return Export{name, arity, [](Arguments& args, bool& bad) {
                  std::tuple<P...> params{args.next<P>()...};  // braces: left to right
                  bad = args.bad();
                  return bad ? 0 : std::apply(Fn, params);
                }};
}

#define TRELIS_EXPORT(name) make_export<trelis_scene_box_##name>(#name, trelis_scene_box_##name)

// One line per export declared in trelis_scene_boxctl.h: add the line when an export appears.
const Export kExports[] = {
    TRELIS_EXPORT(get_module_status),
    TRELIS_EXPORT(get_module_status_from_conf),
    TRELIS_EXPORT(set_module_status),
    TRELIS_EXPORT(get_attr),
    TRELIS_EXPORT(set_attr),
    TRELIS_EXPORT(remove_box),
    TRELIS_EXPORT(add_user_protect),
    TRELIS_EXPORT(remove_user_protect),
    TRELIS_EXPORT(is_user_protected),
    TRELIS_EXPORT(remove_all_box),
    TRELIS_EXPORT(remove_all_box_for_user),
    TRELIS_EXPORT(remove_all_user_protect),
    TRELIS_EXPORT(remove_all_policy),
    TRELIS_EXPORT(remove_all_policy_for_user),
};

int usage(const char* why) {
  std::fprintf(stderr,
               "trelis-boxctl-call: %s\n"
               "usage: trelis-boxctl-call [--sync N] [--scene NAME] [--null-addon] <function> "
               "[args...]\nfunctions:",
               why);
  for (const Export& e : kExports) std::fprintf(stderr, " %.*s", int(e.name.size()), e.name.data());
  std::fprintf(stderr, "\n");
  return 2;
}

// "@null" is no string, "@hex:..." the bytes given in hexadecimal, "@repeat:N:TEXT" TEXT N times;
// nullopt for bad hex or a bad count.
std::optional<std::optional<std::string>> decode(std::string_view arg) {
  if (arg == "@null") return std::optional<std::string>();
  if (arg.starts_with("@repeat:")) {
    arg.remove_prefix(8);
    std::size_t count = 0;
    const auto [end, error] = std::from_chars(arg.data(), arg.data() + arg.size(), count);
    if (error != std::errc() || end == arg.data() + arg.size() || *end != ':') return std::nullopt;
    const std::string_view text = arg.substr(static_cast<std::size_t>(end - arg.data()) + 1);
    std::string repeated;
    for (std::size_t i = 0; i < count; ++i) repeated.append(text);
    return std::optional<std::string>(std::move(repeated));
  }
  if (!arg.starts_with("@hex:")) return std::optional<std::string>(std::string(arg));
  arg.remove_prefix(5);
  if (arg.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  for (std::size_t i = 0; i < arg.size(); i += 2) {
    unsigned byte = 0;
    if (std::from_chars(arg.data() + i, arg.data() + i + 2, byte, 16).ptr != arg.data() + i + 2)
      return std::nullopt;
    bytes.push_back(static_cast<char>(byte));
  }
  return std::optional<std::string>(std::move(bytes));
}

}  // namespace

int main(int argc, char** argv) {
  std::uint32_t sync = TRELIS_SCENE_BOX_SYNC_AUTO;
  std::string scene = "sm";
  bool null_addon = false;
  int i = 1;
  for (; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--sync" && i + 1 < argc) {
      std::string_view n = argv[++i];
      if (std::from_chars(n.data(), n.data() + n.size(), sync).ptr != n.data() + n.size())
        return usage("--sync takes an unsigned number");
    } else if (arg == "--scene" && i + 1 < argc) {
      scene = argv[++i];
    } else if (arg == "--null-addon") {
      null_addon = true;
    } else if (arg == "--") {
      ++i;
      break;
    } else if (arg.starts_with("--")) {
      return usage("unknown option");
    } else {
      break;
    }
  }
  if (i >= argc) return usage("no function given");
  std::string_view name = argv[i++];
  const Export* chosen = nullptr;
  for (const Export& e : kExports) {
    if (e.name == name) chosen = &e;
  }
  if (chosen == nullptr) return usage("unknown function");
  if (static_cast<std::size_t>(argc - i) != chosen->arity)
    return usage("wrong number of arguments");

  std::vector<std::optional<std::string>> strings;
  for (; i < argc; ++i) {
    auto decoded = decode(argv[i]);
    if (!decoded) return usage("bad @hex: or @repeat: argument");
    strings.push_back(std::move(*decoded));
  }
  AddonInfo addon{scene.c_str(), sync};
  Arguments args(std::move(strings), null_addon ? nullptr : &addon);
  bool bad = false;
  int result = chosen->call(args, bad);
  if (bad) return usage("an integer argument is not a decimal number");
  std::printf("%d\n", result);
  return 0;
}

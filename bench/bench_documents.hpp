// The documents that make_scene.py writes at build time (bench/CMakeLists.txt), by name.
#pragma once

#include <string>

namespace trelis {

// The path of the benchmark document `name`, e.g. "scene-1000" or "modules-40000".
inline std::string bench_document(const std::string& name) {
  return std::string(TRELIS_BENCH_SCENE_DIR) + "/" + name + ".json";
}

}  // namespace trelis

#include "plugin_response.hpp"

#include <cstdlib>

void free_plugin_response(PluginResponse* response) {
  if (response == nullptr) return;
  std::free(response->message);
  if (response->data != nullptr) g_variant_unref(response->data);
  std::free(response);
}

#include "plugin_response.hpp"

#include <cstdlib>

#include "glib_helper/glib_refs.hpp"

void free_plugin_response(PluginResponse* response) {
  if (response == nullptr) return;
  glib_helper::OwnedVariant data(response->data);  // released on return; null holds nothing
  std::free(response->message);
  std::free(response);
}

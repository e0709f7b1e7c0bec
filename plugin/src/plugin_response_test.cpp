#include "plugin_response.hpp"

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace {

PluginResponse* new_response(const char* message, GVariant* data) {
  auto* response = static_cast<PluginResponse*>(std::malloc(sizeof(PluginResponse)));
  response->header = 7;
  response->message = message == nullptr ? nullptr : strdup(message);
  response->data = data;
  return response;
}

// What is released shows under AddressSanitizer: a leak or a double release fails the run.
TEST(FreePluginResponse, ReleasesMessageDataAndRecord) {
  free_plugin_response(nullptr);
  free_plugin_response(new_response("reply", g_variant_ref_sink(g_variant_new_int32(1))));
  free_plugin_response(new_response(nullptr, nullptr));
  free_plugin_response(new_response("only a message", nullptr));
}

}  // namespace

/*
 * Builds reply dictionaries. Each overload ends in the four-argument one, which adds code, message
 * and data in that order.
 */
#include "respond.hpp"

#include "glib_helper/dict_builder.hpp"

GVariant* save_and_respond(GVariant* addon, int code, const char* message) {
  return save_and_respond(addon, code, message, nullptr);
}

GVariant* save_and_respond(GVariant* /*addon*/, int code, const char* message, GVariant* data) {
  return glib_helper::DictBuilder()
      .addInt32("code", code)
      .addString("message", message)
      .addVariant("data", data)
      .build();
}

// Only 0 swaps in "success"; every other code keeps the caller's message.
GVariant* save_and_respond_for_code(GVariant* addon, int code, const char* message) {
  return save_and_respond(addon, code, code == 0 ? "success" : message);
}

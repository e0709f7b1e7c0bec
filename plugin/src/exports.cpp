// The operations the plug-in manager host calls: each checks the request, calls the box-control
// library and answers with a reply dictionary.
#include <expected>
#include <string>
#include <utility>

#include "addon_info.hpp"
#include "box_attr.hpp"
#include "export_guard.hpp"
#include "glib_helper/dict_view.hpp"
#include "respond.hpp"
#include "trelis_scene_boxctl.h"
#include "trelis_scene_boxctl_plugin.h"

namespace {

using glib_helper::DictView;

// A view on the request dictionary `params`, or the reply refusing it: (-1, `null_message`)
// when it is null, (-1, "invalid param") when it is no "a{sv}" dictionary.
std::expected<DictView, GVariant*> read_params(GVariant* params, GVariant* addon,
                                               const char* null_message = "null param") {
  // Null is tested before DictView::init, which would also refuse it. This lets a null request get
  // its own message instead of "invalid param".
  if (params == nullptr)
    return std::unexpected(save_and_respond(addon, TRELIS_SCENE_BOX_ERR_INVALID, null_message));
  auto view = DictView::init(params);
  if (!view)
    return std::unexpected(save_and_respond(addon, TRELIS_SCENE_BOX_ERR_INVALID, "invalid param"));
  // DictView is move-only, so the view is moved out of the optional into the expected.
  return std::move(*view);
}

// The reply of `call(const AddonInfo*)`, or the reply of the addon's error when the addon
// dictionary does not parse. The AddonInfo is valid during the call.
template <class Call>
GVariant* with_addon(GVariant* addon, Call call) {
  PluginError error;
  auto parsed = parseAddonInfo(addon, error);
  // The reply carries the addon's own code and message from PluginError, not -1.
  if (!parsed) return save_and_respond(addon, error.code, error.message());
  // info points into the scene copy owned by parsed, so parsed must outlive the call. Both live
  // until this function returns.
  AddonInfo info = parsed->info();
  return call(&info);
}

// The request names the user in "param1": the reply of `call(user, addon info)`, or the reply
// of the first failed check.
template <class Call>
GVariant* for_user(GVariant* params, GVariant* addon, Call call) {
  auto view = read_params(params, addon);
  if (!view) return view.error();
  // getString also refuses an empty string, so an empty user name gets the same reply as a missing
  // one.
  auto user = view->getString("param1");
  if (!user) return save_and_respond(addon, TRELIS_SCENE_BOX_ERR_INVALID, "invalid username");
  // The addon is parsed only after the parameters pass, so a request wrong in both is answered
  // with the parameter error. user is captured by reference and outlives the call.
  return with_addon(addon, [&](const AddonInfo* info) { return call(user->c_str(), info); });
}

// The request names the user in "param1" and the box in "param2": the reply of
// `call(user, box, addon info)`, or the reply of the first failed check.
template <class Call>
GVariant* for_user_box(GVariant* params, GVariant* addon, Call call) {
  auto view = read_params(params, addon);
  if (!view) return view.error();
  auto user = view->getString("param1");
  // Both names are read before either is checked, so a single message covers a missing user, a
  // missing box, or both.
  auto box = view->getString("param2");
  if (!user || !box)
    return save_and_respond(addon, TRELIS_SCENE_BOX_ERR_INVALID, "invalid username or box name");
  return with_addon(addon,
                    [&](const AddonInfo* info) { return call(user->c_str(), box->c_str(), info); });
}

// The reply of a status query: the status as "data", or -1 naming the library's result.
GVariant* status_reply(GVariant* addon, int result) {
  // Any non-negative result is a status and goes out as int32 data. For example, a result of 0
  // answers success with data 0, while -3 answers (-1, "failed to get status, ret=-3").
  if (result >= 0)
    return save_and_respond(addon, TRELIS_SCENE_BOX_OK, "success", g_variant_new_int32(result));
  std::string message = "failed to get status, ret=" + std::to_string(result);
  // The local string keeps the message's text alive while save_and_respond reads it.
  return save_and_respond(addon, TRELIS_SCENE_BOX_ERR_INVALID, message.c_str());
}

}  // namespace

extern "C" {

// This operation takes no parameters, so params is ignored and only the addon is checked. The
// library call runs inside with_addon, which keeps the AddonInfo valid during it.
GVariant* trelis_scene_plugin_boxctl_get_module_status(GVariant* /*params*/, GVariant* addon) {
  return guarded(addon, [&] {
    return with_addon(addon, [addon](const AddonInfo* info) {
      return status_reply(addon, call_library(trelis_scene_box_get_module_status, info));
    });
  });
}

// Same checks and reply shape as get_module_status, but it calls the library's from-conf status
// function.
GVariant* trelis_scene_plugin_boxctl_get_module_status_from_conf(GVariant* /*params*/,
                                                                 GVariant* addon) {
  return guarded(addon, [&] {
    return with_addon(addon, [addon](const AddonInfo* info) {
      return status_reply(addon, call_library(trelis_scene_box_get_module_status_from_conf, info));
    });
  });
}

// Like every operation with parameters, it answers a `params` that is no dictionary with
// (-1, "invalid param"); only its null message differs.
GVariant* trelis_scene_plugin_boxctl_set_module_status(GVariant* params, GVariant* addon) {
  return guarded(addon, [&] {
    auto view = read_params(params, addon, "null params");
    if (!view) return view.error();
    // Any int32 status is passed on as it is. Unlike set_attr, no range is checked here, and a
    // status of another integer type counts as missing.
    auto status = view->getInt32("param1");
    if (!status)
      return save_and_respond(addon, TRELIS_SCENE_BOX_ERR_INVALID,
                              "status parameter not found or invalid");
    // The library's return code goes to save_and_respond_for_code together with this operation's
    // failure message.
    return with_addon(addon, [&](const AddonInfo* info) {
      return save_and_respond_for_code(
          addon, call_library(trelis_scene_box_set_module_status, *status, info),
          "failed to set status");
    });
  });
}

GVariant* trelis_scene_plugin_boxctl_get_attr(GVariant* params, GVariant* addon) {
  return guarded(addon, [&] {
    return for_user_box(params, addon, [addon](const char* user, const char* box, auto info) {
      int result = call_library(trelis_scene_box_get_attr, user, box, info);
      // A negative result is passed on as the reply's code rather than replaced by -1. A
      // non-negative result is the attribute and goes out as int32 data.
      if (result < 0) return save_and_respond(addon, result, "failed to get box attr");
      return save_and_respond(addon, TRELIS_SCENE_BOX_OK, "success", g_variant_new_int32(result));
    });
  });
}

GVariant* trelis_scene_plugin_boxctl_set_attr(GVariant* params, GVariant* addon) {
  return guarded(addon, [&] {
    auto view = read_params(params, addon);
    if (!view) return view.error();
    // Unlike for_user_box, each parameter is checked in turn with its own message, so the reply
    // names the first one that is missing.
    auto user = view->getString("param1");
    if (!user) return save_and_respond(addon, TRELIS_SCENE_BOX_ERR_INVALID, "username not found");
    auto box = view->getString("param2");
    if (!box) return save_and_respond(addon, TRELIS_SCENE_BOX_ERR_INVALID, "boxname not found");
    // getInt32 matches the type exactly, so a param3 given as, say, a uint32 counts as missing.
    auto given = view->getInt32("param3");
    if (!given) return save_and_respond(addon, TRELIS_SCENE_BOX_ERR_INVALID, "box attr not found");
    // A value such as 2 is refused here, before the addon is parsed or the library is called.
    auto attr = parseBoxAttr(given);
    if (!attr)
      return save_and_respond(addon, TRELIS_SCENE_BOX_ERR_INVALID, "invalid box attr value");
    return with_addon(addon, [&](const AddonInfo* info) {
      return save_and_respond_for_code(
          addon, call_library(trelis_scene_box_set_attr, user->c_str(), box->c_str(), *attr, info),
          "failed to set box attr");
    });
  });
}

GVariant* trelis_scene_plugin_boxctl_remove_box(GVariant* params, GVariant* addon) {
  return guarded(addon, [&] {
    // Uses the shared user-and-box checks, so a missing or empty name answers "invalid username or
    // box name".
    return for_user_box(params, addon, [addon](const char* user, const char* box, auto info) {
      return save_and_respond_for_code(
          addon, call_library(trelis_scene_box_remove_box, user, box, info), "failed to remove");
    });
  });
}

GVariant* trelis_scene_plugin_boxctl_add_user_protect(GVariant* params, GVariant* addon) {
  return guarded(addon, [&] {
    // Uses for_user's checks, so a missing or empty param1 answers "invalid username" before the
    // addon is read.
    return for_user(params, addon, [addon](const char* user, auto info) {
      return save_and_respond_for_code(addon,
                                       call_library(trelis_scene_box_add_user_protect, user, info),
                                       "failed to add user protect");
    });
  });
}

GVariant* trelis_scene_plugin_boxctl_remove_user_protect(GVariant* params, GVariant* addon) {
  return guarded(addon, [&] {
    // Same checks as add_user_protect; only the library function and the failure message differ.
    return for_user(params, addon, [addon](const char* user, auto info) {
      return save_and_respond_for_code(
          addon, call_library(trelis_scene_box_remove_user_protect, user, info),
          "failed to remove user protect");
    });
  });
}

GVariant* trelis_scene_plugin_boxctl_is_user_protected(GVariant* params, GVariant* addon) {
  return guarded(addon, [&] {
    return for_user(params, addon, [addon](const char* user, auto info) {
      int result = call_library(trelis_scene_box_is_user_protected, user, info);
      // Only 0 and 1 count as answers. Any other result, for example -5 or 2, is passed on as the
      // reply's code.
      if (result != 0 && result != 1)
        return save_and_respond(addon, result, "failed to check user protect state");
      // 1 becomes boolean data true, and 0 becomes false.
      return save_and_respond(addon, TRELIS_SCENE_BOX_OK, "success",
                              g_variant_new_boolean(result == 1));
    });
  });
}

GVariant* trelis_scene_plugin_boxctl_remove_all_box(GVariant* /*params*/, GVariant* addon) {
  return guarded(addon, [&] {
    // Takes no user, so params is ignored and the addon is the only input checked.
    return with_addon(addon, [addon](const AddonInfo* info) {
      return save_and_respond_for_code(addon, call_library(trelis_scene_box_remove_all_box, info),
                                       "failed to remove all box");
    });
  });
}

GVariant* trelis_scene_plugin_boxctl_remove_all_box_for_user(GVariant* params, GVariant* addon) {
  return guarded(addon, [&] {
    // The per-user form of remove_all_box, behind for_user's checks of param1.
    return for_user(params, addon, [addon](const char* user, auto info) {
      return save_and_respond_for_code(
          addon, call_library(trelis_scene_box_remove_all_box_for_user, user, info),
          "failed to remove all box for user");
    });
  });
}

GVariant* trelis_scene_plugin_boxctl_remove_all_user_protect(GVariant* /*params*/,
                                                             GVariant* addon) {
  return guarded(addon, [&] {
    // Like remove_all_box, this ignores params and checks only the addon.
    return with_addon(addon, [addon](const AddonInfo* info) {
      return save_and_respond_for_code(addon,
                                       call_library(trelis_scene_box_remove_all_user_protect, info),
                                       "failed to remove all user protect");
    });
  });
}

GVariant* trelis_scene_plugin_boxctl_remove_all_policy(GVariant* /*params*/, GVariant* addon) {
  return guarded(addon, [&] {
    // Ignores params, like the other remove-all operations; only the library call and the message
    // differ.
    return with_addon(addon, [addon](const AddonInfo* info) {
      return save_and_respond_for_code(addon,
                                       call_library(trelis_scene_box_remove_all_policy, info),
                                       "failed to remove all policy");
    });
  });
}

GVariant* trelis_scene_plugin_boxctl_remove_all_policy_for_user(GVariant* params, GVariant* addon) {
  return guarded(addon, [&] {
    // The per-user form of remove_all_policy, behind for_user's checks of param1.
    return for_user(params, addon, [addon](const char* user, auto info) {
      return save_and_respond_for_code(
          addon, call_library(trelis_scene_box_remove_all_policy_for_user, user, info),
          "failed to remove all policy for user");
    });
  });
}

}  // extern "C"

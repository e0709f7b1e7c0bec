/* The box-scene control library: query and change the box module, users' boxes and protected
 * users. Every function returns an int: the answer of a query or 0 for a done edit, else a
 * result code (negative for a classified failure, 1 for any other failure).
 *
 * Link with `pkg-config --cflags --libs trelis-scene-boxctl`. What went wrong is described in the
 * system log (tag "trelis-scene", facility 5). No function aborts, throws or kills its caller.
 * The manual page trelis_scene_boxctl(3) describes every function.
 *
 * Editing. An edit loads the scene document /etc/trelis-scene/scene/qel_boxctl.json, changes it,
 * saves it, compiles its policy text /etc/trelis-scene/policy/qel_boxctl.policy, has the scene
 * plug-in manager merge the plug-in policies, and deploys as AddonInfo.sync says (see
 * trelis_scene_box_sync). Editors in different processes, and in different threads of one
 * process, take turns on the scene lock (a file under /run/trelis-scene that only root can
 * open): an edit may wait up to 60 seconds for another editor to finish; then it gives up (1, or
 * -100 where a function says so) and changes nothing. Files are replaced whole and keep their
 * owner, mode and attributes: a failed or killed edit leaves each file old or new.
 *
 * Saved but not deployed. TRELIS_SCENE_BOX_ERR_DEPLOY (-10) and the plug-in manager codes -15,
 * -16 and -17 come after the scene and its policy text were saved: the change is on disk and
 * takes effect with the next deployment or start, but is not in force yet
 * (TRELIS_SCENE_BOX_SAVED_NOT_DEPLOYED). A failed incremental deployment and a failed compile
 * for the next start also come after the save; they answer 1.
 *
 * Threads. Every function may be called from several threads of one process at once: the
 * library keeps no state between calls, each call opens its own files and log connection, and
 * the edits take turns on the scene lock as described above. A thread cancelled in a call
 * (pthread_cancel) leaves the lock free and no file half-written; the process goes on. A call
 * runs with cancellation off, except while it waits for another editor, where a cancellation
 * acts at once and the thread ends having changed nothing; one that arrives later lets the edit
 * finish and then acts as the thread's own type says: as the call returns (asynchronous), or at
 * the thread's next cancellation point (deferred). Either type will do: the wait takes an
 * asynchronous cancellation as deferred, and every function returns with the thread's
 * cancellation state and type as it found them.
 *
 * Callers. The three module status functions serve any caller. All other functions serve only
 * these programs, identified by the executable of the calling process: /usr/bin/quandel,
 * /usr/bin/tansel, /usr/bin/lindrow, /usr/bin/brisken, /usr/sbin/lightdm, /usr/bin/morrick,
 * /usr/sbin/fenwold, /usr/sbin/gasker, /usr/sbin/trelis-daemon and /usr/bin/tansel-qt-desktop.
 * Any other caller gets TRELIS_SCENE_BOX_ERR_NOT_PERMITTED (-4), nothing read or changed. */
#ifndef TRELIS_SCENE_BOXCTL_H
#define TRELIS_SCENE_BOXCTL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TRELIS_SCENE_BOXCTL_API __attribute__((visibility("default")))

/* The result codes the functions return besides their answers. */
enum trelis_scene_box_result {
  TRELIS_SCENE_BOX_OK = 0,                 /* the edit is done */
  TRELIS_SCENE_BOX_ERR_OTHER = 1,          /* any other failure: reading or writing a file, a
                                              scene document that is not valid, a string argument
                                              that is not UTF-8, a lock not taken in 60 s */
  TRELIS_SCENE_BOX_ERR_INVALID = -1,       /* invalid argument: a null string or AddonInfo, an
                                              attribute other than 0 and 1, an invalid name */
  TRELIS_SCENE_BOX_ERR_EXISTS = -2,        /* the value is already there */
  TRELIS_SCENE_BOX_ERR_NOT_FOUND = -3,     /* the entry or list is not there */
  TRELIS_SCENE_BOX_ERR_NOT_PERMITTED = -4, /* the calling program is not a permitted one */
  TRELIS_SCENE_BOX_ERR_DEPLOY = -10,       /* saved, but the deployment failed */
  TRELIS_SCENE_BOX_ERR_PLUGIN_MANAGER_LOAD = -15,   /* saved, but the plug-in manager library
                                                       could not be loaded */
  TRELIS_SCENE_BOX_ERR_PLUGIN_MANAGER_SYMBOL = -16, /* saved, but the plug-in manager library
                                                       lacks its merge function */
  TRELIS_SCENE_BOX_ERR_PLUGIN_MERGE = -17, /* saved, but merging the plug-in policies failed */
  TRELIS_SCENE_BOX_ERR_UNAVAILABLE = -100  /* the caller check could not run, the scene could not
                                              be loaded (where a function says so), or a query
                                              could not be answered */
};

/* Whether `code` says that the change was saved but not deployed (-10, -15, -16 or -17). */
#define TRELIS_SCENE_BOX_SAVED_NOT_DEPLOYED(code)                                                  \
  ((code) == TRELIS_SCENE_BOX_ERR_DEPLOY || ((code) <= TRELIS_SCENE_BOX_ERR_PLUGIN_MANAGER_LOAD && \
                                             (code) >= TRELIS_SCENE_BOX_ERR_PLUGIN_MERGE))

/* A result code's name and meaning (trelis_scene_box_describe_result). */
struct trelis_scene_box_result_description {
  const char* name;    /* the constant's name, e.g. "TRELIS_SCENE_BOX_ERR_NOT_FOUND" */
  const char* meaning; /* a short English phrase, e.g. "the entry or list is not there" */
};

/* The name and meaning of the result code `code`, as static strings; for a number that is no
 * result code, "TRELIS_SCENE_BOX_UNKNOWN_RESULT". Use it on an edit's answer, or on a query's
 * answer that is not one of its values (0 and 1 are also answers of the queries). Defined here,
 * inline: the library exports nothing for it. */
static inline struct trelis_scene_box_result_description trelis_scene_box_describe_result(
    int code) {
  struct trelis_scene_box_result_description description = {"TRELIS_SCENE_BOX_UNKNOWN_RESULT",
                                                            "not a result code of this library"};
  switch (code) {
    case TRELIS_SCENE_BOX_OK:
      description.name = "TRELIS_SCENE_BOX_OK";
      description.meaning = "the edit is done";
      break;
    case TRELIS_SCENE_BOX_ERR_OTHER:
      description.name = "TRELIS_SCENE_BOX_ERR_OTHER";
      description.meaning = "failed; the system log says why";
      break;
    case TRELIS_SCENE_BOX_ERR_INVALID:
      description.name = "TRELIS_SCENE_BOX_ERR_INVALID";
      description.meaning = "invalid argument";
      break;
    case TRELIS_SCENE_BOX_ERR_EXISTS:
      description.name = "TRELIS_SCENE_BOX_ERR_EXISTS";
      description.meaning = "the value is already there";
      break;
    case TRELIS_SCENE_BOX_ERR_NOT_FOUND:
      description.name = "TRELIS_SCENE_BOX_ERR_NOT_FOUND";
      description.meaning = "the entry or list is not there";
      break;
    case TRELIS_SCENE_BOX_ERR_NOT_PERMITTED:
      description.name = "TRELIS_SCENE_BOX_ERR_NOT_PERMITTED";
      description.meaning = "the calling program is not a permitted one";
      break;
    case TRELIS_SCENE_BOX_ERR_DEPLOY:
      description.name = "TRELIS_SCENE_BOX_ERR_DEPLOY";
      description.meaning = "saved, but the deployment failed";
      break;
    case TRELIS_SCENE_BOX_ERR_PLUGIN_MANAGER_LOAD:
      description.name = "TRELIS_SCENE_BOX_ERR_PLUGIN_MANAGER_LOAD";
      description.meaning = "saved, but the plug-in manager library could not be loaded";
      break;
    case TRELIS_SCENE_BOX_ERR_PLUGIN_MANAGER_SYMBOL:
      description.name = "TRELIS_SCENE_BOX_ERR_PLUGIN_MANAGER_SYMBOL";
      description.meaning = "saved, but the plug-in manager library lacks its merge function";
      break;
    case TRELIS_SCENE_BOX_ERR_PLUGIN_MERGE:
      description.name = "TRELIS_SCENE_BOX_ERR_PLUGIN_MERGE";
      description.meaning = "saved, but merging the plug-in policies failed";
      break;
    case TRELIS_SCENE_BOX_ERR_UNAVAILABLE:
      description.name = "TRELIS_SCENE_BOX_ERR_UNAVAILABLE";
      description.meaning = "could not check the caller, load the scene or answer the query";
      break;
    default:
      break;
  }
  return description;
}

/* The statuses of the box module. */
enum trelis_scene_box_module_status {
  TRELIS_SCENE_BOX_MODULE_OFF = 0,
  TRELIS_SCENE_BOX_MODULE_ON = 1,
  TRELIS_SCENE_BOX_MODULE_AUTHORIZE = 2, /* on, asking for authorisation */
  TRELIS_SCENE_BOX_MODULE_NOTICE = 3     /* on, with notice; only set: it reads back as ON */
};

/* AddonInfo.sync: how an edit brings the saved scene into force. */
enum trelis_scene_box_sync {
  TRELIS_SCENE_BOX_SYNC_AUTO = 0,      /* any value but 1 and 2: incrementally when the framework
                                          is active and both /etc/trelis-scene/policy/
                                          qel_boxctl.policy and /etc/tarpa/policy/
                                          qel_defender.policy exist, else in full */
  TRELIS_SCENE_BOX_SYNC_SAVE_ONLY = 1, /* save, compile and merge; deploy nothing */
  TRELIS_SCENE_BOX_SYNC_FULL = 2       /* deploy in full (only compile for the next start when the
                                          framework is not active) */
};

/* Passed by pointer to every function; owned by the caller and only read during the call. */
typedef struct AddonInfo {
  const char* scene; /* scene name; not read by the library */
  uint32_t sync;     /* commit mode: 1 save only, 2 full deployment, anything else automatic */
} AddonInfo;

/* The status of the box module as the running system sees it: TRELIS_SCENE_BOX_MODULE_OFF when
 * the kernel framework is not active, else the configured status (0, 1 or 2); -100 when it
 * cannot be read. Any caller; addon may be null. */
TRELIS_SCENE_BOXCTL_API int trelis_scene_box_get_module_status(const AddonInfo* addon);

/* The configured status of the box module: 0 off, 1 on, 2 on with authorisation; -100 when the
 * scene document cannot be read or holds no box module. Any caller; addon may be null. */
TRELIS_SCENE_BOXCTL_API int trelis_scene_box_get_module_status_from_conf(const AddonInfo* addon);

/* Switches the box module: 0 off, 1 on, 2 on with authorisation, 3 on with notice. Saves the
 * scene, compiles and deploys it according to addon->sync. 0 on success; 1 for a status outside
 * 0 to 3, a scene that cannot be loaded or holds no box module, or any other failure; -1 for a
 * null addon; -10, -15, -16, -17 saved but not deployed. Any caller. */
TRELIS_SCENE_BOXCTL_API int trelis_scene_box_set_module_status(int status, const AddonInfo* addon);

/* The functions below serve only the permitted box programs: any other caller gets -4 (-100 when
 * the check itself fails). A null string argument gives -1, a string that is not UTF-8 gives 1
 * (-100 for the two queries, whose 1 means "yes").
 * Editing functions return 0 and commit the scene according to addon->sync; a null addon gives
 * -1; -10, -15, -16 and -17 mean saved but not deployed. User and box names that enter the scene
 * must not be empty, longer than 255 bytes, ".", "..", nor hold "/", a double quote or a control
 * character (-1). */

/* The hide attribute of the user's box (1 hidden, 0 visible); -3 when it is not listed or the
 * list cannot be read; -100 for a name that is not UTF-8. addon may be null. */
TRELIS_SCENE_BOXCTL_API int trelis_scene_box_get_attr(const char* user, const char* box,
                                                      const AddonInfo* addon);

/* Sets the hide attribute (0 or 1, else -1) of the user's box, adding the box when it is not
 * listed; -2 when it already has that attribute; -3 when the box module has no box list; 1 when
 * the scene cannot be loaded or has no box module. */
TRELIS_SCENE_BOXCTL_API int trelis_scene_box_set_attr(const char* user, const char* box, int attr,
                                                      const AddonInfo* addon);

/* Removes the user's box from the list; -3 when it is not listed or there is no box list; 1 when
 * the scene cannot be loaded or has no box module. */
TRELIS_SCENE_BOXCTL_API int trelis_scene_box_remove_box(const char* user, const char* box,
                                                        const AddonInfo* addon);

/* Protects the user (a listed user stays listed once). -3 when the box module has no
 * protected-user list; -100 when the scene cannot be loaded. */
TRELIS_SCENE_BOXCTL_API int trelis_scene_box_add_user_protect(const char* user,
                                                              const AddonInfo* addon);

/* Stops protecting the user (an unlisted user is no error). -3 when the box module has no
 * protected-user list; -100 when the scene cannot be loaded. */
TRELIS_SCENE_BOXCTL_API int trelis_scene_box_remove_user_protect(const char* user,
                                                                 const AddonInfo* addon);

/* 1 when the user is protected, 0 when not; -3 without a protected-user list, -100 for every
 * other failure (a user name that is not UTF-8, a scene without a box module included), never 1.
 * addon may be null. */
TRELIS_SCENE_BOXCTL_API int trelis_scene_box_is_user_protected(const char* user,
                                                               const AddonInfo* addon);

/* The bulk removals: -3 when the box module lacks a list they empty, -100 when the scene cannot
 * be loaded. */

/* Removes every box. */
TRELIS_SCENE_BOXCTL_API int trelis_scene_box_remove_all_box(const AddonInfo* addon);

/* Removes every box of the user. */
TRELIS_SCENE_BOXCTL_API int trelis_scene_box_remove_all_box_for_user(const char* user,
                                                                     const AddonInfo* addon);

/* Removes every protected user. */
TRELIS_SCENE_BOXCTL_API int trelis_scene_box_remove_all_user_protect(const AddonInfo* addon);

/* Removes every box and every protected user. */
TRELIS_SCENE_BOXCTL_API int trelis_scene_box_remove_all_policy(const AddonInfo* addon);

/* Removes every box of the user and stops protecting the user. */
TRELIS_SCENE_BOXCTL_API int trelis_scene_box_remove_all_policy_for_user(const char* user,
                                                                        const AddonInfo* addon);

#ifdef __cplusplus
}
#endif

#endif /* TRELIS_SCENE_BOXCTL_H */

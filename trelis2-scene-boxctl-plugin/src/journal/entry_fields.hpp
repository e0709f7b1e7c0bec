// The one list of an entry's fields: the record's keys and what each holds, in the order the
// record writes them. The journal's record writer and reader, the public JSON of `history
// --json` and the fields `history show` prints all go through it, so that a field is declared
// once: a visitor `v` is handed every field as v.field(key, value, flags) and every nested
// object as v.object(key, body), with `value` a reference into the entry (const for a writer).
#pragma once

#include "journal/entry.hpp"

namespace trelis {

// What a visitor may need to know of a field.
enum FieldFlags : unsigned {
  kPublicField = 0,
  // The writer's own bookkeeping: in the record, but not in the public JSON nor shown.
  kInternalField = 1U << 0,
  // Not in the records written before it was added: a reader takes its default where it is
  // missing.
  kAddedField = 1U << 1,
};

template <class Visitor, class Stamp>
void visit_stamp_fields(Visitor& v, Stamp& stamp) {
  v.field("dev", stamp.device);
  v.field("ino", stamp.inode);
  v.field("size", stamp.size);
  v.field("mtime_ns", stamp.modified_ns);
  v.field("ctime_ns", stamp.changed_ns);
}

template <class Visitor, class Entry>
void visit_entry_fields(Visitor& v, Entry& e) {
  v.field("seq", e.sequence);
  v.field("time", e.time);
  v.object("who", [&] {
    v.field("uid", e.who.uid);
    v.field("euid", e.who.euid);
    v.field("login_uid", e.who.login_uid);
    v.field("session", e.who.session);
    v.field("pid", e.who.pid);
    v.field("exe", e.who.executable);
  });
  v.object("what", [&] {
    v.field("kind", e.what.kind);
    v.field("name", e.what.name);
    v.field("arguments", e.what.arguments);
    v.field("arguments_left_out", e.what.arguments_left_out, kAddedField);
    v.field("rollback_of", e.what.rollback_of);
  });
  v.object("scene", [&] {
    v.field("before", e.scene.before);
    v.field("after", e.scene.after);
    v.field("stamp", e.scene.stamp, kInternalField);
  });
  v.field("compiled", e.compiled, kAddedField);
  v.field("version", e.version, kAddedField);
  v.object("deployment", [&] {
    v.field("asked", e.deployment.asked);
    v.field("done", e.deployment.done);
  });
  v.object("outcome", [&] {
    v.field("succeeded", e.outcome.succeeded);
    v.field("failed_call", e.outcome.failed_call);
    v.field("code", e.outcome.code);
    v.field("error", e.outcome.error);
  });
  v.field("lost_before", e.lost_before);
  v.field("repeats", e.repeats, kAddedField);
  v.field("last_time", e.last_time, kAddedField);
}

}  // namespace trelis

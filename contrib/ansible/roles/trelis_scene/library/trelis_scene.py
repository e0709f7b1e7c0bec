#!/usr/bin/python3
# -*- coding: utf-8 -*-
"""Merges the box scene document from its base and vendor documents, and syncs its policy."""

import glob
import hashlib
import json
import os
import re

from ansible.module_utils.basic import AnsibleModule

DOCUMENTATION = r"""
---
module: trelis_scene
short_description: Merge the box scene document and sync its policy with trelis2-halvo-tool
description:
  - With I(step=merge), lays the vendor scene documents of I(directory) (every C(NAME.json), in the
    order of their names) over the box scene document /etc/trelis-scene/scene/qel_boxctl.json, or
    over the base document I(base) when the scene must be rebuilt (a vendor document was removed or
    replaced, or the base changed) or does not exist yet. Reports C(changed) when the scene document
    changed, or when its policy text /etc/trelis-scene/policy/qel_boxctl.policy is not the one
    compiled from it, so that a handler syncs. When neither, warns if the framework is not active.
  - With I(step=sync), compiles the scene document into its policy text and deploys it
    (C(trelis2-halvo-tool sync -v all)). A framework that is not active fails the task, or with
    I(inactive_framework=warn) gives a warning; a failed sync fails the task.
  - With I(step=rollback), publishes the scene document as it was after the scene journal's entry
    I(sequence) and deploys it (C(trelis2-halvo-tool rollback -v SEQ)); nothing changes when the
    scene document already is that version.
  - Each step first runs the program's dry run (C(-n), exit status 3 when something would change)
    and, in check mode, stops there. In diff mode it returns the scene document's and the policy
    text's changes.
  - The warnings that the program prints on standard error are returned as the task's warnings.
version_added: "1.0.0"
author: Trelis scene developers
options:
  step:
    description: What to do.
    type: str
    required: true
    choices: [merge, sync, rollback]
  tool:
    description: The administration program.
    type: path
    default: /usr/sbin/trelis2-halvo-tool
  base:
    description: The base scene document that the vendor documents are laid over (I(step=merge)).
    type: path
  directory:
    description: The directory of the vendor documents, one C(NAME.json) each (I(step=merge)).
    type: path
  name:
    description: The vendor document that this run puts in place or removes, without C(.json).
    type: str
  state:
    description: Whether the vendor document I(name) is merged (C(present)) or was removed (C(absent)).
    type: str
    choices: [present, absent]
    default: present
  pending:
    description:
      - A file that holds the new content of the vendor document I(name), merged in place of
        I(directory)/I(name).json (check mode, where that file is not replaced).
    type: path
  previous_checksum:
    description:
      - The SHA-1 checksum of I(directory)/I(name).json before this run put it in place or
        removed it; omitted when there was none. A different content, or a removal, rebuilds the
        scene from the base.
    type: str
  rebuild:
    description: Rebuild the scene from the base, as when the base changed.
    type: bool
    default: false
  sequence:
    description: The scene journal entry to roll back to (I(step=rollback)).
    type: int
  inactive_framework:
    description: What a sync does when the framework is not active and the policy was only compiled.
    type: str
    choices: [fail, warn]
    default: fail
notes:
  - Supports check mode and diff mode.
"""

EXAMPLES = r"""
- name: Merge the vendor documents into the box scene document
  trelis_scene:
    step: merge
    base: /etc/trelis-scene/base.json
    directory: /etc/trelis-scene/vendor
    name: example_vendor
  notify: Sync the box scene policy

- name: Sync the box scene policy
  trelis_scene:
    step: sync
"""

RETURN = r"""
documents:
  description: The documents laid over the base or the scene document, in order (I(step=merge)).
  returned: step=merge
  type: list
  elements: str
base_on:
  description: The document the merge started from (I(step=merge)).
  returned: step=merge
  type: str
rebuilt:
  description: Whether the scene document was merged from the base (I(step=merge)).
  returned: step=merge
  type: bool
sequence:
  description: The scene journal entry rolled back to (I(step=rollback)).
  returned: step=rollback
  type: int
deployed:
  description: Whether the policy was deployed (false when the framework is not active).
  returned: step=sync
  type: bool
stdout_lines:
  description: What the program printed on standard output.
  returned: always
  type: list
  elements: str
"""

SCENE_DOCUMENT = "/etc/trelis-scene/scene/qel_boxctl.json"
POLICY_TEXT = "/etc/trelis-scene/policy/qel_boxctl.policy"
WOULD_CHANGE = 3
VENDOR_NAME = re.compile(r"^[A-Za-z0-9_][A-Za-z0-9_.-]*$")
HUNK = re.compile(r"^@@ -(\d+)(?:,(\d+))? \+(\d+)(?:,(\d+))? @@")
INACTIVE = "the framework is not active"


def read_text(path):
    """The file's text, or None when it does not exist."""
    try:
        with open(path, "rb") as stream:
            return stream.read().decode("utf-8", errors="replace")
    except FileNotFoundError:
        return None


def sha1_of(path):
    digest = hashlib.sha1()
    with open(path, "rb") as stream:
        for block in iter(lambda: stream.read(65536), b""):
            digest.update(block)
    return digest.hexdigest()


def patched(before, diff_lines):
    """`before` with the program's unified diff applied, or None where the diff does not fit."""
    old = before.split("\n")
    ends_with_newline = before.endswith("\n")
    if ends_with_newline:
        old.pop()
    new = []
    at = 0
    hunks = 0
    for line in diff_lines:
        match = HUNK.match(line)
        if match:
            start = int(match.group(1))
            count = 1 if match.group(2) is None else int(match.group(2))
            first = start - 1 if count else start
            if first < at:
                return None
            new.extend(old[at:first])
            at = first
            hunks += 1
        elif hunks == 0 or line.startswith("\\"):
            continue
        elif line.startswith("+"):
            new.append(line[1:])
        elif line.startswith("-") or line.startswith(" "):
            if at >= len(old) or old[at] != line[1:]:
                return None
            if line.startswith(" "):
                new.append(old[at])
            at += 1
        elif line == "":
            continue
        else:
            return None
    if hunks == 0:
        return None
    new.extend(old[at:])
    return "\n".join(new) + ("\n" if ends_with_newline else "")


def diff_of(path, before, after=None, dry_run_lines=None):
    """Ansible's diff of `path`: before and after, or the program's own diff where it cannot be
    applied to `before`."""
    if after is None and dry_run_lines:
        start = next((i for i, line in enumerate(dry_run_lines) if line.startswith("--- ")), None)
        if start is None:
            return None
        after = patched(before or "", dry_run_lines[start + 2:])
        if after is None:
            return {"prepared": "\n".join(dry_run_lines[start:]) + "\n"}
    if after is None or after == (before or ""):
        return None
    return {
        "before": before or "",
        "after": after,
        "before_header": path,
        "after_header": path,
    }


class Tool(object):
    """Runs the program and turns its failures into the task's."""

    def __init__(self, module):
        self.module = module
        self.path = module.params["tool"]
        self.warnings = []

    def run(self, args, accepted=(0,)):
        argv = [self.path] + args
        rc, out, err = self.module.run_command(argv, check_rc=False)
        for line in err.splitlines():
            if line.strip() and line not in self.warnings:
                self.warnings.append(line)
        if rc not in accepted:
            self.module.fail_json(
                msg="%s %s failed with exit status %d: %s"
                % (os.path.basename(self.path), args[0], rc, err.strip() or out.strip()),
                cmd=argv,
                rc=rc,
                stdout=out,
                stderr=err,
                stdout_lines=out.splitlines(),
                stderr_lines=err.splitlines(),
            )
        return rc, out.splitlines()

    def exit(self, **result):
        """Ends the task with `result` and what the program warned about on standard error."""
        for line in self.warnings:
            self.module.warn(line)
        self.module.exit_json(**result)


def vendor_documents(params):
    """The vendor documents to lay over the base, by name, in order, as this run leaves them."""
    directory = params["directory"]
    found = {}
    for path in glob.glob(os.path.join(glob.escape(directory), "*.json")):
        stem = os.path.basename(path)[: -len(".json")]
        if VENDOR_NAME.match(stem) and os.path.isfile(path):
            found[stem] = path
    name = params["name"]
    if name is not None and params["state"] == "absent":
        found.pop(name, None)
    elif name is not None and params["pending"]:
        found[name] = params["pending"]
    return [found[stem] for stem in sorted(found)]


def must_rebuild(params, documents):
    if params["rebuild"]:
        return True
    previous = params["previous_checksum"]
    name = params["name"]
    if not previous or name is None:
        return False
    if params["state"] == "absent":
        return True
    current = params["pending"] or os.path.join(params["directory"], name + ".json")
    return current in documents and sha1_of(current) != previous


def warn_if_inactive(module, tool):
    """Warns when the framework is not active: nothing is synced, and the policy in force is not
    the scene's until it is."""
    _, out, _ = module.run_command([tool.path, "status", "--json"], check_rc=False)
    try:
        framework = json.loads(out).get("framework")
    except ValueError:
        return
    if framework == "inactive":
        module.warn(
            "the framework is not active (/sys/kernel/security/tarpa/status): the scene's policy "
            "is compiled for the next start, not in force"
        )


def merge(module, tool):
    params = module.params
    for key in ("base", "directory"):
        if not params[key]:
            module.fail_json(msg="step=merge needs %s" % key)
    if params["name"] is not None and not VENDOR_NAME.match(params["name"]):
        module.fail_json(msg="name must be a plain file name, not %r" % params["name"])
    documents = vendor_documents(params)
    before = read_text(SCENE_DOCUMENT)
    rebuilt = before is None or must_rebuild(params, documents)
    base_on = params["base"] if rebuilt else SCENE_DOCUMENT
    result = dict(changed=False, documents=documents, base_on=base_on, rebuilt=rebuilt)
    if rebuilt and not os.path.isfile(base_on):
        module.fail_json(msg="the base scene document %s does not exist" % base_on, **result)
    # Without a document to add, the program merges nothing: laid over itself, the base is the
    # scene.
    adds = documents or ([base_on] if rebuilt else [])
    diffs = []
    scene_changed = False
    if adds:
        args = ["-b", base_on]
        for path in adds:
            args += ["-a", path]
        args += ["-o", SCENE_DOCUMENT]
        rc, lines = tool.run(["merge", "-n"] + args, accepted=(0, WOULD_CHANGE))
        result["stdout_lines"] = lines
        scene_changed = rc == WOULD_CHANGE
        if scene_changed and not module.check_mode:
            rc, lines = tool.run(["merge", "-v"] + args)
            result["stdout_lines"] = lines
            scene_changed = ("changed " + SCENE_DOCUMENT) in lines
            diffs.append(diff_of(SCENE_DOCUMENT, before, read_text(SCENE_DOCUMENT)))
        elif scene_changed:
            diffs.append(diff_of(SCENE_DOCUMENT, before, dry_run_lines=lines))
    # A policy text that is not compiled from the scene document (an earlier run failed between
    # the merge and the sync) is brought up to date by the handler as well.
    policy_current = True
    if not scene_changed:
        rc, lines = tool.run(["sync", "-n", "all"], accepted=(0, WOULD_CHANGE))
        policy_current = rc == 0
        if not policy_current:
            diffs.append(diff_of(POLICY_TEXT, read_text(POLICY_TEXT), dry_run_lines=lines))
    result["policy_text_current"] = policy_current
    result["changed"] = scene_changed or not policy_current
    if not result["changed"]:
        warn_if_inactive(module, tool)
    if module._diff:
        result["diff"] = [diff for diff in diffs if diff]
    tool.exit(**result)


def sync(module, tool):
    before = read_text(POLICY_TEXT)
    if module.check_mode:
        rc, lines = tool.run(["sync", "-n", "all"], accepted=(0, WOULD_CHANGE))
        diff = diff_of(POLICY_TEXT, before, dry_run_lines=lines) if rc == WOULD_CHANGE else None
    else:
        rc, lines = tool.run(["sync", "-v", "all"])
        diff = diff_of(POLICY_TEXT, before, read_text(POLICY_TEXT))
    deployed = any(line.endswith("the policy in full") for line in lines)
    result = dict(changed=True, deployed=deployed and not module.check_mode, stdout_lines=lines)
    if module._diff and diff:
        result["diff"] = [diff]
    if any(line.endswith(INACTIVE) for line in lines):
        message = (
            "the framework is not active (/sys/kernel/security/tarpa/status): the policy was %s "
            "for the next start, not deployed" % ("would be compiled" if module.check_mode else "compiled")
        )
        if module.params["inactive_framework"] == "fail" and not module.check_mode:
            module.fail_json(msg=message, **result)
        module.warn(message)
    tool.exit(**result)


def rollback(module, tool):
    sequence = module.params["sequence"]
    if sequence is None or sequence < 1:
        module.fail_json(msg="step=rollback needs the sequence number of a journal entry")
    before = read_text(SCENE_DOCUMENT)
    rc, lines = tool.run(["rollback", "-n", str(sequence)], accepted=(0, WOULD_CHANGE))
    result = dict(changed=rc == WOULD_CHANGE, sequence=sequence, stdout_lines=lines)
    diff = None
    if result["changed"] and module.check_mode:
        diff = diff_of(SCENE_DOCUMENT, before, dry_run_lines=lines)
    elif result["changed"]:
        _, lines = tool.run(["rollback", "-v", str(sequence)])
        result["stdout_lines"] = lines
        diff = diff_of(SCENE_DOCUMENT, before, read_text(SCENE_DOCUMENT))
    if module._diff and diff:
        result["diff"] = [diff]
    tool.exit(**result)


def main():
    module = AnsibleModule(
        argument_spec=dict(
            step=dict(type="str", required=True, choices=["merge", "sync", "rollback"]),
            tool=dict(type="path", default="/usr/sbin/trelis2-halvo-tool"),
            base=dict(type="path"),
            directory=dict(type="path"),
            name=dict(type="str"),
            state=dict(type="str", default="present", choices=["present", "absent"]),
            pending=dict(type="path"),
            previous_checksum=dict(type="str", no_log=False),
            rebuild=dict(type="bool", default=False),
            sequence=dict(type="int"),
            inactive_framework=dict(type="str", default="fail", choices=["fail", "warn"]),
        ),
        supports_check_mode=True,
    )
    module.run_command_environ_update = dict(LC_ALL="C.UTF-8")
    tool = Tool(module)
    steps = dict(merge=merge, sync=sync, rollback=rollback)
    steps[module.params["step"]](module, tool)


if __name__ == "__main__":
    main()

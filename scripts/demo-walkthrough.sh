#!/usr/bin/env bash
# The demo's walk-through, run inside a sandbox by demo.sh: a sample box scene, the
# administrator's sync, and edits through the plug-in host, each followed by what it caused —
# the policy text, the calls into the interpreter library and the syslog records.
#   demo-walkthrough.sh <file where the sandbox appends syslog records> <build directory>
set -euo pipefail
log=$1
build=$2
scene=/etc/trelis-scene/scene/qel_boxctl.json
policy=/etc/trelis-scene/policy/qel_boxctl.policy
journal=/etc/standin/interpreter.journal
host=/usr/bin/tansel          # the plug-in host, at a path the library lets edit boxes
log_seen=0
journal_seen=0

step() { printf '\n\033[1m== %s\033[0m\n' "$*"; }

# Prints the syslog records and interpreter calls that arrived since the last look.
show_effects() {
  sleep 0.2  # let the sandbox copy the last records
  local lines
  lines=$(wc -l <"$log")
  echo "-- syslog:"
  tail -n +"$((log_seen + 1))" "$log" | sed 's/^/   /'
  log_seen=$lines
  echo "-- interpreter calls:"
  if [[ -f $journal ]]; then
    lines=$(wc -l <"$journal")
    tail -n +"$((journal_seen + 1))" "$journal" | sed 's/^/   /'
    journal_seen=$lines
  fi
}

show_box_section() {
  echo "-- policy text, box section:"
  sed -n '/^%SECTION demo_boxctl/,/^%ENDSEC/p' "$policy" | sed 's/^/   /'
}

plugin() {
  echo "\$ trelis-plugin-host $1 \"$2\" \"$3\""
  "$host" "$1" "$2" "$3"
}

addon="{'scene': <'sm'>, 'sync': <uint32 0>}"

# The plug-in runs inside its host's process: the host is the caller the library checks.
install -m 755 "$build/tools/trelis-plugin-host" "$host"

step "A sample box scene, the box module switched off"
mkdir -p /etc/trelis-scene/scene /etc/trelis-scene/policy /etc/tarpa/policy
echo "base policy of the framework" >/etc/tarpa/policy/qel_defender.policy
cat >"$scene" <<'JSON'
{
  "scene": "demo",
  "enabled": true,
  "addon": "",
  "priority": 5,
  "audit": false,
  "interactive": "disabled",
  "third_party": false,
  "version": 1,
  "modules": {
    "boxctl": {
      "type": "boxctl",
      "enabled": false,
      "interactive": "disabled",
      "modules": {},
      "rules": [],
      "variables": [
        {"name": "box_list", "value": {"type": "box", "value": []}},
        {"name": "user_protect", "value": {"type": "username", "value": []}}
      ],
      "addon": ""
    }
  }
}
JSON
cat "$scene"; echo
echo "The kernel framework is active (status file: $(cat /sys/kernel/security/tarpa/status))."

step "The administrator checks the scene, then compiles and deploys it: trelis2-halvo-tool sync -v all"
/usr/sbin/trelis2-halvo-tool check && echo "check: the scene document is sound"
/usr/sbin/trelis2-halvo-tool sync -v all
cat "$policy"
show_effects

step "Switch the box module on (status 1): only its dynamic variable changes in the kernel"
plugin set_module_status "{'param1': <1>}" "$addon"
plugin get_module_status_from_conf "@a{sv} {}" "$addon"
show_effects

step "Protect user alice: twelve rules guard her box directory"
plugin add_user_protect "{'param1': <'alice'>}" "$addon"
show_box_section
show_effects

step "Hide alice's box 'work'"
plugin set_attr "{'param1': <'alice'>, 'param2': <'work'>, 'param3': <1>}" "$addon"
plugin get_attr "{'param1': <'alice'>, 'param2': <'work'>}" "$addon"
show_box_section
show_effects

step "A refused request: a user name that would leave the home directory"
plugin add_user_protect "{'param1': <'../root'>}" "$addon"
show_effects

step "Switch the box module off again, then on with authorisation (status 2)"
plugin set_module_status "{'param1': <0>}" "$addon"
plugin set_module_status "{'param1': <2>}" "$addon"
plugin get_module_status "@a{sv} {}" "$addon"
show_effects

step "The scene document now"
cat "$scene"; echo

step "What any user sees of the box scene: trelis2-halvo-tool status (as user 65534)"
setpriv --reuid=65534 --regid=65534 --clear-groups /usr/sbin/trelis2-halvo-tool status ||
  echo "(exit status $?)"
setpriv --reuid=65534 --regid=65534 --clear-groups /usr/sbin/trelis2-halvo-tool status --json ||
  echo "(exit status $?)"

step "A vendor's scene document checked before it is merged: a misplaced comma, an unsafe name"
vendor=/etc/trelis-scene/vendor.json
sed 's/"priority": 5,/"priority": 5,,/' "$scene" >"$vendor"
/usr/sbin/trelis2-halvo-tool check "$vendor" || echo "(exit status $?)"
sed 's/"alice"/"alice\\""/' "$scene" >"$vendor"
/usr/sbin/trelis2-halvo-tool check "$vendor" || echo "(exit status $?)"

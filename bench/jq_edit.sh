#!/usr/bin/env bash
# The protected-user edit as an administrator would do it with jq: add USER to the box module's
# user_protect list unless it is listed, and rewrite the document with two-blank indentation.
#   jq_edit.sh SCENE_FILE USER
set -euo pipefail
jq --indent 2 --arg user "$2" \
  '(.modules.boxctl.variables[] | select(.name == "user_protect") | .value.value) |=
     (if index([$user]) then . else . + [$user] end)' "$1" >"$1.jq-tmp"
mv "$1.jq-tmp" "$1"

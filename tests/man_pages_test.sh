#!/usr/bin/env bash
# Formats each manual page as man(1) shows it, with every warning of groff's on (-ww), and fails
# on any warning or error, naming the page. A link page (".so man3/PAGE.3") is read from the
# directory above its section's, as man finds it in an installed tree.
#   man_pages_test.sh PAGE...
set -euo pipefail
export MANWIDTH=80 LC_ALL=C.UTF-8
failed=0
for page in "$@"; do
  root=$(dirname "$(dirname "$page")")
  if ! warnings=$(cd "$root" && man --warnings=w -l "$page" 2>&1 >/dev/null) || [[ -n $warnings ]]; then
    printf '%s:\n%s\n' "$page" "$warnings" >&2
    failed=1
  fi
done
if ((failed == 0)); then echo "$# manual pages format without a warning"; fi
exit "$failed"

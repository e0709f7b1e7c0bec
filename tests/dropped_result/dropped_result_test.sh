#!/usr/bin/env bash
# A dropped Status or Result does not compile (the result types are [[nodiscard]]), and a result
# cast to void does.
#   dropped_result_test.sh <C++ compiler> <source directory> <include directories>...
set -euo pipefail
cxx=$1
source=$2
shift 2
flags=(-std=c++23 -Wall -Wextra -Werror -fsyntax-only)
for dir in "$@"; do flags+=(-I"$dir"); done

"$cxx" "${flags[@]}" "$source/dropped_result.cpp"

if output=$("$cxx" "${flags[@]}" -DDROP "$source/dropped_result.cpp" 2>&1); then
  echo "a dropped Status and Result compiled" >&2
  exit 1
fi
# An error for each of the two calls that drop their result.
for call in 'step();' 'number();'; do
  line=$(grep -nxF "  $call" "$source/dropped_result.cpp" | cut -d: -f1)
  if ! grep -qE "dropped_result\.cpp:$line:[0-9]+: error: .*nodiscard" <<<"$output"; then
    echo "no error for the result dropped on line $line:" >&2
    echo "$output" >&2
    exit 1
  fi
done

#!/usr/bin/env bash
# The static analysers, as .ci/run runs them and as a developer runs them before committing.
# Each finding is an error; the script names every analyser that found something and exits 1.
#
#   analyse.sh [--all | --since REF] [build directory, default build/]
#
# - shellcheck -S warning: every shell script of the repository;
# - ansible-lint --profile production: the Ansible role and playbook of contrib/ansible;
# - that every file that includes a RapidJSON header includes document/json_assert.hpp first (or a
#   header that does);
# - cppcheck --enable=warning,portability: every C and C++ file of the build;
# - clang-tidy (.clang-tidy): the C and C++ files that changed, or all of them.
#
# The compiler's warnings (-Wall -Wextra -Wshadow -Wconversion -Wold-style-cast) are errors in
# every build of scripts/build.sh, so they need no step here.
#
# cppcheck and clang-tidy read the build's compile_commands.json (a copy in <build>/analyse/
# without the test programs' precompiled header, which clang cannot read); the build directory
# is configured with scripts/build.sh's options when it has none (nothing is compiled). clang-tidy
# takes about 8 s of a core per file (every file: about 25 minutes of a core), so it reads only
# the files that changed:
#   --since REF  the files changed since REF, committed or not (untracked ones included);
#   default      on a branch other than main, since it left main (git merge-base HEAD main); on
#                main itself, as in CI, the changes of the commits of the last three hours
#                before the newest one (the newest work);
#   --all        every file.
# A changed header stands for the file beside it of the same name (x.cpp for x.hpp) or, without
# one, for the files that include it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scope=changed
since=
while (($# > 0)); do
  case $1 in
    --all) scope=all ;;
    --since)
      since=${2:?--since needs a commit}
      shift
      ;;
    -h | --help)
      sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
      exit 0
      ;;
    -*)
      echo "usage: analyse.sh [--all | --since REF] [build directory]" >&2
      exit 2
      ;;
    *) break ;;
  esac
  shift
done
build=$(realpath -m "${1:-build}")
failed=()

# step <name> <command...>: runs one analyser, prints its time, remembers a failure.
step() {
  local name=$1 start=$SECONDS
  shift
  echo "analyse: $name"
  if "$@"; then
    echo "analyse: $name: clean ($((SECONDS - start)) s)"
  else
    echo "analyse: $name: FOUND PROBLEMS ($((SECONDS - start)) s)" >&2
    failed+=("$name")
  fi
}

# The shell scripts: by their name, or by a first line that starts a shell.
shell_scripts() {
  local file
  { git ls-files -- '*.sh' '*.bash' && git grep -lIE '^#!.*[/ ](ba)?sh( |$)'; } | sort -u |
    while IFS= read -r file; do
      if [[ $file == *.sh || $file == *.bash ]] || head -n1 "$file" | grep -qE '^#!'; then
        echo "$file"
      fi
    done
}

run_shellcheck() {
  local scripts
  mapfile -t scripts < <(shell_scripts)
  shellcheck -S warning "${scripts[@]}"
}

run_ansible_lint() {
  (cd contrib/ansible && ansible-lint -q --profile production --offline)
}

# Every include of a RapidJSON header comes after document/json_assert.hpp (or
# document/json_reading.hpp or the face document/document.hpp, which include it first) in its file.
check_rapidjson_includes() {
  local file ok=0
  while IFS= read -r file; do
    if ! awk '/#include "document\/(json_assert|json_reading|document).hpp"/ {seen = 1}
              /#include <rapidjson\// && !seen {exit 1}' "$file"; then
      echo "$file: includes RapidJSON before document/json_assert.hpp" >&2
      ok=1
    fi
  done < <(git grep -l '#include <rapidjson/' -- '*.cpp' '*.hpp' '*.h')
  return "$ok"
}

if [[ ! -f $build/compile_commands.json ]]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DTRELIS_WERROR=ON >/dev/null
fi

# The build's compile commands without the test programs' precompiled header
# (cmake/TrelisTesting.cmake): clang cannot read GCC's, and each test file includes what it
# holds itself. The analysers read this copy.
database="$build/analyse"
mkdir -p "$database"
python3 - "$build/compile_commands.json" "$database/compile_commands.json" <<'PY'
import json, re, sys
entries = [e for e in json.load(open(sys.argv[1])) if not e["file"].endswith("cmake_pch.hxx.cxx")]
for e in entries:
    e["command"] = re.sub(r" -Winvalid-pch| -include \S*/cmake_pch\.hxx(?= )", "", e["command"])
json.dump(entries, open(sys.argv[2], "w"), indent=1)
PY

run_cppcheck() {
  mkdir -p "$build/cppcheck"
  cppcheck --project="$database/compile_commands.json" --cppcheck-build-dir="$build/cppcheck" \
    --enable=warning,portability --error-exitcode=1 --inline-suppr --quiet -j"$(nproc)" \
    --library=googletest --suppress=missingIncludeSystem \
    --suppressions-list="$root/scripts/analyse/cppcheck-suppressions.txt"
}

# The files of the build's compile_commands.json, one a line.
built_files() {
  python3 -c 'import json, sys
for f in sorted({e["file"] for e in json.load(open(sys.argv[1]))}): print(f)' \
    "$database/compile_commands.json"
}

# The changed files (relative to the repository) of the scope.
changed_files() {
  local base=$since
  if [[ -z $base ]] && git rev-parse -q --verify main >/dev/null; then
    base=$(git merge-base HEAD main)
  fi
  if [[ -z $base || $base == $(git rev-parse HEAD) ]]; then
    # On main (or behind it): the commits of the three hours before the newest.
    local newest
    newest=$(git log -1 --format=%ct HEAD)
    base=$(git rev-list --first-parent -1 --before="$((newest - 3 * 3600))" HEAD)
    [[ -n $base ]] || base=$(git rev-list --max-parents=0 HEAD | tail -n1)
  fi
  echo "analyse: clang-tidy reads the files changed since $(git log -1 --format='%h %s' "$base")" >&2
  { git diff --name-only "$base" -- && git ls-files --others --exclude-standard; } | sort -u
}

# The files for clang-tidy, absolute, one a line: every built file, or those the changes touch.
tidy_files() {
  local all changed file stem sibling
  all=$(built_files)
  if [[ $scope == all && -z $since ]]; then
    echo "$all"
    return
  fi
  changed=$(changed_files)
  while IFS= read -r file; do
    [[ -n $file ]] || continue
    case $file in
      *.c | *.cpp) grep -Fx "$root/$file" <<<"$all" || true ;;
      *.h | *.hpp)
        stem=${file%.*}
        sibling=$(grep -xE "$root/$stem\.(c|cpp)" <<<"$all" || true)
        if [[ -n $sibling ]]; then
          echo "$sibling"
        else
          # The files that include it by its name (as "dir/name.hpp" or "name.hpp").
          git grep -l -E "#include \"([a-z_/]*/)?${file##*/}\"" -- '*.c' '*.cpp' |
            sed "s|^|$root/|" | grep -Fx -f <(echo "$all") || true
        fi
        ;;
    esac
  done <<<"$changed" | sort -u
}

# clang-tidy 14 on one file. Clang 14 cannot compile libstdc++ 12's std::expected, so the C++
# files see scripts/analyse/std/expected in its place. concurrency-mt-unsafe guards the code that
# runs in callers' threads (the library, the plug-in, the program): the tests, the test tools
# and the stand-ins are programs of their own and leave it out.
tidy_one() {
  local file=$1 args=(-p "$database" --quiet)
  [[ $file == *.cpp ]] && args+=(--extra-arg=-std=c++2b
    "--extra-arg-before=-isystem$root/scripts/analyse/std")
  case ${file#"$root"/} in
    *_test.cpp | tests/* | tools/* | platform/* | fuzz/* | bench/*)
      args+=(--checks=-concurrency-mt-unsafe)
      ;;
  esac
  local output status=0
  output=$(clang-tidy-14 "${args[@]}" "$file" 2>&1) || status=$?
  grep -vE '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -(header-filter|system-headers)' <<<"$output" || true
  return "$status"
}
export -f tidy_one
export database root

run_clang_tidy() {
  local files
  mapfile -t files < <(tidy_files)
  echo "analyse: clang-tidy on ${#files[@]} files"
  ((${#files[@]} > 0)) || return 0
  printf '%s\0' "${files[@]}" | xargs -0 -n1 -P"$(nproc)" bash -c 'tidy_one "$1"' _
}

step shellcheck run_shellcheck
step ansible-lint run_ansible_lint
step "RapidJSON includes" check_rapidjson_includes
step cppcheck run_cppcheck
step clang-tidy run_clang_tidy

if ((${#failed[@]} > 0)); then
  echo "analyse: findings of: ${failed[*]}" >&2
  exit 1
fi
echo "analyse: all clean"

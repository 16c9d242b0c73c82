#!/usr/bin/env bash
# Fails when clang-format would change any C, C++ or Objective-C++ source of ours, or when
# ShellCheck finds fault with any of our shell scripts (by name or by their #! line): tracked
# files and new ones not yet added (what .gitignore leaves out, such as build trees, is skipped).
set -euo pipefail
cd "$(dirname "$0")/.."

ours() { # path patterns...
  git ls-files -z --cached --others --exclude-standard -- "$@"
}

sources=() scripts=()
while IFS= read -r -d '' f; do
  [ -f "$f" ] && sources+=("$f") # a tracked file deleted in the work tree is not there to check
done < <(ours '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' '*.m' '*.mm')
while IFS= read -r -d '' f; do
  [ -f "$f" ] || continue
  case $f in
    *.sh) scripts+=("$f") ;;
    *) head -n1 "$f" | grep -qE '^#!.*[/ ](ba)?sh$' && scripts+=("$f") ;;
  esac
done < <(ours)

status=0
if [ ${#sources[@]} -gt 0 ]; then
  clang-format --dry-run -Werror "${sources[@]}" || status=1
fi
if [ ${#scripts[@]} -gt 0 ]; then
  # -x follows the files a script sources, as its source directives name them.
  shellcheck -x "${scripts[@]}" || status=1
fi
exit "$status"

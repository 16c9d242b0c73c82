#!/usr/bin/env bash
# Fails when clang-format would change any C, C++ or Objective-C++ source of ours: tracked
# files and new ones not yet added (what .gitignore leaves out, such as build trees, is skipped).
set -euo pipefail
cd "$(dirname "$0")/.."
files=()
while IFS= read -r -d '' f; do
  [ -f "$f" ] && files+=("$f") # a tracked file deleted in the work tree is not there to check
done < <(git ls-files -z --cached --others --exclude-standard -- \
  '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' '*.m' '*.mm')
[ ${#files[@]} -eq 0 ] && exit 0
clang-format --dry-run -Werror "${files[@]}"

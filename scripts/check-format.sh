#!/usr/bin/env bash
# Fails when clang-format would change any C++ source of ours.
set -euo pipefail
cd "$(dirname "$0")/.."
files=$(git ls-files '*.cpp' '*.h' '*.mm')
[ -z "$files" ] && exit 0
clang-format --dry-run -Werror $files

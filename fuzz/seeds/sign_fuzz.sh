#!/usr/bin/env bash
# Seeds for sign_fuzz: the files of open_fuzz behind one byte of options
# (plain, and visible with certification).
set -euo pipefail
corpus=$1
for file in "$(dirname "$0")"/open_fuzz/*.pdf; do
  { printf '\000'; cat "$file"; } > "$corpus/plain-$(basename "$file")"
  { printf '\145'; cat "$file"; } > "$corpus/visible-$(basename "$file")"
done

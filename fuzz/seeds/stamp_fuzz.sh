#!/usr/bin/env bash
# Seeds for stamp_fuzz: the editable-document seeds.
set -euo pipefail
cp "$(dirname "$0")"/edit_fuzz/* "$1"/

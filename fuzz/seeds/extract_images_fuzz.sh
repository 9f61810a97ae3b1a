#!/usr/bin/env bash
# Seeds for extract_images_fuzz: the files open_fuzz starts from.
set -euo pipefail
cp "$(dirname "$0")/open_fuzz/"*.pdf "$1/"

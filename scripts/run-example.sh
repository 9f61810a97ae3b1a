#!/usr/bin/env bash
# Installs what is needed, builds the library and runs the example host,
# which writes a one-page PDF, an encrypted and a signed copy of it, and its first page as a PNG beside it.
# Usage: scripts/run-example.sh [output.pdf] [font.ttf]
# Paths given are taken from where the script is called; without one the
# file is out/example.pdf in the project folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
output=$(realpath -m -- "${1:-$root/out/example.pdf}")
font=()
if [ $# -ge 2 ]; then font=("$(realpath -m -- "$2")"); fi

cd "$root"
./scripts/install-deps.sh
./scripts/build.sh build-example -DCMAKE_BUILD_TYPE=Release -DFOLIVANT_BUILD_TESTS=OFF -DFOLIVANT_WERROR=OFF
mkdir -p "$(dirname "$output")"
./build-example/examples/folivant_example "$output" "${font[@]}"
echo "The example document is $output; its encrypted and signed copies and its first page as an image are beside it"

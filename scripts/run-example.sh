#!/usr/bin/env bash
# Installs what is needed, builds the library and runs the example host,
# which writes a one-page PDF and a signed copy of it. Usage: scripts/run-example.sh [output.pdf] [font.ttf]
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
echo "The example document is $output; its signed copy is ${output%.pdf}-signed.pdf"

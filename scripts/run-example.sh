#!/usr/bin/env bash
# Installs what is needed, builds the library and runs the example host,
# which writes a one-page PDF. Usage: scripts/run-example.sh [output.pdf] [font.ttf]
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh build-example -DCMAKE_BUILD_TYPE=Release -DFOLIVANT_BUILD_TESTS=OFF -DFOLIVANT_WERROR=OFF
output=${1:-out/example.pdf}
mkdir -p "$(dirname "$output")"
./build-example/examples/folivant_example "$output" "${@:2}"
echo "The example document is $(realpath "$output")"

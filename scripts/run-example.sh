#!/usr/bin/env bash
# Installs what is needed, builds the library and runs the example host.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DFOLIVANT_BUILD_TESTS=OFF
./build/examples/folivant_example "$@"

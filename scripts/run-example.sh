#!/usr/bin/env bash
# Installs what is needed, builds the library and runs the example host.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh build-example -DCMAKE_BUILD_TYPE=Release -DFOLIVANT_BUILD_TESTS=OFF -DFOLIVANT_WERROR=OFF
./build-example/examples/folivant_example "$@"

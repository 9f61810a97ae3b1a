#!/usr/bin/env bash
# Installs what is needed, then builds and runs every test twice: once in a
# normal build, once under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
export FOLIVANT_REQUIRE_CHECKERS=1
jobs=$(nproc)

# Release, as users build it: warnings g++ gives only at -O3 fail here too.
./scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DFOLIVANT_BUILD_TESTS=ON -DFOLIVANT_WERROR=ON -DFOLIVANT_BUILD_BENCH=ON
ctest --test-dir build --output-on-failure -j "$jobs"

./scripts/build.sh build-sanitize -DCMAKE_BUILD_TYPE=Debug -DFOLIVANT_BUILD_TESTS=ON -DFOLIVANT_SANITIZE=ON -DFOLIVANT_WERROR=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 16 and runs one of them.
# Usage: scripts/fuzz.sh <target> [seconds] [libFuzzer args...]
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh --fuzz
CC=clang-16 CXX=clang++-16 ./scripts/build.sh build-fuzz -DFOLIVANT_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
target=$1
seconds=${2:-60}
shift $(( $# >= 2 ? 2 : 1 ))
corpus=build-fuzz/corpus/$target
mkdir -p "$corpus"
seeds=()
[ -d "fuzz/seeds/$target" ] && seeds=("fuzz/seeds/$target")
# A target whose seeds cannot be committed makes them into its corpus.
[ -x "fuzz/seeds/$target.sh" ] && "fuzz/seeds/$target.sh" "$corpus"
# The targets that open whole files run under tighter bounds: a run that
# needs more than 1 GiB or 10 s (a decompression bomb, a tree that
# multiplies) is a finding, not noise.
limits=(-rss_limit_mb=4096)
case "$target" in
  open_fuzz|json_exports_fuzz|extract_images_fuzz) limits=(-rss_limit_mb=1024 -timeout=10) ;;
esac
./build-fuzz/fuzz/"$target" -max_total_time="$seconds" "${limits[@]}" "$@" "$corpus" "${seeds[@]}"

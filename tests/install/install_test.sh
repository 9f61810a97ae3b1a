#!/usr/bin/env bash
# Installs the library into a scratch prefix and builds a host against it,
# once through find_package(folivant) and once through pkg-config.
set -euo pipefail
build_dir=$1
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build_dir" --prefix "$scratch/prefix" >/dev/null
libdir=$(find "$scratch/prefix" -name 'libfolivant.so.0' -printf '%h\n' | head -n1)

cmake -S "$here/consumer" -B "$scratch/consumer" -DCMAKE_PREFIX_PATH="$scratch/prefix" >/dev/null
cmake --build "$scratch/consumer" >/dev/null
LD_LIBRARY_PATH="$libdir" "$scratch/consumer/consumer"

export PKG_CONFIG_PATH="$libdir/pkgconfig"
cc -std=c11 -pedantic -Werror "$here/consumer/main.c" -o "$scratch/pc-consumer" $(pkg-config --cflags --libs folivant)
LD_LIBRARY_PATH="$libdir" "$scratch/pc-consumer"

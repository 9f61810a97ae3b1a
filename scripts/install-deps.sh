#!/usr/bin/env bash
# Installs every Debian 12 package that the build, the tests and the
# independent checkers need. Safe to run again: apt-get skips what is there.
set -euo pipefail

packages=(
  # toolchain
  build-essential g++ cmake pkg-config ninja-build
  # libraries the library links
  zlib1g-dev libssl-dev libfreetype-dev libharfbuzz-dev
  libpng-dev libjpeg62-turbo-dev libcairo2-dev
  # Unicode case mappings for text search
  libicu-dev
  # test and benchmark frameworks
  libgtest-dev libgmock-dev libbenchmark-dev
  # independent checkers used by the tests
  qpdf poppler-utils mupdf-tools ghostscript
  python3 python3-pikepdf python3-pil openssl
  # veraPDF, the PDF/A validator the tests run (../shared/tools/verapdf)
  openjdk-17-jre-headless librhino-java libjaxb-api-java libjaxb-java libsaxonhe-java
  libjackson2-databind-java libjcommander-java libcommons-io-java libactivation-java
  libistack-commons-java libstax-ex-java libtxw2-java
  # a CJK font (a TrueType collection) the PDF/A documents of the tests embed
  fonts-wqy-microhei
  # fonts the tests load
  fonts-dejavu-core fonts-liberation2 fonts-noto-core
  # the renderer's fallback fonts, embedded into the library at build time
  fonts-roboto-unhinted
  # glyph names and font encodings, built into the library at build time
  aglfn xfonts-encodings
  # Adobe's predefined CMaps and the standard fonts' widths (the URW fonts
  # are also loaded by the tests), built into the library at build time
  poppler-data fonts-urw-base35
)

# The libFuzzer targets build with clang 16 (scripts/fuzz.sh).
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang-16 libclang-rt-16-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: everything is installed"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

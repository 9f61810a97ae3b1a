#!/usr/bin/env bash
# Seeds for font_fuzz from the fonts that scripts/install-deps.sh installs
# (font files are never committed): a few small TrueType and CFF fonts, each
# behind the four bytes that pick the glyphs to subset.
set -euo pipefail
corpus=$1
for font in /usr/share/fonts/truetype/noto/NotoSansLycian-Regular.ttf \
            /usr/share/fonts/truetype/noto/NotoSansOgham-Regular.ttf \
            /usr/share/fonts/truetype/noto/NotoSansHatran-Regular.ttf \
            /usr/share/fonts/opentype/urw-base35/D050000L.otf; do
  [ -f "$font" ] || continue
  { printf '\000\003\000\005'; cat "$font"; } > "$corpus/seed-$(basename "$font")"
done

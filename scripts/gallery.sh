#!/usr/bin/env bash
# Draws every page of the kit's gallery at 1x and 2x into <build>/gallery/<page>@1x.png
# and @2x.png, offscreen; fails when a page is missing or blank.
#   bash scripts/gallery.sh [build-folder] [gallery-program]
set -euo pipefail
build="${1:-build-test}"
program="${2:-$build/bin/kestrova_gallery}"
out="$build/gallery"
mkdir -p "$out"
rm -f "$out"/*.png
export QT_QPA_PLATFORM=offscreen
QT_SCALE_FACTOR=1 "$program" --out "$out" --suffix @1x
QT_SCALE_FACTOR=2 "$program" --out "$out" --suffix @2x
pages=$("$program" --list)
if [ -z "$pages" ]; then
  echo "gallery: no pages" >&2
  exit 1
fi
for page in $pages; do
  for scale in 1x 2x; do
    if [ ! -s "$out/$page@$scale.png" ]; then
      echo "gallery: $page@$scale.png is missing" >&2
      exit 1
    fi
  done
done
echo "gallery: $(echo "$pages" | wc -w) pages in $out"

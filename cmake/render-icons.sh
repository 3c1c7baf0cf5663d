#!/usr/bin/env bash
# Renders res/icons/kelvarin-<size>.png from the SVG sources. A development tool:
# the build and the packages use the committed PNGs, so run this only after
# changing an SVG, look at the results, and commit them.
# Needs rsvg-convert (Debian package librsvg2-bin).
set -euo pipefail
icons="$(cd "$(dirname "$0")/../res/icons" && pwd)"
command -v rsvg-convert >/dev/null || { echo "rsvg-convert missing: apt-get install librsvg2-bin" >&2; exit 1; }
for size in 16 24 32 48 64 128 256; do
  source="$icons/kelvarin.svg"
  # The two smallest sizes have their own pixel-fitted drawings.
  if [ -f "$icons/kelvarin-$size.svg" ]; then source="$icons/kelvarin-$size.svg"; fi
  rsvg-convert --width "$size" --height "$size" "$source" --output "$icons/kelvarin-$size.png"
  echo "kelvarin-$size.png  <-  $(basename "$source")"
done

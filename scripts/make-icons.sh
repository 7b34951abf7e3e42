#!/usr/bin/env bash
# Makes the application icons from the brand mark (res/quorvane-mark.svg): one PNG per size under
# res/icons/ and the Windows icon group res/icons/quorvane-setup.ico holding all six. The results
# are committed, so a build needs neither tool; run this again after changing the mark.
# Needs rsvg-convert (librsvg2-bin) and icotool (icoutils), both installed by install-deps.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in rsvg-convert icotool; do
  command -v "$tool" >/dev/null || { echo "make-icons: $tool missing (scripts/install-deps.sh)" >&2; exit 1; }
done
sizes=(16 24 32 48 64 256)
pngs=()
for size in "${sizes[@]}"; do
  out=res/icons/quorvane-$size.png
  rsvg-convert --width "$size" --height "$size" --format png --output "$out" res/quorvane-mark.svg
  pngs+=("$out")
done
# The 256 px image is stored as PNG inside the group, as Windows expects for that size; the small
# ones as bitmaps, which every reader of icon groups understands.
icotool --create --output res/icons/quorvane-setup.ico \
  res/icons/quorvane-16.png res/icons/quorvane-24.png res/icons/quorvane-32.png \
  res/icons/quorvane-48.png res/icons/quorvane-64.png --raw=res/icons/quorvane-256.png
icotool --list res/icons/quorvane-setup.ico

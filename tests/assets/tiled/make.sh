#!/usr/bin/env bash
# Makes the Tiled test files of this folder with the editor's own command line (Debian's tiled,
# under Qt's offscreen platform, no display needed): the sample map with three changed cells
# (make_sources.py) saved by Tiled as a .tmx in each layer format, as a .tmj (JSON) in two, and
# through its CSV export (export.csv).
# The files are committed; run this again only to remake them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../../.." && pwd)
"$top/scripts/deps" tiled
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# source.map is the sample map as it was when these files were made, its rows 42-49 grass.
python3 "$here/make_sources.py" "$here/source.map" "$work"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work"
# Saved beside the sources, so the tileset image's path stays "tiles.png".
for format in xml csv base64 zlib gzip; do
  tiled --export-map tmx "$work/$format.tmx" "$work/saved-$format.tmx"
  cp "$work/saved-$format.tmx" "$here/$format.tmx"
done
for format in csv zlib; do
  tiled --export-map json "$work/$format.tmx" "$work/saved-$format.tmj"
  cp "$work/saved-$format.tmj" "$here/$format.tmj"
done
tiled --export-map csv "$work/csv.tmx" "$work/saved.csv"
cp "$work/saved.csv" "$here/export.csv"
cp "$work/tiles.png" "$here/"
tiled --version >"$here/VERSION"

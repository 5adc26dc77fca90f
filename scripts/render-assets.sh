#!/usr/bin/env bash
# Renders the pictures in assets/ from their SVG sources. The rendered files
# are committed, so building never needs this; run it after changing an SVG.
# Needs rsvg-convert (librsvg2-bin), ImageMagick and python3.
set -euo pipefail
cd "$(dirname "$0")/../assets"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# 24-bit pictures: no alpha channel, 8 bits for each of red, green and blue.
opaque() {  # svg png width height
    rsvg-convert -w "$3" -h "$4" "$1" -o "$tmp/full.png"
    convert "$tmp/full.png" -background white -flatten -alpha off -type TrueColor -depth 8 \
        -define png:exclude-chunks=date,time "PNG24:$2"
}
# Each also at twice the size, as the "@2x" file that Qt picks on screens with
# a device pixel ratio above 1.
opaque background.svg background.png 820 326
opaque background.svg background@2x.png 1640 652
opaque help-picture.svg help-picture.png 163 200
opaque help-picture.svg help-picture@2x.png 326 400

# The window icon: 32 x 32 in 16 colours (15 and transparent), mapped without
# dithering onto a fixed palette that keeps the small shapes crisp.
palette=(
    '#2D98A4' '#FFFFFF' '#FFC94D' '#FFE08A' '#F4A73B' '#B8660F' '#1D3B40' '#8A3B2E'
    '#9FD3D9' '#FFD56B' '#D98A2A' '#8FA3A0' '#5E4030' '#E7C9A0' '#5A8C8C'
)
swatches=()
for c in "${palette[@]}"; do swatches+=("xc:$c"); done
convert -size 1x1 "${swatches[@]}" xc:none +append "$tmp/palette.png"
rsvg-convert -w 32 -h 32 icon.svg -o "$tmp/icon.png"
convert "$tmp/icon.png" -channel A -threshold 50% +channel -dither None -remap "$tmp/palette.png" \
    "PNG32:$tmp/icon-remapped.png"
convert "$tmp/icon-remapped.png" rgba:- | python3 ../scripts/icon16.py 32 32 icon-32.png icon.ico

# The window icon's other sizes, and the desktop's icon theme: smooth at every
# size. 32 x 32 is the 16-colour icon above; icon.svg is the scalable one.
mkdir -p hicolor
for size in 16 22 24 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" icon.svg -o "hicolor/icon-$size.png"
done

#!/bin/sh
# Regenerates the JPEG reader's seed corpus from a tiny generated picture.
# Needs cjpeg (libjpeg-turbo-progs) and ImageMagick's convert.
set -eu
out=$(dirname "$0")/corpus/jpeg_reader
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
convert -size 16x12 gradient:red-blue -depth 8 "$work/seed.ppm"
cjpeg -quality 75 -outfile "$out/baseline.jpg" "$work/seed.ppm"
cjpeg -progressive -outfile "$out/progressive.jpg" "$work/seed.ppm"
cjpeg -grayscale -optimize -outfile "$out/gray.jpg" "$work/seed.ppm"
cjpeg -restart 1 -sample 1x1 -outfile "$out/restart.jpg" "$work/seed.ppm"
convert "$work/seed.ppm" -colorspace CMYK -density 118 -units PixelsPerCentimeter "$out/cmyk.jpg"

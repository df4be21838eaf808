#!/usr/bin/env bash
# Instructions (callgrind) and bytes per page of print-run pages written by
# the export component (pdf_page_bench: a form and 66 lines of 80 columns
# at 600 dpi, fonts embedded as subsets, Flate). Two runs of different
# length, so that the program's start, the document's fixed objects and
# the font program cancel out: per page = (long - short) / (pages apart).
# The same difference of callgrind_annotate's inclusive counts gives the
# share of the page's parts: compression, playing the metafile into the
# writer (its text runs apart), and drawing and recording on the canvas.
#
#   bench/pdf/pdf_page_bench.sh PATH/TO/pdf_page_bench
#
# SHORT and LONG set the two page counts (default 20 and 120); FAST=1
# compresses with zlib level 1 (wpCompressFastFlate) instead of level 9
# (wpCompressFlate), for comparison. Needs the Debian package valgrind.
set -euo pipefail

bench=${1:?usage: pdf_page_bench.sh PATH/TO/pdf_page_bench}
short=${SHORT:-20}
long=${LONG:-120}
command -v valgrind >/dev/null || { echo "missing valgrind" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for n in "$short" "$long"; do
  valgrind --tool=callgrind --callgrind-out-file="$work/$n.cg" "$bench" "$n" "$work/$n.pdf" ${FAST:+fast} \
    >/dev/null 2>&1
  callgrind_annotate --inclusive=yes --threshold=100 "$work/$n.cg" >"$work/$n.txt" 2>/dev/null
done

# Inclusive instructions of the first function whose line matches PATTERN.
inclusive() {  # FILE PATTERN
  grep -E -m1 "$2" "$1" | sed -E 's/^ *([0-9,]+).*/\1/' | tr -d , || true
}
per_page() {  # PATTERN
  local a b
  a=$(inclusive "$work/$short.txt" "$1")
  b=$(inclusive "$work/$long.txt" "$1")
  awk -v a="${a:-0}" -v b="${b:-0}" -v n=$((long - short)) 'BEGIN { printf "%.0f", (b - a) / n }'
}

total=$(per_page 'bench::WritePages\(')
bytes=$(awk -v a="$(stat -c %s "$work/$short.pdf")" -v b="$(stat -c %s "$work/$long.pdf")" \
  -v n=$((long - short)) 'BEGIN { printf "%.0f", (b - a) / n }')
row() { printf '%-44s %12s %6s\n' "$1" "$2" "$(awk -v a="$2" -v t="$total" 'BEGIN { printf "%.1f%%", 100 * a / t }')"; }

printf '%-44s %12s\n' "per page ($short and $long pages)" "instructions"
row "whole page" "$total"
row "  Flate compression (zlib deflate)" "$(per_page ':deflate ')"
row "  playing the metafile into the writer" "$(per_page 'TPxCustomPDFExport::ClosePageMetafile')"
row "    of which text runs" "$(per_page 'TPxGenericPSDevice::TextOut\(')"
row "  drawing and recording the text" "$(per_page 'bench::DrawText\(')"
row "  drawing and recording the form" "$(per_page 'bench::DrawForm\(')"
printf '%-44s %12s\n' "bytes per page" "$bytes"

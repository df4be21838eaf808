#!/usr/bin/env bash
# Pages of images written by the export component and by cairo, in one run,
# as ratios: bitmap-mode pages (a true-colour page image at 200, 300 and
# 600 dpi, one bitmap per page) and a 100-page job that places one logo on
# every page. Time (wall clock of the writing only) and bytes per page,
# and at 600 dpi the peak memory of the writing process beside the memory
# the source page image takes before writing starts.
#
#   bench/pdf/pdf_images_compare.sh PATH/TO/pdf_images_compare
#
# Needs the Debian package libcairo2-dev (to build).
set -euo pipefail

prog=${1:?usage: pdf_images_compare.sh PATH/TO/pdf_images_compare}
pages=${PAGES:-10}
logo_pages=${LOGO_PAGES:-100}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

field() { awk -v k="$1" '{ for (i = 1; i < NF; ++i) if ($i == k) print $(i + 1) }'; }
per_page() { awk -v a="$1" -v n="$2" 'BEGIN { printf "%.4g", a / n }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

printf '%-8s %-22s %14s %14s %7s\n' pages "per page" ours cairo ratio
for kind in page200 page300 page600 logo; do
  n=$pages
  [ "$kind" = logo ] && n=$logo_pages
  ours=$("$prog" ours "$kind" "$n" "$work/ours.pdf")
  cairo=$("$prog" cairo "$kind" "$n" "$work/cairo.pdf")
  ours_s=$(echo "$ours" | field seconds)
  cairo_s=$(echo "$cairo" | field seconds)
  ours_bytes=$(stat -c %s "$work/ours.pdf")
  cairo_bytes=$(stat -c %s "$work/cairo.pdf")
  printf '%-8s %-22s %14s %14s %7s\n' "$kind" "seconds" "$(per_page "$ours_s" "$n")" "$(per_page "$cairo_s" "$n")" \
    "$(ratio "$ours_s" "$cairo_s")"
  printf '%-8s %-22s %14s %14s %7s\n' "" bytes "$(per_page "$ours_bytes" "$n")" "$(per_page "$cairo_bytes" "$n")" \
    "$(ratio "$ours_bytes" "$cairo_bytes")"
  if [ "$kind" = page600 ]; then
    ours_peak=$(echo "$ours" | field peak-kb)
    cairo_peak=$(echo "$cairo" | field peak-kb)
    ours_grow=$((ours_peak - $(echo "$ours" | field before-kb)))
    cairo_grow=$((cairo_peak - $(echo "$cairo" | field before-kb)))
    printf '%-8s %-22s %14s %14s %7s\n' "" "peak KB" "$ours_peak" "$cairo_peak" "$(ratio "$ours_peak" "$cairo_peak")"
    printf '%-8s %-22s %14s %14s %7s\n' "" "KB beyond the source" "$ours_grow" "$cairo_grow" \
      "$(ratio "$ours_grow" "$cairo_grow")"
  fi
done

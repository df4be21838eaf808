#!/usr/bin/env bash
# Instructions (callgrind) and bytes per page of pages written 500 times
# into one PDF file by the export component and by cairo, in one run, as
# ratios: a vector form page (border, boxes, rules, a grey band), invoice-like
# text pages, and the text over the form with a logo. Only the writing call
# of each is counted (WriteOurs, WriteCairo in pdf_compare), not the
# program's start or the making of the text.
#
#   bench/pdf/pdf_compare.sh PATH/TO/pdf_compare
#
# Needs the Debian packages valgrind and libcairo2-dev (to build).
set -euo pipefail

ours=${1:?usage: pdf_compare.sh PATH/TO/pdf_compare}
pages=${PAGES:-500}
command -v valgrind >/dev/null || { echo "missing valgrind" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Instructions inside the function that the pattern names.
ir() {  # PATTERN command...
  local only=$1
  shift
  valgrind --tool=callgrind --callgrind-out-file=/dev/null --collect-atstart=no "--toggle-collect=$only" "$@" 2>&1 \
    >/dev/null | sed -n 's/.*Collected : \([0-9]*\).*/\1/p' | tail -1
}

per_page() { awk -v a="$1" -v n="$pages" 'BEGIN { printf "%.0f", a / n }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
printf '%-10s %-18s %14s %14s %7s\n' pages "per page" ours cairo ratio
for kind in form text textform; do
  ours_ir=$(ir 'plenor::bench::WriteOurs*' "$ours" ours "$kind" "$pages" "$work/ours.pdf")
  cairo_ir=$(ir 'plenor::bench::WriteCairo*' "$ours" cairo "$kind" "$pages" "$work/cairo.pdf")
  ours_bytes=$(stat -c %s "$work/ours.pdf")
  cairo_bytes=$(stat -c %s "$work/cairo.pdf")
  printf '%-10s %-18s %14s %14s %7s\n' "$kind" "instructions (Ir)" "$(per_page "$ours_ir")" "$(per_page "$cairo_ir")" \
    "$(ratio "$ours_ir" "$cairo_ir")"
  printf '%-10s %-18s %14s %14s %7s\n' "" bytes "$(per_page "$ours_bytes")" "$(per_page "$cairo_bytes")" \
    "$(ratio "$ours_bytes" "$cairo_bytes")"
done
echo "goal for text pages: instructions at most 0.333 of cairo's, bytes at most 1.5 times cairo's"

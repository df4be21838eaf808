#!/usr/bin/env bash
# The whole print run of a generated 500-page invoice-like text on a
# one-page form with merged fields to "PDF File", beside the peer pipeline:
# the CUPS filter texttopdf run alone (with a small A4 PPD, the form's
# paper), then qpdf --overlay of the
# same form printed on one empty page. Reports pages per second (wall clock)
# and instructions per page (callgrind) of both. For the print run only
# plenor::bench::PrintRun is counted (loading the form and printing, not the
# program's start or the making of the text); the peer's two programs are
# counted whole, as a spooler would run them.
#
#   bench/printrun/print_run_compare.sh PATH/TO/bench_print_run_bench
#
# Also reports bytes per page, the fonts (pdffonts) and the ratios to the
# peer. Needs the Debian packages valgrind, qpdf, poppler-utils and
# cups-filters.
set -euo pipefail

ours=${1:?usage: print_run_compare.sh PATH/TO/bench_print_run_bench}
pages=${PAGES:-500}
texttopdf=${TEXTTOPDF:-/usr/lib/cups/filter/texttopdf}
for tool in valgrind qpdf "$texttopdf"; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ppd=$(dirname "$0")/texttopdf_a4.ppd

# The peer pipeline: 10 characters and 6 lines an inch fit 66 lines of 80
# columns on an A4 page when the margins are zero.
peer() {  # PREFIX... (e.g. valgrind options, or nothing)
  PPD=$ppd "$@" "$texttopdf" 1 bench invoice 1 \
    "cpi=10 lpi=6 page-left=0 page-right=0 page-top=0 page-bottom=0" \
    "$work/invoice.txt" >"$work/text.pdf" 2>"$work/texttopdf.log"
  "$@" qpdf "$work/text.pdf" --overlay "$work/form.pdf" --repeat=1 -- "$work/peer.pdf" 2>"$work/qpdf.log"
}

now() { date +%s.%N; }
rate() { awk -v s="$1" -v e="$2" -v n="$pages" 'BEGIN { printf "%.1f", n / (e - s) }'; }
per_page() { awk -v a="$1" -v n="$pages" 'BEGIN { printf "%.0f", a / n }'; }
collected() { sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$@" | awk '{ s += $1 } END { print s }'; }

"$ours" prepare "$work" "$pages"

start=$(now)
"$ours" run "$work" "$pages" >/dev/null
end=$(now)
ours_rate=$(rate "$start" "$end")
start=$(now)
peer
end=$(now)
peer_rate=$(rate "$start" "$end")
ours_pages=$(qpdf --show-npages "$work/run.pdf")
peer_pages=$(qpdf --show-npages "$work/peer.pdf")

valgrind --tool=callgrind --callgrind-out-file=/dev/null --collect-atstart=no \
  '--toggle-collect=plenor::bench::PrintRun*' "$ours" run "$work" "$pages" >/dev/null 2>"$work/ours.cg"
ours_ir=$(collected "$work/ours.cg")
peer valgrind --tool=callgrind --callgrind-out-file=/dev/null
peer_ir=$(collected "$work/texttopdf.log" "$work/qpdf.log")

printf '%-28s %14s %14s\n' "$pages text pages" "print run" "texttopdf+qpdf"
printf '%-28s %14s %14s\n' "pages written" "$ours_pages" "$peer_pages"
printf '%-28s %14s %14s\n' "pages per second (wall)" "$ours_rate" "$peer_rate"
printf '%-28s %14s %14s\n' "instructions (Ir) per page" "$(per_page "$ours_ir")" "$(per_page "$peer_ir")"
ours_bytes=$(stat -c %s "$work/run.pdf")
peer_bytes=$(stat -c %s "$work/peer.pdf")
printf '%-28s %14s %14s\n' "bytes per page" "$(per_page "$ours_bytes")" "$(per_page "$peer_bytes")"
# Fonts: how many the file uses, and how many of them are embedded subsets.
fonts() { pdffonts "$1" | awk 'NR > 2 { n++; if ($1 ~ /^[A-Z][A-Z][A-Z][A-Z][A-Z][A-Z]\+/ && $(NF-4) == "yes" && $(NF-3) == "yes") s++ } END { printf "%d, %d subsets", n, s }'; }
printf '%-28s %14s %14s\n' "fonts" "$(fonts "$work/run.pdf")" "$(fonts "$work/peer.pdf")"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
printf '%-28s %14s\n' "instructions, ours / peer" "$(ratio "$ours_ir" "$peer_ir")"
printf '%-28s %14s\n' "bytes, ours / peer" "$(ratio "$ours_bytes" "$peer_bytes")"

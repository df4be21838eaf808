#!/usr/bin/env bash
# Runs the same small programs with our script engine, bwbasic and Lua 5.4
# side by side: statements per second (wall clock, less the time of a
# one-iteration run, so that start-up costs cancel out) and their ratios, then
# instructions per loop iteration from callgrind (repeatable on a busy
# machine: the difference of two runs of different length, so start-up
# costs cancel out). Given the watched engine (bench_script_watched: a
# variable event and a CallUserFunction override that see every access and
# call), its instructions per iteration are shown beside ours, and those of
# the engine class hosts create (TPlenorBasic, bench_script_watched --plenor)
# and of an engine whose lines all take the token reader and the compiled
# expressions (bench_script_watched --reader).
#
#   bench/script/compare.sh PATH/TO/plenor-script [PATH/TO/bench_script_watched] [--no-callgrind]
#
# Needs the Debian packages bwbasic, lua5.4 and valgrind.
set -euo pipefail

engine=${1:?usage: compare.sh PATH/TO/plenor-script [PATH/TO/bench_script_watched] [--no-callgrind]}
shift
watched=
callgrind=1
for arg in "$@"; do
  if [[ $arg == --no-callgrind ]]; then callgrind=0; else watched=$arg; fi
done
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for tool in bwbasic lua5.4; do
  command -v "$tool" >/dev/null || { echo "missing $tool (apt-get install bwbasic lua5.4)" >&2; exit 1; }
done

# program: statements of our engine per loop iteration
declare -A statements=([count]=2 [while]=3 [gosub]=4 [func]=4 [strings]=2 [array]=3)
programs=(count while gosub func strings array)
# iterations per engine for the timed runs
declare -A timedN=([zks]=2000000 [bas]=100000 [lua]=5000000)

make_program() {  # name ext n -> file
  local file="$work/$1_$3.$2"
  sed "s/@N@/$3/" "$here/programs/$1.$2" >"$file"
  echo "$file"
}

run() {  # ext file
  case $1 in
    zks) "$engine" "$2" ;;
    bas) bwbasic "$2" </dev/null ;;
    lua) lua5.4 "$2" ;;
  esac
}

seconds() {  # ext file -> wall seconds of one run
  local start end
  start=$(date +%s%N)
  run "$1" "$2" >/dev/null 2>&1
  end=$(date +%s%N)
  echo "scale=6; ($end - $start) / 1000000000" | bc
}

instructions() {  # kind name -> instructions per iteration
  local small=1000 large=11000 ext=$1
  [[ $1 == bas ]] && small=200 && large=1200
  [[ $1 == watched || $1 == plenor || $1 == reader ]] && ext=zks
  local a b
  a=$(ir "$1" "$(make_program "$2" "$ext" $small)")
  b=$(ir "$1" "$(make_program "$2" "$ext" $large)")
  echo $(( (b - a) / (large - small) ))
}

ir() {  # ext file -> total instructions of one run
  local cmd
  case $1 in
    zks) cmd=("$engine" "$2") ;;
    watched) cmd=("$watched" "$2") ;;
    plenor) cmd=("$watched" --plenor "$2") ;;
    reader) cmd=("$watched" --reader "$2") ;;
    bas) cmd=(bwbasic "$2") ;;
    lua) cmd=(lua5.4 "$2") ;;
  esac
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "${cmd[@]}" </dev/null 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p; s/.*I *refs: *\([0-9,]*\).*/\1/p' | tr -d , | tail -1
}

declare -A results=()
printf '%-8s %14s %14s %14s %10s %10s\n' program "ours stmt/s" "bwbasic st/s" "lua stmt/s" "x bwbasic" "x lua"
for p in "${programs[@]}"; do
  declare -A rate=()
  for ext in zks bas lua; do
    n=${timedN[$ext]}
    file=$(make_program "$p" "$ext" "$n")
    expected=$(run "$ext" "$file" 2>/dev/null | tr -d ' \r' | tail -1)
    s=$(seconds "$ext" "$file")
    s0=$(seconds "$ext" "$(make_program "$p" "$ext" 1)")
    s=$(echo "scale=6; d = $s - $s0; if (d < 0.001) d = 0.001; d" | bc)
    rate[$ext]=$(echo "scale=0; ($n - 1) * ${statements[$p]} / $s" | bc)
    results[$p.$ext]=$expected
  done
  printf '%-8s %14s %14s %14s %10s %10s\n' "$p" "${rate[zks]}" "${rate[bas]}" "${rate[lua]}" \
    "$(echo "scale=1; ${rate[zks]} / ${rate[bas]}" | bc)" "$(echo "scale=3; ${rate[zks]} / ${rate[lua]}" | bc)"
done

if (( callgrind )); then
  command -v valgrind >/dev/null || { echo "missing valgrind" >&2; exit 1; }
  echo
  printf '%-8s %16s %16s %16s %16s %16s %16s %10s %10s\n' program "ours instr/iter" "watched in/iter" \
    "plenor in/iter" "reader in/iter" "bwbasic in/iter" "lua instr/iter" "ours/lua" "plenor/ours"
  for p in "${programs[@]}"; do
    z=$(instructions zks "$p"); b=$(instructions bas "$p"); l=$(instructions lua "$p")
    w=- pb=- rd=- ratio=-
    if [[ -n $watched ]]; then
      w=$(instructions watched "$p")
      pb=$(instructions plenor "$p")
      rd=$(instructions reader "$p")
      ratio=$(echo "scale=2; $pb / $z" | bc)
    fi
    printf '%-8s %16s %16s %16s %16s %16s %16s %10s %10s\n' "$p" "$z" "$w" "$pb" "$rd" "$b" "$l" \
      "$(echo "scale=1; $z / $l" | bc)" "$ratio"
  done
fi

#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with Debian's clang into build-fuzz/ and runs them.
#
#   scripts/fuzz.sh [TARGET|all] [SECONDS]      e.g.  scripts/fuzz.sh mscz 600        (default: all, 30 s each)
#
# Each target starts from its seeds (the test fixtures, fuzz/seeds/) and keeps what it learns in
# build-fuzz/corpus/TARGET, so later runs go on from there. A crash, undefined behaviour, a leak, an input
# taking over 5 s or memory over 2 GB stops the target and leaves the input in build-fuzz/artifacts/TARGET/.
# One line per run is added to build-fuzz/fuzz-runs.tsv (date, target, seconds, executions, coverage,
# features, result) and printed. Exit status 1 when any target found something.
set -euo pipefail
cd "$(dirname "$0")/.."
which=${1:-all}
seconds=${2:-30}
all=(musicxml mscx mscz midi spotting markers project follow_request follow_command base64 timecode mtc update_manifest
  host_args engrave_answer recent_projects svg media)

seeds_of() {
  case $1 in
    musicxml) ls tests/fixtures/scores/*.musicxml ;;
    mscx) ls tests/fixtures/scores/*.mscx ;;
    # The size-cap fixtures inflate to 32 MB each: every mutation of them would spend its time copying
    # text, about fifty times slower than the other scores. The cap has tests of its own.
    mscz) ls tests/fixtures/scores/*.mscz | grep -v tiny_elements ;;
    midi) ls tests/fixtures/midi/*.mid ;;
    spotting) ls tests/fixtures/spotting/*.edl tests/fixtures/spotting/*.csv tests/fixtures/spotting/*.tsv ;;
    markers) ls tests/fixtures/spotting/*.fcpxml tests/fixtures/spotting/*.otio tests/fixtures/spotting/*.xml \
      tests/fixtures/spotting/resolve-markers.edl tests/fixtures/spotting/resolve-markers.csv ;;
    project) ls tests/fixtures/project/*.velvane bench/fixtures/*.velvane ;;
    *) ls fuzz/seeds/"$1"/* ;;
  esac
}
dict_of() {
  case $1 in
    musicxml | mscx) echo fuzz/dict/xml.dict ;;
    markers) echo fuzz/dict/xml.dict ;;
    project | follow_command | update_manifest | host_args | engrave_answer | recent_projects) echo fuzz/dict/json.dict ;;
    svg) echo fuzz/dict/xml.dict ;;
    *) echo "" ;;
  esac
}

# The largest seeds (a 150 KB MusicXML score, a 49 KB feature-length project) would make every mutation that
# long and the run a hundred times slower: inputs are cut to 32 and 16 KB.
max_len_of() {
  case $1 in
    musicxml) echo 32768 ;;
    project) echo 16384 ;;
    *) echo "" ;;
  esac
}

if [ "$which" = all ]; then targets=("${all[@]}"); else targets=("$which"); fi
for t in "${targets[@]}"; do
  [[ " ${all[*]} " == *" $t "* ]] || { echo "fuzz.sh: no target $t (targets: ${all[*]})" >&2; exit 2; }
done

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DVELVANE_FUZZ=ON -DVELVANE_TESTS=OFF \
  -DVELVANE_BENCH=OFF "-DVELVANE_LAYERS=src/timing-core;src/formats" >/dev/null
cmake --build build-fuzz -j"${FUZZ_BUILD_JOBS:-$(nproc)}" --target "${targets[@]/#/fuzz_}" >/dev/null

found=0
for t in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$t
  artifacts=build-fuzz/artifacts/$t
  mkdir -p "$corpus" "$artifacts"
  while read -r seed; do cp -n "$seed" "$corpus/" 2>/dev/null || true; done < <(seeds_of "$t")
  dict=$(dict_of "$t")
  max_len=$(max_len_of "$t")
  log=build-fuzz/fuzz-$t-$$.log # one per run: two runs of a target may share the corpus at once
  status=0
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
    LSAN_OPTIONS=suppressions="$PWD/fuzz/lsan.supp" \
    build-fuzz/bin/fuzz_"$t" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -malloc_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" ${dict:+-dict="$dict"} ${max_len:+-max_len="$max_len"} "$corpus" >"$log" 2>&1 || status=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  result=ok
  if [ "$status" != 0 ]; then
    result="FOUND (see $log, input in $artifacts/)"
    found=1
  fi
  line="$(date -u +%FT%TZ)	$t	$seconds	${execs:-0}	${cov:-0}	${ft:-0}	$result"
  echo "$line" >>build-fuzz/fuzz-runs.tsv
  printf 'fuzz %-15s %6s s  %10s execs  cov %6s  ft %6s  %s\n' "$t" "$seconds" "${execs:-0}" "${cov:-0}" "${ft:-0}" \
    "$result"
done
exit $found

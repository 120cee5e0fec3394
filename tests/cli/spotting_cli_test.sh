#!/usr/bin/env bash
# velvane-cli spotting on editors' marker files: exact output shapes and exit statuses.
set -u
cli=${1:?path to velvane-cli}; fixtures=${2:?path to tests/fixtures}
failures=0
check() { # name expected-status expected-stdout command...
  local name=$1 want_status=$2 want_out=$3; shift 3
  local out status
  out=$("$cli" "$@" 2>/dev/null); status=$?
  if [ "$status" != "$want_status" ] || { [ -n "$want_out" ] && [ "$out" != "$want_out" ]; }; then
    echo "FAIL $name: status $status (want $want_status), stdout: $out"
    [ -n "$want_out" ] && echo "     want: $want_out"
    failures=$((failures + 1))
  fi
}
check "fcpxml markers" 0 '{"ok":true,"rate":"23.976","entries":[{"tc":"01:00:01:00","label":"Door slam"},{"tc":"01:00:02:00","label":"Act 2"},{"tc":"01:00:10:08","label":"Glass"},{"tc":"01:00:10:12","label":"Impact"},{"tc":"01:00:11:00","label":"Check sync"}],"unread":[{"line":23,"text":"Broken","reason":"its time could not be read, or lies before the timeline'"'"'s start"}]}' \
  spotting "$fixtures/spotting/markers.fcpxml" --rate 23.976 --json
check "fcpxml without markers" 2 '{"ok":false,"reason":"No markers found in no-markers.fcpxml"}' \
  spotting "$fixtures/spotting/no-markers.fcpxml" --rate 25 --json
check "resolve marker edl" 0 $'01:00:02:00\n01:00:05:00  Door slam\n01:00:10:12  Impact\n01:00:30:00  Car passes |x| fast' \
  spotting "$fixtures/spotting/resolve-markers.edl" --rate 25
check "premiere xml markers" 0 '{"ok":true,"rate":"23.976","entries":[{"tc":"01:00:01:00","label":"Door slam"},{"tc":"01:00:02:00","label":"Act 2"},{"tc":"01:00:14:04","label":"Impact"},{"tc":"01:00:25:00","label":"Tone change"}],"unread":[{"line":147,"text":"Broken","reason":"its time could not be read, or lies before the sequence'"'"'s start"}]}' \
  spotting "$fixtures/spotting/markers.xml" --rate 23.976 --json
check "resolve marker csv" 0 $'01:00:02:00  Tone, soft\n01:00:05:00  Door slam\n01:00:10:12  Say "hi"' \
  spotting "$fixtures/spotting/resolve-markers.csv" --rate 25
check "otio markers" 0 '{"ok":true,"rate":"24","entries":[{"tc":"01:00:00:00","label":"Reel start"},{"tc":"01:00:01:00","label":"Door slam"},{"tc":"01:00:02:12","label":"In the gap"},{"tc":"01:00:03:15","label":"Impact"},{"tc":"01:00:05:00","label":"Music in"}],"unread":[{"line":0,"text":"Bad rate","reason":"its time could not be read, or lies before the timeline'"'"'s start"},{"line":0,"text":"Unplaced","reason":"its time could not be read, or lies before the timeline'"'"'s start"}]}' \
  spotting "$fixtures/spotting/markers.otio" --rate 24 --json
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
head -c 300 "$fixtures/spotting/markers.fcpxml" >"$work/cut.fcpxml"
out=$("$cli" spotting "$work/cut.fcpxml" --rate 24 --json); status=$?
[ "$status" = 2 ] && grep -q '"reason":"cut.fcpxml: not readable as FCPXML: ' <<<"$out" ||
  { echo "FAIL truncated fcpxml: $status $out"; failures=$((failures + 1)); }
check "spotting list still read" 0 '' spotting "$fixtures/spotting/markers.csv" --rate 24
[ "$failures" = 0 ] && echo "all spotting CLI checks passed"
exit $((failures > 0))

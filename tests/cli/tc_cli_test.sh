#!/usr/bin/env bash
# velvane-cli tc / rates: exact output shapes and exit statuses.
set -u
cli=${1:?path to velvane-cli}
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
check "drop-frame label" 0 '{"ok":true,"tc":"00:01:00;02","frames":1800,"seconds":60.06,"feetFrames":"112+08"}' \
  tc "00:01:00;02" --rate 29.97df --json
check "label of a frame" 0 '{"ok":true,"tc":"00:01:00;02","frames":1800,"seconds":60.06,"feetFrames":"112+08"}' \
  tc --frames 1800 --rate 29.97df --json
check "dropped label" 2 '{"ok":false,"reason":"frame ;00 is dropped at minute 1 (drop-frame). First valid frame is ;02"}' \
  tc "00:01:00:00" --rate 29.97df --json
check "unreadable" 2 '{"ok":false,"reason":"Could not read a timecode"}' tc "nonsense" --rate 24 --json
check "range" 2 '{"ok":false,"reason":"frames must be 0–23 at 23.976"}' tc 00:00:00:24 --rate 23.976 --json
check "unknown rate" 2 "" tc 00:00:00:00 --rate 29.97
check "missing rate" 2 "" tc 00:00:00:00
check "missing text" 2 "" tc --rate 24
check "bad frames" 2 "" tc --frames -5 --rate 24
check "huge frames" 2 "" tc --frames 99999999999999999999999 --rate 24
check "unknown option" 2 "" tc 00:00:00:00 --rate 24 --bogus
check "unknown command" 2 "" frobnicate
check "binary text" 2 "" tc $'\xff\xfe\x01' --rate 24 --json
check "plain output" 0 $'timecode  01:00:00:00\nframes    86400\nseconds   3603.6\nfeet      5400+00' \
  tc 01:00:00:00 --rate 23.976
out=$("$cli" rates --json)
case "$out" in
  '[{"key":"24","label":"24 fps · film","hint":"1 hr TC = 3600.0 s real","drop":false},'*) ;;
  *) echo "FAIL rates --json: $out"; failures=$((failures + 1)) ;;
esac
[ "$("$cli" rates | wc -l)" = 6 ] || { echo "FAIL rates: not six lines"; failures=$((failures + 1)); }
[ $failures -eq 0 ] && echo "all velvane-cli checks passed"
exit $((failures > 0))

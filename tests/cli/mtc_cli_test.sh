#!/usr/bin/env bash
# velvane-cli mtc: bad input refused with a reason; against a JACK server of the test's own (dummy driver,
# when jackd is installed) a stretch of code is sent on the virtual port "Velvane MTC".
set -u
cli=${1:?path to velvane-cli}
tmp=$(mktemp -d)
server=""
cleanup() { [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null; rm -rf "$tmp"; }
trap cleanup EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
check() { # name expected-status expected-stdout command...
  local name=$1 want_status=$2 want_out=$3; shift 3
  local out status
  out=$("$cli" "$@" 2>/dev/null); status=$?
  if [ "$status" != "$want_status" ] || { [ -n "$want_out" ] && [ "$out" != "$want_out" ]; }; then
    fail "$name: status $status (want $want_status), stdout: $out"
    [ -n "$want_out" ] && echo "     want: $want_out"
  fi
}
cat > "$tmp/p.velvane" <<'JSON'
{"app":"Velvane","schema":3,"project":{"activeCue":0,"title":"","composer":"","cues":[{
 "cueNumber":"1m01","name":"Chase","notes":"","rate":"29.97df","startTC":"01:00:00;00",
 "timeSignatures":[{"startBar":1,"numerator":4,"denominator":4}],"beatUnit":4,"toleranceFrames":2,
 "tempo":{"events":[{"startBar":1,"tempo":120,"ramp":false}]},"holds":[],"hits":[]}]}}
JSON
export JACK_DEFAULT_SERVER="velvane-cli-mtc-$$"
check "dropped label" 2 '{"ok":false,"reason":"--from: frame ;00 is dropped at minute 1 (drop-frame). First valid frame is ;02"}' \
  mtc "$tmp/p.velvane" --from 01:01:00:00 --seconds 1 --json
check "seconds" 2 '{"ok":false,"reason":"--seconds must be a number of seconds above 0 and at most 3600, got \"-1\""}' \
  mtc "$tmp/p.velvane" --from 01:00:10:00 --seconds -1 --json
check "system" 2 '{"ok":false,"reason":"--midi must be auto, alsa or jack, got \"oss\""}' \
  mtc "$tmp/p.velvane" --from 01:00:10:00 --seconds 1 --midi oss --json
check "no server" 2 '{"ok":false,"reason":"no MIDI system answered; JACK: no server running"}' \
  mtc "$tmp/p.velvane" --from 01:00:10:00 --seconds 1 --midi jack --json
check "missing --from" 2 "" mtc "$tmp/p.velvane" --seconds 1
check "missing file" 2 "" mtc "$tmp/none.velvane" --from 01:00:10:00 --seconds 1

if command -v jackd >/dev/null; then
  jackd -S -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$tmp/jackd.log" 2>&1 &
  server=$!
  for _ in $(seq 50); do
    out=$("$cli" mtc "$tmp/p.velvane" --from 01:00:10:00 --seconds 0.2 --midi jack --port nope --json 2>/dev/null)
    case "$out" in *"no MIDI port named"*) break ;; esac
    sleep 0.1
  done
  [ "$out" = '{"ok":false,"reason":"no MIDI port named \"nope\""}' ] || fail "--port nope: $out"
  out=$("$cli" mtc "$tmp/p.velvane" --from "01:00:10;00" --seconds 0.5 --midi jack --json) || fail "mtc exit $?"
  case "$out" in
    '{"ok":true,"port":"Velvane:Velvane MTC","system":"JACK","rate":"29.97df","from":"01:00:10;00","to":"01:00:10;'*) ;;
    *) fail "mtc said: $out" ;;
  esac
else
  echo "jackd not installed: the sending run is skipped"
fi
[ "$failures" = 0 ] || exit 1
echo "mtc cli: all passed"

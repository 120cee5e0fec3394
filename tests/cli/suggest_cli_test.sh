#!/usr/bin/env bash
# velvane-cli suggest / fit on real project files: the worked examples, stretches taken from the cue,
# pins, ambiguous labels and bad input.
set -u
cli=${1:?path to velvane-cli}
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
has() { case "$1" in *"$2"*) ;; *) fail "$3: lacks $2 in $1" ;; esac; }

# A default cue (4/4 at 120, 24 fps) with hits at 7.3 s ("a"), and two labelled "x" at 10 s and 16 s
# (bars 6 and 9), the second pinned to bar 9.
cat > "$tmp/cue.velvane" <<'JSON'
{"app":"Velvane","schema":3,"project":{"activeCue":0,"cues":[{"name":"Test","rate":"24","startTC":"01:00:00:00",
 "hits":[{"id":"a","tc":"01:00:07:07","label":"a"},{"id":"x1","tc":"01:00:10:00","label":"x"},
         {"id":"x2","tc":"01:00:16:00","label":"x","lock":{"bar":9,"beat":1}}]}]}}
JSON

out=$("$cli" suggest "$tmp/cue.velvane" --from-bar 1 --from-sec 0 --to-sec 7.3 --json)
has "$out" '{"stretch":{"fromBar":1,"fromSec":0,"toSec":7.3},"suggestions":[{"numerator":4,"denominator":4,"bars":6,"landsBar":7,"kind":"constant","tempo":197,' "suggest explicit"
has "$out" '"label":"9/8 · ♪=222 · 3 bars → 4:1 (0f)"' "suggest explicit"
[ "$(echo "$out" | grep -o '"label"' | wc -l)" = 24 ] || fail "suggest: default limit 24"

out=$("$cli" suggest "$tmp/cue.velvane" --to a --limit 1)
has "$out" "stretch from bar 1 (0 s) to 7.291666666666667 s" "suggest --to"
has "$out" "1. 4/4 · ♩=132 · 4 bars → 5:1 (0f)" "suggest --to"
# The pinned hit keeps only suggestions landing at bar 9; the stretch starts at the previous hit's downbeat.
out=$("$cli" suggest "$tmp/cue.velvane" --to x2 --json)
has "$out" '"stretch":{"fromBar":6,"fromSec":10,"toSec":16}' "suggest pinned"
[ -z "$(echo "$out" | grep -o '"landsBar":[0-9]*' | grep -v '"landsBar":9$')" ] || fail "pinned: a suggestion misses bar 9"
out=$("$cli" suggest "$tmp/cue.velvane" --to x 2>&1 >/dev/null); status=$?
[ $status = 2 ] || fail "ambiguous label status $status"
has "$out" "x1 at 01:00:10:00" "ambiguous label"
has "$out" "x2 at 01:00:16:00" "ambiguous label"

out=$("$cli" fit "$tmp/cue.velvane" --from-bar 5 --from-sec 8 --at-secs 16,10,12 --json)
has "$out" '"region":{"fromBar":5,"fromSec":8,"hitSecs":[16,10,12],"lockedBars":[null,null,null]},"fits":[{"numerator":4,"denominator":4,"tempo":120,' "fit explicit"
has "$out" '"label":"3/4 · ♩=90"' "fit explicit"
out=$("$cli" fit "$tmp/cue.velvane" --hits x1,x2 --json)
has "$out" '"region":{"fromBar":6,"fromSec":10,"hitSecs":[10,16],"lockedBars":[null,9]}' "fit --hits"
[ -z "$(echo "$out" | grep -o '"bar":[0-9]*,"beat":1,"withinTolerance":[a-z]*}\]' | grep -v '"bar":9,')" ] || fail "fit: a fit misses the pin"
out=$("$cli" fit "$tmp/cue.velvane" --from-bar 1 --from-sec 0 --at-secs 4,4.01)
has "$out" "No single tempo catches all of these. Try fewer sync points, or ones that are neighbors." "fit: nothing"

for bad in "fit $tmp/cue.velvane --hits a" "fit $tmp/cue.velvane --hits a,nobody" \
           "fit $tmp/cue.velvane --from-bar 1 --from-sec zero --at-secs 3,4" \
           "fit $tmp/cue.velvane --from-bar 1 --from-sec 0 --at-secs 3,4 --locked-bars 2" \
           "suggest $tmp/cue.velvane --from-bar 0 --from-sec 0 --to-sec 3" \
           "suggest $tmp/cue.velvane --from-bar 1 --from-sec 0 --to-sec nan" \
           "suggest $tmp/cue.velvane --to a --from-bar 1" "suggest $tmp/cue.velvane --to a --limit 0" \
           "suggest $tmp/cue.velvane --to a --cue 2" "suggest $tmp/missing.velvane --to a"; do
  $cli $bad >/dev/null 2>&1; [ $? = 2 ] || fail "expected status 2: $bad"
done
[ $failures -eq 0 ] && echo "all suggest/fit checks passed"
exit $((failures > 0))

#!/usr/bin/env bash
# velvane-cli apply, fit-apply, sync, recut, respot and conform: each runs the store operation on a real
# project file, prints the composer's text and writes the project (in place with a backup, or to -o).
set -u
cli=${1:?path to velvane-cli}
fixtures=${2:?path to tests/fixtures}
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
has() { case "$1" in *"$2"*) ;; *) fail "$3: lacks $2 in $1" ;; esac; }

"$cli" example -o "$tmp/ex.velvane" >/dev/null || fail "example"

# apply: the first suggestion for the stretch to "door", written to -o; the source stays as it was.
cp "$tmp/ex.velvane" "$tmp/before.velvane"
out=$("$cli" apply "$tmp/ex.velvane" --to door --option 1 -o "$tmp/a.velvane")
has "$out" "Bars 1–9: 4/4 ♩=193 · “door” spot-on · pinned ⌖" "apply"
cmp -s "$tmp/ex.velvane" "$tmp/before.velvane" || fail "apply -o changed the source"
out=$("$cli" report "$tmp/a.velvane")
has "$out" "ok (pinned)" "apply pins the target"

# In place: the old file becomes the backup and a history copy.
out=$("$cli" apply "$tmp/ex.velvane" --to door --option 1)
cmp -s "$tmp/ex.velvane.bak" "$tmp/before.velvane" || fail "in-place apply: no backup of the old file"
[ "$(ls "$tmp/ex.history" | wc -l)" = 1 ] || fail "in-place apply: no history copy"
cmp -s "$tmp/ex.velvane" "$tmp/a.velvane" || fail "in-place apply differs from -o"
out=$("$cli" apply "$tmp/before.velvane" --to door --option 999 2>&1); status=$?
[ $status = 2 ] || fail "apply: option out of range status $status"
has "$out" "is not one of them" "apply option out of range"

# fit-apply: one fit over door, he turns and glass.
out=$("$cli" fit-apply "$tmp/before.velvane" --hits door,"he turns",glass --option 1 -o "$tmp/f.velvane")
has "$out" "Bars " "fit-apply"
[ -s "$tmp/f.velvane" ] || fail "fit-apply wrote nothing"

# sync: a MuseScore-made MusicXML score taken into the example cue.
out=$("$cli" sync "$tmp/before.velvane" "$fixtures/scores/sync_cues.musicxml" -o "$tmp/s.velvane")
has "$out" "Read sync_cues.musicxml: " "sync"
has "$out" " bars · sync points re-checked" "sync"
out=$("$cli" check "$tmp/s.velvane")
has "$out" "4 sync points" "sync keeps the hits"

# recut: open cue (hits after the edit point) and all cues; 0 frames is refused.
out=$("$cli" recut "$tmp/before.velvane" --from 01:00:12:00 --frames +3 -o "$tmp/r.velvane")
has "$out" "3 sync points moved +3 frames. Check their landings" "recut cut through"
out=$("$cli" recut "$tmp/before.velvane" --from 00:59:00:00 --frames -1 -o "$tmp/r.velvane")
has "$out" "Whole cue slid −1 frame. Timing intact, nothing to re-solve" "recut whole"
out=$("$cli" recut "$tmp/before.velvane" --from 01:00:12:00 --frames 2 --all-cues -o "$tmp/r.velvane")
has "$out" "Recut applied: 3 sync points in 1 cue moved +2 frames (0 slid whole, timing intact)" "recut all"
out=$("$cli" recut "$tmp/before.velvane" --from 01:00:12:00 --frames 0 2>&1); status=$?
[ $status = 2 ] || fail "recut 0 status $status"
has "$out" "Set how many frames the picture moved (±)" "recut 0"

# respot: door moved, he turns unchanged, sting new.
printf '01:00:10:00 door\n01:00:16:09 he turns\n01:00:40:00 sting\n' > "$tmp/new.txt"
out=$("$cli" respot "$tmp/before.velvane" "$tmp/new.txt" --add-new -o "$tmp/rs.velvane")
has "$out" "Respotted: 1 moved, 1 added. Check the landings" "respot"
has "$("$cli" check "$tmp/rs.velvane")" "5 sync points" "respot adds"

# conform: region B shifts by 10 frames; hits after 01:00:12:00 move.
printf '01:00:00:00 A\n01:00:12:00 B\n' > "$tmp/old.txt"
printf '01:00:00:00 A\n01:00:12:10 B\n' > "$tmp/new2.txt"
out=$("$cli" conform "$tmp/before.velvane" "$tmp/old.txt" "$tmp/new2.txt" -o "$tmp/c.velvane")
has "$out" "Conformed to the change list: 3 sync points moved across all cues" "conform"

[ $failures = 0 ] && echo "model cli: all checks passed"
exit $((failures > 0))

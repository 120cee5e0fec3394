#!/usr/bin/env bash
# velvane-cli example / check / report: a round trip through a real file, and failures.
set -u
cli=${1:?path to velvane-cli}
fixtures=${2:?fixtures folder}
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

"$cli" example -o "$tmp/ex.velvane" >/dev/null || fail "example exit $?"
[ -f "$tmp/ex.velvane" ] || fail "example wrote nothing"
ls "$tmp" | grep -q tmp- && fail "example left a temporary file"

out=$("$cli" check "$tmp/ex.velvane" --json)
[ "$out" = '{"ok":true,"cueCount":1,"activeCue":1,"cues":[{"index":1,"name":"Reel 1 / Chase","hits":4}],"warnings":[]}' ] \
  || fail "check --json: $out"

out=$("$cli" report "$tmp/ex.velvane" --json)
for want in '"maxBar":21' '"tempo":"accel. ♩=88→159 (bars 1–17), ♩=159 (bar 17+)"' '"label":"impact","tc":"01:00:32:00"' \
            '"target":{"bar":17,"beat":1,"beatIndex":64,' '"rounded":0,"withinTolerance":true'; do
  case "$out" in *"$want"*) ;; *) fail "report --json lacks $want" ;; esac
done
"$cli" report "$tmp/ex.velvane" | grep -q '^glass .*+4f .*MISS' || fail "report table"

out=$("$cli" check "$fixtures/project/damaged.velvane")
case "$out" in *'warning: dropped sync point “boom”: unreadable timecode 12.5'*) ;; *) fail "check warnings: $out" ;; esac

printf 'not json' > "$tmp/bad.velvane"
out=$("$cli" check "$tmp/bad.velvane" --json); status=$?
[ $status = 2 ] && [ "$out" = '{"ok":false,"reason":"File is not valid JSON"}' ] || fail "bad file: $status $out"
head -c 3000 /dev/urandom > "$tmp/noise.velvane"
"$cli" report "$tmp/noise.velvane" >/dev/null 2>&1; [ $? = 2 ] || fail "noise file"
printf '{"app":"Velvane","schema":9}' > "$tmp/new.velvane"
out=$("$cli" check "$tmp/new.velvane" 2>&1 >/dev/null)
[ "$out" = "velvane-cli: Project was made with a newer version (schema 9)" ] || fail "newer schema: $out"
# A damaged project with good backups: reading commands read the newest good one and say so; check and
# edits fail and name it; the damaged file is left as it is.
mkdir -p "$tmp/Film.history"
cp "$tmp/ex.velvane" "$tmp/Film.history/1700000000.velvane"
printf '{"app":"Velvane","schema":3,"project":{"cues":[' > "$tmp/Film.history/1700000100.velvane" # cut short
touch -d '2023-11-14 22:13:20 UTC' "$tmp/Film.history/1700000000.velvane"
touch -d '2023-11-14 22:15:00 UTC' "$tmp/Film.history/1700000100.velvane"
head -c 700 "$tmp/ex.velvane" > "$tmp/Film.velvane"
out=$("$cli" report "$tmp/Film.velvane" 2>"$tmp/said"); status=$?
[ $status = 0 ] && [[ "$out" == *impact* ]] || fail "report of a damaged project: $status $out"
[ "$(cat "$tmp/said")" = "velvane-cli: $tmp/Film.velvane does not open (File is not valid JSON); read its newest good backup $tmp/Film.history/1700000000.velvane (saved 2023-11-14 22:13:20 UTC) instead" ] \
  || fail "damaged project notice: $(cat "$tmp/said")"
out=$("$cli" check "$tmp/Film.velvane" 2>&1); status=$?
[ $status = 2 ] && [[ "$out" == *"newest good backup is $tmp/Film.history/1700000000.velvane"* ]] \
  || fail "check of a damaged project: $status $out"
"$cli" apply "$tmp/Film.velvane" --to door --option 1 >/dev/null 2>&1; [ $? = 2 ] || fail "edit of a damaged project"
[ "$(head -c 700 "$tmp/ex.velvane")" = "$(cat "$tmp/Film.velvane")" ] || fail "the damaged file was changed"
"$cli" report "$tmp/ex.velvane" --cue 2 >/dev/null 2>&1; [ $? = 2 ] || fail "--cue out of range"
"$cli" report "$tmp/missing.velvane" >/dev/null 2>&1; [ $? = 2 ] || fail "missing file"
"$cli" check "$tmp" >/dev/null 2>&1; [ $? = 2 ] || fail "a folder"
"$cli" example >/dev/null 2>&1; [ $? = 2 ] || fail "example without -o"
"$cli" example -o "$tmp/no/such/dir/x.velvane" >/dev/null 2>&1; [ $? = 2 ] || fail "example into a missing folder"

[ $failures -eq 0 ] && echo "all project command checks passed"
exit $((failures > 0))

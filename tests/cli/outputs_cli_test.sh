#!/usr/bin/env bash
# What velvane-cli writes never costs the composer an input: an output naming an input is refused (an
# edit of the project itself saves in place with its backups), messages name the file, an edit reports success only once written, unread lines are echoed
# short and harmless, oversized inputs are refused before reading, and killed runs' temporaries go.
set -u
cli=${1:?path to velvane-cli}
fixtures=${2:?path to tests/fixtures}
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
has() { case "$1" in *"$2"*) ;; *) fail "$3: lacks \"$2\" in: ${1:0:300}" ;; esac; }

"$cli" example -o "$tmp/P.velvane" >/dev/null || fail "example"
cp "$tmp/P.velvane" "$tmp/orig.velvane"

# An output over an input: refused with exit 2, the input unchanged. Each row: name, then the command.
ffmpeg -nostdin -v error -f lavfi -i testsrc=size=64x48:rate=24 -frames:v 48 -pix_fmt yuv420p \
  -movflags +faststart "$tmp/V.mp4" || fail "making the test video"
cp "$tmp/V.mp4" "$tmp/V-orig.mp4"
printf '01:00:01:00 door\n' > "$tmp/L.csv"
cp "$tmp/L.csv" "$tmp/L-orig.csv"
refused() {
  local name=$1; shift
  out=$("$cli" "$@" 2>&1); status=$?
  [ $status = 2 ] || fail "$name: exit $status"
  has "$out" "the output is the input" "$name"
}
refused "export over its project" export "$tmp/P.velvane" --what midi -o "$tmp/P.velvane"
refused "export over its project, spelled otherwise" export "$tmp/P.velvane" --what midi -o "$tmp/./P.velvane"
refused "frame over its video" frame "$tmp/V.mp4" --index 3 -o "$tmp/V.mp4"
refused "respot over its list" respot "$tmp/P.velvane" "$tmp/L.csv" -o "$tmp/L.csv"
refused "conform over its new list" conform "$tmp/P.velvane" "$tmp/L.csv" "$tmp/L.csv" -o "$tmp/L.csv"
refused "sync over its score" sync "$tmp/P.velvane" "$tmp/L.csv" -o "$tmp/L.csv"
ln -s "$tmp/P.velvane" "$tmp/link.velvane"
refused "host command over a file it reads" host read_file_bytes "{\"path\":\"$tmp/P.velvane\"}" -o "$tmp/link.velvane"
cmp -s "$tmp/P.velvane" "$tmp/orig.velvane" || fail "a refused output changed the project"
cmp -s "$tmp/V.mp4" "$tmp/V-orig.mp4" || fail "a refused output changed the video"
cmp -s "$tmp/L.csv" "$tmp/L-orig.csv" || fail "a refused output changed the list"
out=$("$cli" example -o "$tmp/P.velvane" 2>&1); status=$?
[ $status = 2 ] || fail "example over a project: exit $status"
has "$out" "already exists" "example over a project"
cmp -s "$tmp/P.velvane" "$tmp/orig.velvane" || fail "example replaced a project"

# An edit with -o naming its own project saves in place, with the same backups as without -o.
out=$("$cli" apply "$tmp/P.velvane" --to door --option 1 -o "$tmp/P.velvane"); status=$?
[ $status = 0 ] || fail "apply -o itself: exit $status"
cmp -s "$tmp/P.velvane.bak" "$tmp/orig.velvane" || fail "apply -o itself: no backup of the old file"
[ "$(ls "$tmp/P.history" 2>/dev/null | wc -l)" = 1 ] || fail "apply -o itself: no history copy"

# Messages name the file, with the system's reason.
out=$("$cli" report "$tmp/missing.velvane" 2>&1)
has "$out" "$tmp/missing.velvane: No such file or directory" "missing project"
mkdir "$tmp/folder.velvane" "$tmp/outdir"
out=$("$cli" check "$tmp/folder.velvane" 2>&1)
has "$out" "$tmp/folder.velvane: Is a directory" "project that is a folder"
out=$("$cli" export "$tmp/orig.velvane" --what midi -o "$tmp/outdir" 2>&1)
has "$out" "$tmp/outdir" "export into a folder"
out=$("$cli" spotting "$tmp/nothere.edl" --rate 24 2>&1)
has "$out" "$tmp/nothere.edl: No such file or directory" "missing list"

# A failed write is never preceded by a success line.
cp "$tmp/orig.velvane" "$tmp/Q.velvane"
out=$("$cli" apply "$tmp/Q.velvane" --to door --option 1 -o /dev/full 2>/dev/null); status=$?
[ $status = 2 ] || fail "apply to a full disk: exit $status"
[ -z "$out" ] || fail "apply to a full disk printed success: $out"
out=$("$cli" recut "$tmp/Q.velvane" --from 01:00:02:00 --frames 3 -o "$tmp/none/such/dir/x.velvane" 2>/dev/null)
[ -z "$out" ] || fail "recut into a missing folder printed success: $out"

# Unread lines of a binary list are echoed cut to 80 characters, unprintables escaped.
head -c 1048576 /dev/zero > "$tmp/zeros.csv"
printf '\n01:00:01:00 door\n\033[31mred\ttab\n' >> "$tmp/zeros.csv"
"$cli" conform "$tmp/orig.velvane" "$tmp/zeros.csv" "$tmp/L.csv" -o "$tmp/c.velvane" >/dev/null 2>"$tmp/err"
[ "$(stat -c %s "$tmp/err")" -lt 2000 ] || fail "conform echoed $(stat -c %s "$tmp/err") bytes of unread lines"
grep -qaP '[\x00\x1b]' "$tmp/err" && fail "conform echoed raw control bytes"
has "$(cat "$tmp/err")" "not read: \\x00\\x00" "escaped NUL"
has "$(cat "$tmp/err")" "…" "cut line"
has "$(cat "$tmp/err")" "\\x1b[31mred\\ttab" "escaped escape and tab"

# An input far beyond its kind's size is refused before it is read.
truncate -s 300M "$tmp/huge.velvane"
out=$("$cli" report "$tmp/huge.velvane" 2>&1); status=$?
[ $status = 2 ] || fail "huge project: exit $status"
has "$out" "$tmp/huge.velvane: 300 MB is too large for a project (at most 256 MB)" "huge project"
truncate -s 100M "$tmp/huge.edl"
out=$("$cli" spotting "$tmp/huge.edl" --rate 24 2>&1)
has "$out" "too large for a spotting list (at most 64 MB)" "huge list"

# Temporaries of killed writes in the output's folder go; a live process's stay, as do other files.
dead=999999
while kill -0 "$dead" 2>/dev/null; do dead=$((dead + 1)); done
touch "$tmp/outdir/x.mid.tmp-$dead-1" "$tmp/outdir/other.wav.tmp-$dead-7" "$tmp/outdir/live.mid.tmp-$$-1" \
  "$tmp/outdir/notes.tmp-draft"
"$cli" export "$tmp/orig.velvane" --what midi -o "$tmp/outdir/x.mid" >/dev/null || fail "export into outdir"
[ -e "$tmp/outdir/x.mid.tmp-$dead-1" ] && fail "a killed export's temporary stayed"
[ -e "$tmp/outdir/other.wav.tmp-$dead-7" ] && fail "another killed write's temporary stayed"
[ -e "$tmp/outdir/live.mid.tmp-$$-1" ] || fail "a live process's temporary was removed"
[ -e "$tmp/outdir/notes.tmp-draft" ] || fail "a file not of the pattern was removed"

[ $failures = 0 ] && echo "outputs_cli: all passed"
exit $((failures > 0))

#!/usr/bin/env bash
# velvane-cli probe / frame / filmstrip on a short frame-coded picture made here.
set -u
cli=${1:?path to velvane-cli}; maker=${2:?path to make-frame-coded-video.sh}
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
bash "$maker" 25 "$work/clip.mov" 1 -- -c:v libx264 -preset ultrafast -g 10 -bf 2 -pix_fmt yuv420p -c:a pcm_s16le \
  -timecode 10:00:00:00 || { echo "FAIL could not make the clip"; exit 1; }
failures=0
expect() { # name condition...
  local name=$1; shift
  if ! "$@"; then echo "FAIL $name"; failures=$((failures + 1)); fi
}
out=$("$cli" probe "$work/clip.mov" --json)
expect "probe status" test $? = 0
expect "probe rate" grep -q '"frameRate":"25/1"' <<<"$out"
expect "probe frames" grep -q '"frames":25' <<<"$out"
expect "probe timecode" grep -q '"startTimecode":"10:00:00:00"' <<<"$out"
expect "probe audio" grep -q '"audio":\[{"codec":"pcm_s16le","sampleRate":48000,"channels":1}\]' <<<"$out"
"$cli" frame "$work/clip.mov" --index 7 -o "$work/f7.png" >/dev/null
expect "frame status" test $? = 0
expect "frame png" test "$(head -c 4 "$work/f7.png" | tail -c 3)" = "PNG"
"$cli" frame "$work/clip.mov" --time 0.5 -o "$work/t.png" >/dev/null
expect "frame by time" test $? = 0
"$cli" frame "$work/clip.mov" --index 25 -o "$work/x.png" >/dev/null 2>&1
expect "frame past the end" test $? = 2
"$cli" frame "$work/clip.mov" --index 1 >/dev/null 2>&1
expect "frame without -o" test $? = 2
"$cli" filmstrip "$work/clip.mov" -o "$work/strip" >/dev/null
expect "filmstrip status" test $? = 0
expect "filmstrip tiles" test "$(ls "$work/strip" | wc -l)" = 12
expect "filmstrip first tile" test -f "$work/strip/0.041667.jpg"
# A copy cut short: its container still promises 50 frames, its data ends about half way.
bash "$maker" 25 "$work/long.mp4" 2 -- -c:v libx264 -preset ultrafast -g 10 -pix_fmt yuv420p -an \
  -movflags +faststart || { echo "FAIL could not make the long clip"; exit 1; }
size=$(stat -c %s "$work/long.mp4")
head -c $((size / 2)) "$work/long.mp4" >"$work/cut.mp4"
err=$("$cli" frame "$work/cut.mp4" --index 48 -o "$work/cut.png" 2>&1 >/dev/null)
expect "truncated frame status" test $? = 2
expect "truncated frame reason" grep -q "frame 48 is past the end of the file's data: the last frame that decodes is" <<<"$err"
expect "truncated frame writes nothing" test ! -e "$work/cut.png"
"$cli" frame "$work/cut.mp4" --index 3 -o "$work/early.png" >/dev/null 2>&1
expect "truncated early frame" test $? = 0
out=$("$cli" probe "$work/none.mov" --json)
expect "missing status" test $? = 2
expect "missing reason" grep -q '"reason":"missing file' <<<"$out"
head -c 5000 /dev/urandom >"$work/noise.mov"
out=$("$cli" probe "$work/noise.mov" --json 2>/dev/null)
expect "noise reason" grep -q '"reason":"unrecognised container' <<<"$out"
[ "$failures" = 0 ] && echo "all picture CLI checks passed"
exit $((failures > 0))

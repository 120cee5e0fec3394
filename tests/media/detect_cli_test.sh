#!/usr/bin/env bash
# velvane-cli detect-cuts / detect-onsets on pictures and sound made here by ffmpeg.
set -u
cli=${1:?path to velvane-cli}; cutset=${2:?path to make-cut-test-set.sh}
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
failures=0
expect() { # name condition...
  local name=$1; shift
  if ! "$@"; then echo "FAIL $name"; failures=$((failures + 1)); fi
}
bash "$cutset" "$work/cuts.mp4" 160x90 || { echo "FAIL could not make the cut test set"; exit 1; }
out=$("$cli" detect-cuts "$work/cuts.mp4" --json)
expect "cuts status" test $? = 0
expect "cut frames" test "$(grep -o '"frame":[0-9]*' <<<"$out" | tr '\n' ' ')" = \
  '"frame":24 "frame":48 "frame":102 "frame":150 "frame":174 "frame":222 '
expect "cut timecode" grep -q '"frame":102,"timecode":"00:00:04:06","seconds":4.25,"confidence":' <<<"$out"
out=$("$cli" detect-cuts "$work/cuts.mp4" --rate 25)
expect "cuts text at another rate's labels" grep -q '^102  00:00:04:02  0\.' <<<"$out"

# Clicks at samples 24000, 61111, 100003, 130000 and 170500 of 48 kHz noise, under a 25 fps picture starting
# at 01:00:00:00: frames 12, 31, 52, 67 and 88.
clicks=""
for s in 24000 61111 100003 130000 170500; do
  clicks="$clicks+if(between(n,$s,$s+479),0.7*exp(-(n-$s)/120)*sin(n*0.9),0)"
done
ffmpeg -nostdin -loglevel error -y -f lavfi -i "color=c=gray:s=64x36:r=25:d=4" \
  -f lavfi -i "aevalsrc='0.05*(2*random(0)-1)$clicks':s=48000:d=4" \
  -c:v libx264 -preset ultrafast -c:a pcm_s16le -timecode 01:00:00:00 -shortest "$work/hits.mov" ||
  { echo "FAIL could not make the sound"; exit 1; }
out=$("$cli" detect-onsets "$work/hits.mov" --json)
expect "onsets status" test $? = 0
expect "onset frames" test "$(grep -o '"frame":[0-9]*' <<<"$out" | tr '\n' ' ')" = \
  '"frame":12 "frame":31 "frame":52 "frame":67 "frame":88 '
expect "onset timecode" grep -q '"frame":31,"timecode":"01:00:01:06"' <<<"$out"
# The same sound starting half a second after the picture (an edit list in the QuickTime file): every onset
# moves 12.5 frames later on the picture, to frames 25, 44, 64, 80 and 101.
ffmpeg -nostdin -loglevel error -y -f lavfi -i "color=c=gray:s=64x36:r=25:d=5" \
  -itsoffset 0.5 -f lavfi -i "aevalsrc='0.05*(2*random(0)-1)$clicks':s=48000:d=4" \
  -c:v libx264 -preset ultrafast -c:a pcm_s16le "$work/late.mov" ||
  { echo "FAIL could not make the late sound"; exit 1; }
out=$("$cli" detect-onsets "$work/late.mov" --json)
expect "late sound frames" test "$(grep -o '"frame":[0-9]*' <<<"$out" | tr '\n' ' ')" = \
  '"frame":25 "frame":44 "frame":64 "frame":80 "frame":101 '
ffmpeg -nostdin -loglevel error -y -i "$work/hits.mov" -vn "$work/hits.wav"
out=$("$cli" detect-onsets "$work/hits.wav" --json)
expect "sound alone needs a rate" test $? = 2
expect "sound alone reason" grep -q '"reason":"the file holds no picture: give --rate KEY to count frames"' <<<"$out"
out=$("$cli" detect-onsets "$work/hits.wav" --rate 24)
expect "sound alone with a rate" grep -q '^12  00:00:00:12  ' <<<"$out"
out=$("$cli" detect-cuts "$work/none.mp4" --json)
expect "missing status" test $? = 2
expect "missing reason" grep -q '"reason":"missing file' <<<"$out"
out=$("$cli" detect-onsets "$work/none.mp4" --json)
expect "missing sound status" test $? = 2
head -c 3000 /dev/urandom >"$work/noise.mov"
"$cli" detect-cuts "$work/noise.mov" >/dev/null 2>&1
expect "noise status" test $? = 2
"$cli" detect-cuts >/dev/null 2>&1
expect "usage status" test $? = 2
[ "$failures" = 0 ] && echo "all detect CLI checks passed"
exit $((failures > 0))

#!/usr/bin/env bash
# Writes the media target's seeds into fuzz/seeds/media: a few frames of ffmpeg's test picture, a few KB each,
# in the containers and codecs composers are sent (MP4, Matroska, QuickTime with a timecode track, AVI, MPEG
# transport stream with sound, NUT, GIF). Run again only to change the set.
set -euo pipefail
out=$(dirname "$0")/seeds/media
mkdir -p "$out"
picture=(-f lavfi -i testsrc=size=32x24:rate=5:decimals=0 -t 0.4)
small=(-f lavfi -i testsrc=size=16x8:rate=5 -t 0.4)
ff() { ffmpeg -v error -y -bitexact "$@"; }
ff "${picture[@]}" -c:v mpeg4 -q:v 20 "$out/mpeg4.mp4"
ff "${picture[@]}" -c:v libx264 -preset veryfast -crf 40 -g 2 -bf 1 -pix_fmt yuv420p "$out/h264.mkv"
ff "${picture[@]}" -c:v mjpeg -q:v 20 "$out/mjpeg.avi"
ff "${picture[@]}" -c:v prores_ks -profile:v 0 -timecode 01:00:00:00 "$out/prores-tc.mov"
ff "${picture[@]}" -c:v ffv1 "$out/ffv1.nut"
ff "${small[@]}" -f lavfi -i sine=frequency=440:sample_rate=8000 -shortest -c:v mpeg2video -q:v 20 -c:a mp2 -b:a 32k \
  "$out/mpeg2.ts"
ff "${small[@]}" -vf format=rgb8 "$out/gif.gif"

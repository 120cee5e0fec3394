#!/usr/bin/env bash
# A short 24 fps picture of distinct generated sources joined at known frames, with the transitions a cut
# detector must not mistake for cuts. Usage: make-cut-test-set.sh OUT.mp4 [WIDTHxHEIGHT]
# The sources are drawn at 320x180 and scaled to the size asked for, so every size shows the same pictures (the
# cellular automata drawn natively at 1080p would be one-pixel textures no camera delivers).
#
#   frames    content                                         cut frames (first frame of the new shot)
#   0-23      testsrc2                                         -
#   24-47     mandelbrot                                       24
#   48-71     life (past its seeded random start), fading out over its last 12 frames  48
#   72-77     black                                            - (the fade ends in black)
#   78-101    cellauto, fading in over its first 12 frames     - (a fade from black)
#   102-149   smptebars dissolving into gradients (126-137)    102 (no cut inside the dissolve)
#   150-173   testsrc with one white flash frame at 162        150 (no cut at the flash)
#   174-221   a fast pan (1/8 of the width a frame) across a still  174 (no cut inside the pan)
#   222-245   cellauto rule 110                                222
set -eu
out=${1:?output file}; size=${2:-320x180}
w=${size%x*}; h=${size#*x}
bw=320; bh=180; base=${bw}x${bh}
norm="fps=24,scale=$w:$h,setsar=1,format=yuv420p"
ffmpeg -nostdin -loglevel error -y \
  -f lavfi -i "testsrc2=s=${base}:r=24:d=1" \
  -f lavfi -i "mandelbrot=s=${base}:r=24,trim=end_frame=24" \
  -f lavfi -i "life=s=${base}:r=24:seed=1:mold=10:life_color=#00ff00:death_color=#aa0000,trim=start_frame=12:end_frame=36,setpts=PTS-STARTPTS" \
  -f lavfi -i "color=c=black:s=${base}:r=24:d=0.25" \
  -f lavfi -i "cellauto=s=${base}:r=24:rule=30:seed=1,trim=end_frame=24" \
  -f lavfi -i "smptebars=s=${base}:r=24:d=1.5" \
  -f lavfi -i "gradients=s=${base}:r=24:d=1:speed=0.05:c0=0x2040a0:c1=0xe0a040:x0=0:y0=0:x1=${bw}:y1=${bh}:seed=1" \
  -f lavfi -i "testsrc=s=${base}:r=24:d=1" \
  -f lavfi -i "mandelbrot=s=$((bw * 8))x${bh}:r=24:start_x=-0.75:start_y=0.1:start_scale=0.25:end_scale=0.25,trim=end_frame=48" \
  -f lavfi -i "cellauto=s=${base}:r=24:rule=110:seed=1,trim=end_frame=24" \
  -filter_complex "\
[0]$norm[a];[1]$norm[b];\
[2]$norm,fade=t=out:start_frame=12:nb_frames=12[c];[3]$norm[d];\
[4]$norm,fade=t=in:start_frame=0:nb_frames=12[e];\
[5]$norm[f0];[6]$norm[f1];[f0][f1]xfade=transition=fade:duration=0.5:offset=1,$norm[f];\
[7]$norm,drawbox=c=white:t=fill:enable='eq(n,12)'[g];\
[8]fps=24,crop=$bw:$bh:x='$bw+n*$bw/8':y=0,$norm[p];\
[9]$norm[i];\
[a][b][c][d][e][f][g][p][i]concat=n=9:v=1:a=0[v]" \
  -map "[v]" -c:v libx264 -preset ultrafast -crf 20 -g 48 -pix_fmt yuv420p "$out"

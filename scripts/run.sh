#!/usr/bin/env bash
# Installs the dependencies, builds Velvane and starts it. Usage: bash scripts/run.sh [FILE.velvane]
# Without a display (a server, CI) the window cannot be shown: the app then starts on Qt's offscreen
# platform for a few seconds as a smoke run and exits.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/install-engraver.sh
cmake -S . -B build -UVELVANE_LAYERS -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELVANE_TESTS=OFF -DVELVANE_BENCH=OFF
cmake --build build -j"$(nproc)" --target velvane velvane-cli
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run: no display; starting build/bin/velvane offscreen for a 5-second smoke run"
  status=0
  QT_QPA_PLATFORM=offscreen timeout 5 build/bin/velvane "$@" || status=$?
  # 124: still running when the time was up, which is what a healthy window does.
  if [ "$status" -ne 124 ] && [ "$status" -ne 0 ]; then
    echo "run: velvane exited with status $status" >&2
    exit "$status"
  fi
  echo "run: velvane started and ran; connect a display to see its window"
  exit 0
fi
exec build/bin/velvane "$@"

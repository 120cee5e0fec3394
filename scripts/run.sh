#!/usr/bin/env bash
# Installs the dependencies, builds Velvane and runs it. Usage: bash scripts/run.sh
# Until the desktop window lands this runs the headless front end on a small example.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELVANE_TESTS=OFF -DVELVANE_BENCH=OFF
cmake --build build -j"$(nproc)" --target velvane-cli
build/bin/velvane-cli rates
build/bin/velvane-cli tc 00:59:59:23 --rate 23.976
build/bin/velvane-cli tc "01:00:00;00" --rate 29.97df --json

#!/usr/bin/env bash
# Installs the dependencies, configures, builds and runs every test. Usage: bash scripts/test.sh
# The benchmarks are left out here (they are no tests and take minutes to link); configure with
# -DVELVANE_BENCH=ON to build them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/install-engraver.sh
jobs=$(nproc)
# Line tables only (-g1): a failing test's backtrace keeps its file:line at a fraction of the build's output.
cmake -S . -B build -UVELVANE_LAYERS -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" -DVELVANE_TESTS=ON -DVELVANE_BENCH=OFF
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

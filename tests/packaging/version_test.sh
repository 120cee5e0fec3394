#!/usr/bin/env bash
# Both programs answer --version with the help card's text, with no display to connect to.
#   version_test.sh VELVANE VELVANE_CLI EXPECTED
set -euo pipefail
velvane=$1 cli=$2 expected=$3
for program in "$velvane" "$cli"; do
  got=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --version)
  if [ "$got" != "$expected" ]; then
    echo "FAIL: $program --version printed \"$got\", expected \"$expected\""
    exit 1
  fi
done
echo "both print $expected"

#!/usr/bin/env bash
# Installs the score view's engraver (Verovio, pinned by engraver/package-lock.json) beside its worker.
# Quick when the installed copy already matches the lockfile.
set -euo pipefail
cd "$(dirname "$0")/../engraver"
if [ -f node_modules/.package-lock.json ] && cmp -s <(sed -n '/"node_modules\/verovio"/,/}/p' package-lock.json) \
     <(sed -n '/"node_modules\/verovio"/,/}/p' node_modules/.package-lock.json); then
  echo "install-engraver: verovio as locked is present"
  exit 0
fi
npm ci --no-audit --no-fund

#!/usr/bin/env bash
# The desktop entry and the AppStream metainfo as the desktop's own validators read them.
#   desktop_files_test.sh DESKTOP_FILE_VALIDATE APPSTREAMCLI DESKTOP_FILE METAINFO_FILE
set -euo pipefail
validate=$1 appstream=$2 desktop=$3 metainfo=$4

out=$("$validate" "$desktop" 2>&1) || { echo "$out"; echo "FAIL: desktop-file-validate rejects $desktop"; exit 1; }
# desktop-file-validate exits 0 on hints; anything it prints is a finding.
if [ -n "$out" ]; then echo "$out"; echo "FAIL: desktop-file-validate findings"; exit 1; fi

"$appstream" validate --no-net --pedantic "$metainfo" || { echo "FAIL: appstreamcli rejects $metainfo"; exit 1; }
echo "desktop entry and metainfo valid"

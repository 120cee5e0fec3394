#!/usr/bin/env bash
# Removes the stylesheet imports from the web that Verovio's build carries, in the engraver as installed:
#   strip-remote-styles.sh DIR
# Verovio writes `@import url("https://...")` into an SVG when asked to link its music font rather than
# embed it. The score view always embeds it, but the text alone makes every reader of the package see a
# page fetching a stylesheet from a server (lintian's privacy-breach-generic). Each import becomes a CSS
# comment of the same length: the text sits in the module's WebAssembly data, where every later string is
# found by its offset. Fails when an import is left.
set -euo pipefail
dir=$1
[ -d "$dir" ] || exit 0 # the engraver is optional: nothing installed, nothing to strip
pattern='[@]import url\(["'"'"']?(https?:)?//[^)]*\);'
while IFS= read -r -d '' file; do
  perl -0777 -pi -e 's{'"$pattern"'}{"/*" . (" " x (length($&) - 4)) . "*/"}ge' "$file"
done < <(grep -rlZaE "$pattern" "$dir" || true)
if grep -rlaE "$pattern" "$dir"; then
  echo "strip-remote-styles: a stylesheet import from the web is left in the files above" >&2
  exit 1
fi

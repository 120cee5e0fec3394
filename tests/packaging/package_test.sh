#!/usr/bin/env bash
# The Debian package made from the build tree as it stands: cpack builds it (dependencies from
# dpkg-shlibdeps), lintian finds no error in it, and the programs unpacked into a throwaway root run:
# both report the version, velvane-cli writes and reads the example project, and the window starts on
# Qt's offscreen platform.
#   package_test.sh BUILD_DIR LINTIAN EXPECTED_VERSION_LINE
set -euo pipefail
build=$1 lintian=$2 expected=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=$(ls "$work"/out/*.deb)
echo "built $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB)"

# Dependencies read from the linked libraries: the window's toolkit, the decoder and the verifier of
# updates are among them without being named anywhere by hand.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libc6 libqt6widgets6 libavcodec libsodium; do
  [[ "$depends" == *"$lib"* ]] || { echo "FAIL: Depends lacks $lib"; exit 1; }
done

if [ -n "$lintian" ]; then
  # --allow-root: CI runs as root; lintian's checks are the same.
  "$lintian" --allow-root --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || true
  cat "$work/lintian.log"
  if grep -q '^E:' "$work/lintian.log"; then echo "FAIL: lintian reports errors"; exit 1; fi
  if grep -q 'privacy-breach' "$work/lintian.log"; then echo "FAIL: lintian finds a privacy breach"; exit 1; fi
else
  echo "lintian not installed: not linted"
fi

root=$work/root
dpkg -x "$deb" "$root"
for f in usr/bin/velvane usr/bin/velvane-cli usr/share/applications/velvane.desktop \
  usr/share/mime/packages/velvane.xml usr/share/metainfo/com.quillfen.velvane.metainfo.xml \
  usr/share/icons/hicolor/scalable/apps/velvane.svg usr/share/icons/hicolor/16x16/apps/velvane.png \
  usr/share/icons/hicolor/256x256/apps/velvane.png "usr/share/velvane/musescore-plugin/Velvane Follow.qml" \
  usr/share/doc/velvane/copyright usr/share/man/man1/velvane.1.gz usr/share/man/man1/velvane-cli.1.gz; do
  [ -e "$root/$f" ] || { echo "FAIL: the package lacks /$f"; exit 1; }
done

# Nothing installed makes a reader fetch a stylesheet or font from the web (Verovio's build carries such an
# import; the install takes it out). Checked here as well as by lintian, which is not always installed.
remote_style='(@import[[:space:]]+(url\()?["'"'"']?(https?:)?//|url\(["'"'"']?https?://|<link[^>]+href=["'"'"']?https?://|fonts\.googleapis\.com)'
if grep -rlaiE "$remote_style" "$root"; then echo "FAIL: the files above refer to a remote stylesheet or font"; exit 1; fi

# The installed metainfo, desktop entry and icon checked together, as software centres read them.
appstreamcli validate-tree --no-net "$root" || { echo "FAIL: appstreamcli validate-tree"; exit 1; }

# A private home, so the runs below leave nothing in the real one.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$HOME"
for program in velvane velvane-cli; do
  got=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/$program" --version)
  [ "$got" = "$expected" ] || { echo "FAIL: $program --version printed \"$got\""; exit 1; }
done
"$root/usr/bin/velvane-cli" example -o "$work/chase.velvane"
"$root/usr/bin/velvane-cli" check "$work/chase.velvane"
started=$(QT_QPA_PLATFORM=offscreen VELVANE_REDUCE_MOTION=1 VELVANE_STARTUP_CHECK=1 \
  timeout 60 "$root/usr/bin/velvane" "$work/chase.velvane")
echo "$started"
[[ "$started" == "window up after "* ]] || { echo "FAIL: the packaged window did not start"; exit 1; }
echo "package ok"

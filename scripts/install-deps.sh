#!/usr/bin/env bash
# Installs from Debian 12's packages exactly what Velvane's build and tests need. Run as root (or it
# re-runs itself with sudo). Quick when everything is already installed: no package index update then.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake pkg-config
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # timing core
  nlohmann-json3-dev
  # score and spotting readers
  libpugixml-dev libzip-dev
  # picture and sound decoding
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  # host: command table, follow server
  qt6-base-dev
  # the companion plugin's proof: a QML engine with the modules the plugin imports, and qmllint
  qt6-declarative-dev qt6-declarative-dev-tools qml6-module-qtqml qml6-module-qtqml-models
  qml6-module-qtqml-workerscript qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-templates qml6-module-qtquick-window
  # audio output; the ALSA plugins carry PortAudio's ALSA host to a PulseAudio server, which the output
  # test starts with a null sink to hear what the engine plays without a sound card
  portaudio19-dev libasound2-plugins pulseaudio pulseaudio-utils
  # linear timecode beside the click (libltc); MIDI Time Code through RtMidi, proved against a JACK server
  # with its dummy driver (no sound card or ALSA sequencer needed)
  libltc-dev librtmidi-dev jackd2
  # the window's embedded faces: interface and monospaced (DejaVu), musical symbols (FreeSerif),
  # transport glyphs (Symbola)
  fonts-dejavu-core fonts-freefont-ttf fonts-symbola
  # test fixtures and proxy transcoding: real files written by ffmpeg and MuseScore, a headless display
  ffmpeg musescore3 xvfb xauth
  # export checks: an independent MIDI reader times the tempo map
  python3-mido
  # the DAWproject tests: xmllint validates project.xml against the published schemas, unzip opens the archive
  libxml2-utils
  unzip
  # the self-updater: Ed25519 signature checks (libsodium); its tests' loopback TLS certificate and the
  # release signing script (openssl)
  libsodium-dev openssl
  # installing and packaging: icons rendered from the SVG, the desktop entry, metainfo and MIME type
  # checked by their validators, the Debian package built (dpkg-shlibdeps, fakeroot) and linted
  librsvg2-bin desktop-file-utils appstream shared-mime-info dpkg-dev fakeroot lintian
  # fuzzing the readers (scripts/fuzz.sh): Debian's clang with libFuzzer and the sanitizers' runtime
  clang libclang-rt-14-dev
  # the score view: SVG engravings drawn by librsvg (with cairo); the engraver worker runs on Node.js
  librsvg2-dev nodejs
)
# npm installs the engraver's locked packages; a Node.js from another source brings its own npm, which
# Debian's package would conflict with.
command -v npm >/dev/null 2>&1 || packages+=(npm)

if [ "$(id -u)" != 0 ]; then
  exec sudo "$0" "$@"
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages present"
  exit 0
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends "${packages[@]}"

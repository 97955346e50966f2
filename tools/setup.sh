#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Tonarium need.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

packages=(
  # toolchain
  g++ clang cmake ninja-build pkg-config ccache git ca-certificates clang-format lld
  # the sanitizers' and libFuzzer's runtimes (tools/sanitize.sh, tools/fuzz.sh)
  libclang-rt-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # JUCE and the system libraries Debian's JUCE expects the project to link
  juce-modules-source
  libasound2-dev libfreetype-dev libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
  libgl-dev libpng-dev libjpeg-dev zlib1g-dev libflac-dev libvorbis-dev libogg-dev
  libcurl4-gnutls-dev libjack-jackd2-dev
  # the OpenGL effects device: EGL and OpenGL ES, and Mesa's drivers (llvmpipe where no GPU is)
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  # the analysers' transforms
  libfftw3-dev
  # background pictures: GIF, read without JUCE's own reader
  libgif-dev
  # tests: an independent loudness meter (EBU R128) to check ours against
  libebur128-dev
  # lesson socket: web socket and TLS
  libboost-dev libssl-dev openssl
  # cameras (V4L2) and desktop audio from the sound server
  libv4l-dev libpulse-dev
  # video takes: FFmpeg's libraries write the movies; ffprobe checks them in tests
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev ffmpeg
  # running: JACK server (JUCE loads libjack at run time; its jack_rec and jack_metro record and
  # click beside the video tests), fonts for text
  jackd2 fonts-dejavu-core fontconfig-config
  # tests: virtual display, screenshots, clicks, a local HTTP server, an independent MIDI reader
  xvfb xauth imagemagick x11-apps x11-utils xdotool python3 midicsv
  # tests: a plain window manager, for the checks real desktops need; one that honours the
  # desktop's full-screen state (EWMH), for the full-screen checks
  twm openbox
  # tests: installed faces the font lists must judge by their glyphs (URW's dingbats and symbol
  # faces, DejaVu's math face)
  fonts-urw-base35 fonts-dejavu-extra
  # tests: a compositing manager, for windows whose clear pixels a desktop shows through
  xcompmgr
  # tests: an independent WAV reader
  sndfile-programs
  # tests: the stacks of every thread of a test that hung or of an application that failed a check
  gdb
  # tools/measure-build.sh: the build's processor time (GNU time, not the shell's keyword)
  time
  # tests: an independent web-socket server for the lesson relay
  python3-websockets
  # tests: a private sound server, and a player, for desktop audio
  pulseaudio pulseaudio-utils
  # live output: the window published as a video source; a private daemon and its tools for tests
  libpipewire-0.3-dev pipewire pipewire-bin
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# The build fetches the embedded fonts as pinned npm packages (npm pack). Any npm will do, so a
# Node.js installed from elsewhere (which bundles npm) is kept; Debian's is installed otherwise.
if ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need; only those missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang-19 pkg-config lld
  qt6-base-dev qt6-svg-dev qt6-charts-dev qcoro-qt6-dev
  # The back-end server and its clients: TLS WebSockets, the certificate made with OpenSSL.
  qt6-websockets-dev libssl-dev
  qt6-multimedia-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  # Reading aloud: Qt's text-to-speech (its headers need QtQmlIntegration, which only
  # qt6-declarative-dev ships), spoken by the speech service or, without it, by flite.
  qt6-speech-dev qt6-declarative-dev qt6-speech-speechd-plugin speech-dispatcher speech-dispatcher-espeak-ng qt6-speech-flite-plugin
  libqt6opengl6-dev libgl-dev libvulkan-dev
  libsqlite3-dev nlohmann-json3-dev libsodium-dev zlib1g-dev libicu-dev libqrencode-dev libstemmer-dev libcurl4-openssl-dev libcmark-dev libxml2-dev
  fonts-material-design-icons-iconfont
  googletest libgmock-dev libbenchmark-dev
  xvfb openbox x11-xserver-utils
  dbus-daemon
  # The server's PostgreSQL engine: the client library, and the server the tests start.
  postgresql-15 libpq-dev
  chromium python3
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

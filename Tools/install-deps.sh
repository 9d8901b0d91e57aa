#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Quick when they
# are already there: apt runs only for what is missing.
set -euo pipefail
packages=(
  python3 build-essential cmake ninja-build ccache pkg-config clang-14 libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libssl-dev libicu-dev uuid-dev zlib1g-dev rapidjson-dev
  libevent-dev libgoogle-glog-dev libdouble-conversion-dev libboost-dev
  libcurl4-openssl-dev libhttp-parser-dev libcairo2-dev libjpeg62-turbo-dev
  libharfbuzz-dev libfreetype-dev libfontconfig-dev
  fonts-roboto-unhinted fonts-liberation2 fonts-dejavu-core fonts-noto-color-emoji fonts-droid-fallback
  gobjc libsimdjson-dev
  nginx-light nodejs npm mosquitto openssl
  libwebkit2gtk-4.1-dev xvfb
)
# Installed, or provided by an installed package (a Node.js package from
# elsewhere carries its own npm).
provided="$(dpkg-query -W -f='${Status}|${Package}, ${Provides}\n' 2>/dev/null | sed -n 's/^install ok installed|//p')"
missing=()
for p in "${packages[@]}"; do
  printf '%s\n' "$provided" | grep -qE "(^|, )$p( |,|$)" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # Packaged services (nginx, mosquitto) must not start: tests start their own.
  policy=/usr/sbin/policy-rc.d
  had_policy=0; [ -e "$policy" ] && had_policy=1
  [ $had_policy = 1 ] || { printf '#!/bin/sh\nexit 101\n' > "$policy"; chmod +x "$policy"; }
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
  [ $had_policy = 1 ] || rm -f "$policy"
fi

#!/usr/bin/env bash
# Installs the Debian packages NoltINTV needs to build and test, when any is
# missing. Run as root (or with sudo) on Debian or Ubuntu. Arguments name
# extra packages to install as well.
set -euo pipefail
packages=(cmake g++ make zlib1g-dev libdeflate-dev libgtest-dev python3 unzip "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' \
    || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

#!/usr/bin/env bash
# Installs the Debian packages NoltINTV needs to build and test, when any is
# missing. Run as root (or with sudo) on Debian or Ubuntu. Arguments name
# extra packages to install as well.
set -euo pipefail
packages=(cmake g++ make zlib1g-dev libdeflate-dev libexpat1-dev libgcrypt20-dev
  libgtest-dev nlohmann-json3-dev python3 unzip "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' \
    || missing+=("$p")
done
[ ${#missing[@]} -gt 0 ] || exit 0
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "Missing Debian packages: ${missing[*]}" >&2
    echo "Install them as root (there is no sudo here), for example:" >&2
    echo "  su -c 'apt-get update && apt-get install ${missing[*]}'" >&2
    exit 1
  fi
  sudo_cmd=(sudo)
fi
sudo_cmd+=(env DEBIAN_FRONTEND=noninteractive)
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"

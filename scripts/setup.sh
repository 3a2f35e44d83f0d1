#!/usr/bin/env bash
# Installs the Debian packages Zelvaro needs to build, test and run, when any is missing.
set -euo pipefail

packages=(cmake make g++ qt6-base-dev qt6-base-dev-tools libgl-dev fonts-dejavu-core time clang-format
  dpkg-dev file appstream desktop-file-utils clang-14 clang-tidy libclang-rt-14-dev passwd util-linux
  libcsv-dev libxxhash-dev qt6-charts-dev libqt6opengl6-dev libcurl4-openssl-dev qtkeychain-qt6-dev
  openssh-server openssh-client vsftpd openssl)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  if [[ $(id -u) -ne 0 ]]; then
    SUDO=sudo
  else
    SUDO=
  fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Zelvaro in Release and starts the window.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake --preset release
cmake --build --preset release -j"$(nproc)"

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found: the window needs a desktop session." >&2
  echo "The command-line program is ready: build/release/bin/zelvaro-cli --help" >&2
  exit 1
fi
exec build/release/bin/zelvaro "$@"

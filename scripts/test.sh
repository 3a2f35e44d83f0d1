#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, starts the test servers (sshd and vsftpd on localhost),
# builds Zelvaro and runs every test, then the core tests once more under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the run's and the upload's tests under ThreadSanitizer (pages
# are composed and files uploaded on several threads), the permission cases as an ordinary user,
# the fuzz targets for a minute each, and the Debian package. Each build is a preset of
# CMakePresets.json; JOBS (default: every CPU) sets how many compilers and tests run at once.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}

scripts/setup.sh

# The upload tests talk to real servers on localhost; here a skip would hide a broken setup, so
# ZELVARO_REQUIRE_SERVERS turns it into a failure.
servers=$PWD/build/test-servers
unpacked=
cleanUp() {
  scripts/test-servers.sh stop "$servers" || true
  [[ -z $unpacked ]] || rm -rf "$unpacked"
}
trap cleanUp EXIT
scripts/test-servers.sh start "$servers"
export ZELVARO_TEST_SERVERS=$servers/servers.env ZELVARO_REQUIRE_SERVERS=1

# The quick loop: clang-format check, the dev build (Debug, warnings as errors) and its tests.
JOBS=$jobs scripts/check.sh
# The quick loop looks only at what changed since the last commit; here every file of src/.
JOBS=$jobs scripts/tidy.sh --all build/dev
# Root passes every permission check: those cases run again as an ordinary user.
scripts/permission-tests.sh build/dev

# Presets asan and tsan carry the sanitizer options; see CMakePresets.json.
cmake --preset asan
cmake --build --preset asan -j"$jobs"
ctest --preset asan -j"$jobs"

cmake --preset tsan
cmake --build --preset tsan -j"$jobs"
ctest --preset tsan -j"$jobs"

# Each fuzz target for a minute (all at once), with clang's libFuzzer, ASan and UBSan.
FUZZ_SECONDS=60 JOBS=$jobs scripts/fuzz.sh

# The Debian package: made by CPack from a release build, its metainfo and desktop entry
# validated, then unpacked and its zelvaro-cli run on the sample material it carries.
cmake --preset package
cmake --build --preset package -j"$jobs"
rm -f build/package/zelvaro_*.deb
(cd build/package && cpack -G DEB)
deb=$(echo build/package/zelvaro_*.deb)
dpkg-deb -c "$deb"
unpacked=$(mktemp -d)
dpkg-deb -x "$deb" "$unpacked"
for file in usr/bin/zelvaro usr/bin/zelvaro-cli usr/share/applications/zelvaro.desktop \
  usr/share/icons/hicolor/scalable/apps/zelvaro.svg usr/share/icons/hicolor/48x48/apps/zelvaro.png \
  usr/share/metainfo/com.zelvaro.Zelvaro.metainfo.xml usr/share/man/man1/zelvaro.1.gz \
  usr/share/man/man1/zelvaro-cli.1.gz usr/share/bash-completion/completions/zelvaro-cli \
  "usr/share/zelvaro/Presets/Index template/indextemplate.htm"; do
  [[ -e $unpacked/$file ]] || { echo "The package lacks $file" >&2; exit 1; }
done
appstreamcli validate --no-net "$unpacked/usr/share/metainfo/com.zelvaro.Zelvaro.metainfo.xml"
desktop-file-validate "$unpacked/usr/share/applications/zelvaro.desktop"
dpkg-deb -f "$deb" Depends | grep -q libqt6core6
bash -n "$unpacked/usr/share/bash-completion/completions/zelvaro-cli"
gzip -t "$unpacked"/usr/share/man/man1/*.gz
mkdir "$unpacked/site"
XDG_CONFIG_HOME="$unpacked/config" "$unpacked/usr/bin/zelvaro-cli" --save-folder "$unpacked/site" \
  --keyword "blue widgets" --keyword "red shoes" --page-type html --seed 7 --quiet
for page in blue-widgets.html red-shoes.html index.html; do
  [[ -s $unpacked/site/$page ]] || { echo "The packaged zelvaro-cli did not write $page" >&2; exit 1; }
done
echo "Package $deb checked"

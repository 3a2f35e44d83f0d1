#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, starts the test servers (sshd and vsftpd on localhost),
# builds Zelvaro and runs every test, then the core tests once more under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the run's and the upload's tests under ThreadSanitizer (pages
# are composed on a second thread, files uploaded over four connections), the permission cases
# as an ordinary user, and the fuzz targets for a minute each.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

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

cmake -S . -B build/ci -DCMAKE_BUILD_TYPE=Debug -DZELVARO_WERROR=ON
# Any difference from clang-format fails the run; `cmake --build build/ci --target format` mends it.
cmake --build build/ci --target check-format
cmake --build build/ci -j"$jobs"
(cd build/ci && ctest --output-on-failure -j"$jobs")
# Root passes every permission check: those cases run again as an ordinary user.
scripts/permission-tests.sh build/ci

cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DZELVARO_WERROR=ON \
  -DZELVARO_SANITIZE=ON -DZELVARO_BUILD_GUI=OFF
cmake --build build/sanitize -j"$jobs"
(cd build/sanitize &&
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --output-on-failure -j"$jobs")

cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DZELVARO_WERROR=ON -DZELVARO_TSAN=ON \
  -DZELVARO_BUILD_GUI=OFF
cmake --build build/tsan -j"$jobs" --target tst_run tst_composition tst_cli zelvaro-cli tst_publish
# The upload's connections run on threads too. Something below libcurl forks once it has threads
# and starts none in the child, which die_after_fork=0 lets through.
(cd build/tsan &&
  TSAN_OPTIONS=die_after_fork=0:halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/../../tests/tsan.supp \
  ctest --output-on-failure -j"$jobs" -R 'tst_(run|composition|cli|publish)$')

# Each fuzz target for a minute (all at once), with clang's libFuzzer, ASan and UBSan.
FUZZ_SECONDS=60 scripts/fuzz.sh

# The Debian package: made by CPack from a release build, its metainfo and desktop entry
# validated, then unpacked and its zelvaro-cli run on the sample material it carries.
cmake -S . -B build/package -DCMAKE_BUILD_TYPE=Release -DZELVARO_BUILD_TESTS=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr
cmake --build build/package -j"$jobs"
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

#!/usr/bin/env bash
# Runs the cases that depend on permission bits as an ordinary user: root passes every
# permission check, so under root they skip. Takes the build folder (default build/dev).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}
user=zelvaro-tests

if [[ $(id -u) -ne 0 ]]; then
  echo "Not root: the permission cases already ran with the suite."
  exit 0
fi
id "$user" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$user"

# A copy of the programs that the user can reach, wherever this clone lies.
copy=$(mktemp -d /tmp/zelvaro-permissions.XXXXXX)
trap 'rm -rf "$copy"' EXIT
cp -a "$build/bin" "$copy/bin"
mkdir "$copy/tmp"
chown "$user" "$copy/tmp"
chmod -R a+rX "$copy"

cases=(
  "tst_run_refusals saveFolderPermissions unreadableSourceFailsBeforeTheFirstPage"
  "tst_validation saveFolderThatCannotBeListedIsAccepted specialFilesAreRefused"
  "tst_folderwriter holdsSameOnlyForAPlainFileWithTheSameBytes"
  "tst_cli storeThatCannotBeUsed"
  "tst_cli_outputs unwritableReportFolderIsRefused"
  "tst_ui_settings loadThatCannotReadTheStoreSaysSo saveThatCannotBeWrittenSaysSo"
)
failed=0
for line in "${cases[@]}"; do
  read -r -a words <<<"$line"
  test=${words[0]}
  [[ -x $copy/bin/$test ]] || continue
  echo "== $test as $user: ${words[*]:1}"
  # -skipblacklisted keeps QSKIP meaningful: a skipped case here is counted and shown.
  if ! runuser -u "$user" -- env -i PATH=/usr/bin:/bin HOME="$copy/tmp" TMPDIR="$copy/tmp" \
    LANG=C.UTF-8 LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen ZELVARO_CLI="$copy/bin/zelvaro-cli" \
    "$copy/bin/$test" "${words[@]:1}" >"$copy/log" 2>&1; then
    failed=1
  fi
  grep -E '^(FAIL|SKIP|XPASS)|^Totals|Loc:' "$copy/log" || true
  if grep -q '^SKIP' "$copy/log"; then
    echo "A permission case skipped as $user."
    failed=1
  fi
  ((failed == 0)) || { cat "$copy/log"; break; }
done
exit $failed

#!/usr/bin/env bash
# Checks the Windows installer under Wine, in a throw-away Wine prefix:
# a silent install for the current user (with tamberlo-cli on PATH) and one
# for all users, the installed tamberlo-cli.exe's version and a pack, the
# Start-menu entry, the entry in Apps & features, and a silent uninstall
# that leaves nothing of the program behind.
#   bash tools/check-installer.sh build/windows/tamberlo-VERSION-win64-setup.exe
set -euo pipefail
setup=$(realpath "$1")
work=$(mktemp -d)
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "installer check failed: $*" >&2; exit 1; }

export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
wineboot -i > /dev/null 2>&1
# A registry value, or "" when there is none.
value() { wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"; }
unix() { winepath -u "$1" 2>/dev/null | tr -d '\r'; }
version=$(sed -n 's/^project(Tamberlo VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../CMakeLists.txt")
IFS=. read -r major minor patch <<< "$version"
expected_version=$(printf 'V%d.%02d.%02d' "$major" "$minor" "$patch")

# A recording with samples 100 and 200, packed at gain 2: 72 and 255.
mkdir "$work/recordings"
printf 'RIFF\046\000\000\000WAVEfmt \020\000\000\000\001\000\001\000\100\037\000\000\100\037\000\000\001\000\010\000data\002\000\000\000\144\310' \
  > "$work/recordings/1.wav"

check_mode() {
  local mode=$1 root=$2 extra=${3:-}
  echo "== installing for $mode"
  # shellcheck disable=SC2086
  wine "$setup" /S "/$mode" $extra || fail "the silent install for $mode failed"
  local dir
  dir=$(value "$root\\Software\\Tamberlo" InstallLocation)
  [[ -n $dir ]] || fail "no install location recorded for $mode"
  local unix_dir
  unix_dir=$(unix "$dir")
  for file in tamberlo.exe tamberlo-cli.exe Uninstall.exe licences/tamberlo-LICENSE.txt licences/SOURCES.txt; do
    [[ -f $unix_dir/$file ]] || fail "$file is not installed in $dir"
  done
  local got
  got=$(wine "$unix_dir/tamberlo-cli.exe" --version | tr -d '\r')
  [[ $got == "$expected_version" ]] || fail "installed tamberlo-cli --version says '$got', not $expected_version"
  (cd "$work" && wine "$unix_dir/tamberlo-cli.exe" pack recordings -o bank.tb --language english -q) ||
    fail "the installed tamberlo-cli.exe could not pack"
  [[ $(od -An -tx1 -j2064 -N2 "$work/bank.tb" | tr -d ' ') == 48ff ]] || fail "the installed program packed other bytes"
  rm -f "$work/bank.tb"
  echo "installed in $dir: tamberlo-cli.exe --version $got, and it packs"

  local menu
  if [[ $mode == CurrentUser ]]; then
    menu=$(find "$WINEPREFIX/drive_c/users" -path '*AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Tamberlo.lnk')
  else
    menu=$(find "$WINEPREFIX/drive_c/ProgramData" -path '*Start Menu/Programs/Tamberlo.lnk')
  fi
  [[ -n $menu ]] || fail "no Start-menu entry for $mode"
  local uninstall_key="$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tamberlo"
  [[ $(value "$uninstall_key" DisplayName) == Tamberlo ]] || fail "not listed in Apps & features"
  [[ $(value "$uninstall_key" DisplayVersion) == "$version" ]] || fail "Apps & features shows another version"
  local path_key
  if [[ $mode == CurrentUser ]]; then path_key='HKCU\Environment'; else
    path_key='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'
  fi
  if [[ -n $extra ]]; then
    [[ $(value "$path_key" Path) == *"$dir"* ]] || fail "tamberlo-cli is not on PATH"
  else
    [[ $(value "$path_key" Path) != *"$dir"* ]] || fail "tamberlo-cli is on PATH though not asked for"
  fi
  echo "Start-menu entry, Apps & features entry and PATH as asked"

  wine "$unix_dir/Uninstall.exe" /S "/$mode"
  # The uninstaller runs from a copy of itself and returns at once.
  for _ in $(seq 1 60); do
    [[ -e $unix_dir ]] || break
    sleep 1
  done
  [[ ! -e $unix_dir ]] || fail "the uninstall left $dir"
  [[ ! -e $menu ]] || fail "the uninstall left the Start-menu entry"
  [[ -z $(value "$uninstall_key" DisplayName) ]] || fail "the uninstall left the Apps & features entry"
  [[ -z $(value "$root\\Software\\Tamberlo" InstallMode) ]] || fail "the uninstall left its settings"
  [[ $(value "$path_key" Path) != *"$dir"* ]] || fail "the uninstall left tamberlo-cli on PATH"
  echo "the silent uninstall left nothing behind"
}

check_mode CurrentUser HKCU /PATH
check_mode AllUsers HKLM
echo "installer check passed"

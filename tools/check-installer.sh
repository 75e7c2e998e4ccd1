#!/usr/bin/env bash
# Checks the Windows installer under Wine, in a throw-away Wine prefix, for
# the current user (into a folder given by /D=) and for all users: the
# installed tamberlo-cli.exe's version, a pack and placeholders spoken in
# both languages, the Start-menu entries of the window and the studio and
# the folder they start in, the
# entry in Apps & features, tamberlo-cli put on a PATH longer than an
# installer's strings and among neighbours whose names hold the installed
# folder's, a reinstall, and a silent uninstall that leaves nothing of the
# program behind and PATH as it was, byte for byte; an install into another
# folder, which takes the first away with its PATH entry and starts the
# window in Documents (/RUN, as the Finish page does); the licence page's
# text; then the zip beside the installer, unpacked under a Chinese folder
# name, whose tamberlo-cli.exe speaks placeholders too.
#   bash tools/check-installer.sh build/windows/tamberlo-VERSION-win64-setup.exe
set -euo pipefail
setup=$(realpath "$1")
work=$(mktemp -d)
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "installer check failed: $*" >&2; exit 1; }
# The version as the build that made the installer wrote it down.
source "$(dirname "${BASH_SOURCE[0]}")/release.sh"
version=$(release_value "$(dirname "$setup")" version) || fail "check an installer in the tree that built it"
expected_version=$(release_value "$(dirname "$setup")" version_line) || fail "check an installer in the tree that built it"

# Without Wine's debugger, which ends a program that crashed with the
# status 0 of success: the crash's own status is returned instead.
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d" LC_ALL=C.UTF-8
wineboot -i > /dev/null 2>&1
# A registry value, or "" when there is none.
value() { wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"; }
unix() { winepath -u "$1" 2>/dev/null | tr -d '\r'; }
profile=$(wine cmd /c 'echo %USERPROFILE%' | tr -d '\r')

# A key's Path value as its type, a colon and its text ("" when there is
# none), from an export of the key: `reg query` cuts long values.
path_value() {
  local export=$work/environment.reg
  rm -f "$export"
  wine reg export "$1" "$(winepath -w "$export" | tr -d '\r')" > /dev/null 2>&1 || fail "cannot export $1"
  local line
  # Continued lines joined; the value's name in any case.
  line=$(iconv -f UTF-16LE -t UTF-8 "$export" | tr -d '\r' | sed -e ':a' -e '/\\$/{N;s/\\\n *//;ba}' |
    sed -n 's/^"path"=//Ip')
  case $line in
    '') ;;
    hex\(2\):*)
      printf 'REG_EXPAND_SZ:'
      # shellcheck disable=SC2059
      printf "$(sed 's/,//g; s/\(..\)/\\x\1/g' <<< "${line#hex(2):}")" | iconv -f UTF-16LE -t UTF-8 | tr -d '\0'
      ;;
    \"*) printf 'REG_SZ:%s' "$(sed 's/^"//; s/"$//; s/\\\\/\\/g' <<< "$line")" ;;
    *) printf 'OTHER:%s' "$line" ;;
  esac
}

# The folder a shell link starts its program in, read from the link's bytes:
# the header, the item list and the link information are skipped, then the
# counted UTF-16 strings before the working folder.
link_working_folder() {
  local link=$1
  u16() { od -An -tu2 -j"$1" -N2 "$link" | tr -d ' '; }
  u32() { od -An -tu4 -j"$1" -N4 "$link" | tr -d ' '; }
  local flags offset=76
  flags=$(u32 20)
  ((flags & 0x80)) || fail "$link holds no Unicode strings"
  ((flags & 0x01)) && offset=$((offset + 2 + $(u16 $offset)))
  ((flags & 0x02)) && offset=$((offset + $(u32 $offset)))
  ((flags & 0x10)) || return 0
  local string
  for string in 0x04 0x08; do
    ((flags & string)) && offset=$((offset + 2 + 2 * $(u16 $offset)))
  done
  tail -c +$((offset + 3)) "$link" | head -c $((2 * $(u16 $offset))) | iconv -f UTF-16LE -t UTF-8 | tr -d '\0'
}

# A recording with samples 100 and 200, packed at gain 2: 72 and 255.
mkdir "$work/recordings"
printf 'RIFF\046\000\000\000WAVEfmt \020\000\000\000\001\000\001\000\100\037\000\000\100\037\000\000\001\000\010\000data\002\000\000\000\144\310' \
  > "$work/recordings/1.wav"
# What speaks placeholders, beside the programs.
speech_files=(tamberlo-speak.exe espeak-ng-data/phontab espeak-ng-data/phondata espeak-ng-data/en_dict
  espeak-ng-data/cmn_dict espeak-ng-data/lang/gmw/en espeak-ng-data/lang/sit/cmn licences/espeak-ng-COPYING.txt
  licences/espeak-ng-data-copyright.txt licences/flite-COPYING.txt licences/flite-debian-copyright.txt)
# tamberlo-cli.exe in a folder speaks a placeholder from the voice data
# beside it in both languages, and in a Flite voice (linked in): a second
# and more of speech at 8000 Hz.
speaks() {
  local dir=$1 spoken language voice bytes
  for spoken in english chinese english:flite/slt; do
    language=${spoken%%:*}
    voice=()
    [[ $spoken == *:* ]] && voice=(--voice "$language=${spoken#*:}")
    (cd "$work" && wine "$dir/tamberlo-cli.exe" build list.csv -o bank.tb --language "$language" "${voice[@]}" -q --no-cache \
      2> build.err) || fail "$dir/tamberlo-cli.exe could not speak a $spoken placeholder: $(cat "$work/build.err")"
    bytes=$(($(stat -c %s "$work/bank.tb") - 2064))
    ((bytes > 8000)) || fail "$dir/tamberlo-cli.exe spoke only $bytes samples in $spoken"
    rm -f "$work/bank.tb"
  done
}
# A prompt without a recording, spoken in either language.
printf 'number,name,english_text,chinese_text\n1,LOW_BATTERY,"Battery low, please charge",\xe7\x94\xb5\xe9\x87\x8f\xe4\xbd\x8e\n' \
  > "$work/list.csv"

# A PATH of some 1,300 characters after the entries already there, with
# neighbours whose names hold the install folder's.
long_path() {
  local dir=$1 before=${2#*:}
  local path="${before:+$before;}C:\\Tools;C:\\Program Files\\Tamberlo-old\\bin;$dir\\plugins;;C:\\Tools\\"
  local i=0
  while ((${#path} < 1300)); do
    path+=";C:\\Program Files\\Vendor $i\\bin"
    i=$((i + 1))
  done
  printf '%s' "$path"
}

install() {
  local mode=$1
  shift
  # /D= takes the rest of the command line, spaces and all, unquoted; it comes last.
  wine "$setup" /S "/$mode" "$@" || fail "the silent install for $mode failed"
}

check_installed() {
  local mode=$1 root=$2 dir=$3
  [[ $(value "$root\\Software\\Tamberlo" InstallLocation) == "$dir" ]] || fail "not installed in $dir for $mode"
  local unix_dir
  unix_dir=$(unix "$dir")
  for file in tamberlo.exe tamberlo-studio.exe tamberlo-cli.exe Uninstall.exe licences/tamberlo-LICENSE.txt licences/SOURCES.txt \
    "${speech_files[@]}"; do
    [[ -f $unix_dir/$file ]] || fail "$file is not installed in $dir"
  done
  [[ ! -e $unix_dir/tamberlo-path.exe ]] || fail "the installer's own helper was installed"
  local got
  got=$(wine "$unix_dir/tamberlo-cli.exe" --version | tr -d '\r')
  [[ $got == "$expected_version" ]] || fail "installed tamberlo-cli --version says '$got', not $expected_version"
  (cd "$work" && wine "$unix_dir/tamberlo-cli.exe" pack recordings -o bank.tb --language english -q) ||
    fail "the installed tamberlo-cli.exe could not pack"
  [[ $(od -An -tx1 -j2064 -N2 "$work/bank.tb" | tr -d ' ') == 48ff ]] || fail "the installed program packed other bytes"
  rm -f "$work/bank.tb"
  speaks "$unix_dir"
  echo "installed in $dir: tamberlo-cli.exe --version $got, and it packs and speaks placeholders"
}

# The entry starts the window in the user's Documents, where its listing
# belongs; for all users a variable each user's shell expands.
# So does the studio's, whose Open dialog begins there.
check_menu() {
  local menu=$1 folder=$2 entry got
  for entry in "$menu" "${menu%/*}/Tamberlo Studio.lnk"; do
    [[ -f $entry ]] || fail "no Start-menu entry $entry"
    got=$(link_working_folder "$entry")
    [[ $got == "$folder" ]] || fail "the Start-menu entry ${entry##*/} starts in '$got', not in '$folder'"
    echo "the Start-menu entry ${entry##*/} starts in $got"
  done
}

check_path() {
  local key=$1 expected=$2 when=$3
  local got
  got=$(path_value "$key")
  [[ $got == "$expected" ]] && return
  local same=0
  while [[ ${got:same:1} == "${expected:same:1}" ]]; do same=$((same + 1)); done
  fail "$when, $key's Path from character $same on is '${got:same:100}', not '${expected:same:100}'"
}

uninstall() {
  local mode=$1 dir=$2
  local unix_dir
  unix_dir=$(unix "$dir")
  # The uninstaller runs from a copy of itself and returns at once, unless
  # told to run where it is (_?=, unquoted like /D=, so one word a space).
  local -a in_place
  read -ra in_place <<< "_?=$dir"
  wine "$unix_dir/Uninstall.exe" /S "/$mode" "${in_place[@]}" || fail "the silent uninstall for $mode failed"
  rm -f "$unix_dir/Uninstall.exe"
  rmdir "$unix_dir" 2> /dev/null || true
  [[ ! -e $unix_dir ]] || fail "the uninstall left $dir: $(ls -A "$unix_dir")"
}

check_removed() {
  local mode=$1 root=$2 menu=$3
  [[ ! -e $menu ]] || fail "the uninstall left the Start-menu entry"
  [[ ! -e ${menu%/*}/Tamberlo\ Studio.lnk ]] || fail "the uninstall left the studio's Start-menu entry"
  local uninstall_key="$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tamberlo"
  [[ -z $(value "$uninstall_key" DisplayName) ]] || fail "the uninstall left the Apps & features entry"
  [[ -z $(value "$root\\Software\\Tamberlo" InstallMode) ]] || fail "the uninstall left its settings"
  echo "the silent uninstall left nothing behind"
}

check_listing() {
  local root=$1
  local uninstall_key="$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tamberlo"
  [[ $(value "$uninstall_key" DisplayName) == Tamberlo ]] || fail "not listed in Apps & features"
  [[ $(value "$uninstall_key" DisplayVersion) == "$version" ]] || fail "Apps & features shows another version"
}

# For the current user, into a folder of the user's choice (/D=, with a
# space), on a PATH value of the user's own; installed twice.
check_current_user() {
  echo "== installing for the current user"
  local key='HKCU\Environment' dir='C:\My Apps\Tamberlo'
  local text
  text=$(long_path "$dir" '')
  local before=REG_EXPAND_SZ:$text
  wine reg add "$key" /v Path /t REG_EXPAND_SZ /d "$text" /f > /dev/null
  check_path "$key" "$before" "as set before the install"
  install CurrentUser /PATH '/D=C:\My' 'Apps\Tamberlo'
  check_installed CurrentUser HKCU "$dir"
  check_listing HKCU
  local menu
  menu=$(unix "$profile\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Tamberlo.lnk")
  check_menu "$menu" "$profile\\Documents"
  check_path "$key" "$before;$dir" "after the install"
  install CurrentUser /PATH
  check_installed CurrentUser HKCU "$dir"
  check_path "$key" "$before;$dir" "after a second install"
  echo "tamberlo-cli added to a PATH of ${#text} characters once, the rest kept"
  uninstall CurrentUser "$dir"
  check_removed CurrentUser HKCU "$menu"
  check_path "$key" "$before" "after the uninstall"
  echo "PATH as it was before the install"
}

# For all users, into the default folder, on the system's PATH made long;
# first without /PATH, then twice with it.
check_all_users() {
  echo "== installing for all users"
  local key='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment' dir='C:\Program Files\Tamberlo'
  local system text
  system=$(path_value "$key")
  [[ $system == REG_EXPAND_SZ:*system32* ]] || fail "the system's PATH is '$system'"
  text=$(long_path "$dir" "$system")
  local before=REG_EXPAND_SZ:$text
  wine reg add "$key" /v Path /t REG_EXPAND_SZ /d "$text" /f > /dev/null
  check_path "$key" "$before" "as set before the install"
  install AllUsers
  check_installed AllUsers HKLM "$dir"
  check_listing HKLM
  local menu
  menu=$(unix 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Tamberlo.lnk')
  check_menu "$menu" '%USERPROFILE%\Documents'
  check_path "$key" "$before" "after an install not asked to change PATH"
  install AllUsers /PATH
  check_path "$key" "$before;$dir" "after an install with /PATH"
  install AllUsers /PATH
  check_installed AllUsers HKLM "$dir"
  check_path "$key" "$before;$dir" "after a second install with /PATH"
  echo "tamberlo-cli added to the system's PATH of ${#text} characters once, the rest kept"
  uninstall AllUsers "$dir"
  check_removed AllUsers HKLM "$menu"
  check_path "$key" "$before" "after the uninstall"
  echo "PATH as it was before the install"
}

# The process of this check's own Wine prefix whose command line matches
# the pattern, or "": another check beside this one (another clone's) runs
# a window of the same name, in a Documents folder that is the same home.
own_process() {
  local pid
  for pid in $(pgrep -f "$1"); do
    if tr '\0' '\n' < "/proc/$pid/environ" 2> /dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
      echo "$pid"
      return
    fi
  done
}

# The window as the Finish page (and /RUN) starts it: in the user's
# Documents. Wine starts a program in the Unix folder of its Windows
# current folder, so the running window's folder is read from /proc; the
# window is ended by its process id once seen.
check_started_in_documents() {
  local dir=$1 documents pid="" folder i
  documents=$(realpath -m "$(unix "$profile\\Documents")")
  for ((i = 0; i < 100; i++)); do
    pid=$(own_process "^$(sed 's/[][\\.*^$]/\\&/g' <<< "$dir")\\\\tamberlo.exe")
    [[ -z $pid ]] || break
    sleep 0.1
  done
  [[ -n $pid ]] || fail "the window did not start after the install with /RUN"
  folder=$(readlink "/proc/$pid/cwd")
  kill "$pid"
  # Gone before the next step asks the Wine server anything.
  for ((i = 0; i < 100 && $(kill -0 "$pid" 2> /dev/null && echo 1 || echo 0); i++)); do sleep 0.1; done
  [[ $folder == "$documents" ]] || fail "the window started in '$folder', not in Documents ($documents)"
  echo "the window started in $folder"
}

# Installed again into another folder: the first installation is taken
# away, files and PATH entry, and the second's uninstaller leaves PATH as
# it was before either.
check_other_folder() {
  echo "== installing again into another folder"
  local key='HKCU\Environment' first='C:\Tamberlo first' second='C:\Tamberlo second'
  wine reg add "$key" /v Path /t REG_EXPAND_SZ /d 'C:\Tools' /f > /dev/null
  install CurrentUser /PATH '/D=C:\Tamberlo' first
  check_path "$key" "REG_EXPAND_SZ:C:\Tools;$first" "after the first install"
  install CurrentUser /PATH /RUN '/D=C:\Tamberlo' second
  check_started_in_documents "$second"
  [[ ! -e $(unix "$first") ]] || fail "the install into another folder left $first: $(ls -A "$(unix "$first")")"
  [[ $(value 'HKCU\Software\Tamberlo' InstallLocation) == "$second" ]] || fail "not installed in $second"
  check_path "$key" "REG_EXPAND_SZ:C:\Tools;$second" "after the install into another folder"
  echo "the first installation and its PATH entry were taken away"
  uninstall CurrentUser "$second"
  check_path "$key" 'REG_EXPAND_SZ:C:\Tools' "after the uninstall"
  echo "PATH as it was before either install"
}

# The licence page: every licence that applies, Tamberlo's MIT and the GNU
# GPL 3 of tamberlo-speak.exe, as the build gave it to the installer.
check_licence_page() {
  local page
  page=$(release_value "$(dirname "$setup")" installer_licences) || fail "the build named no licence page"
  [[ -f $page ]] || fail "no licence page text beside the installer"
  grep -q 'MIT License' "$page" || fail "the licence page lacks Tamberlo's MIT licence"
  grep -q 'GNU GENERAL PUBLIC LICENSE' "$page" || fail "the licence page lacks the GNU GPL of tamberlo-speak.exe"
  echo "the licence page gives the MIT licence and the GNU GPL 3"
}

# Values of the user's own making, for the current user into the default
# folder: a REG_SZ keeps its type, an entry the user had made before stays
# after the uninstall, and a value that is not text is left alone.
check_own_values() {
  echo "== PATH values of the user's own"
  local key='HKCU\Environment'
  wine reg add "$key" /v Path /t REG_SZ /d 'C:\Tools' /f > /dev/null
  install CurrentUser /PATH
  local dir
  dir=$(value 'HKCU\Software\Tamberlo' InstallLocation)
  [[ $dir == *\\Tamberlo ]] || fail "installed in '$dir' by default"
  check_path "$key" "REG_SZ:C:\\Tools;$dir" "after an install on a REG_SZ value"
  uninstall CurrentUser "$dir"
  check_path "$key" 'REG_SZ:C:\Tools' "after the uninstall"
  echo "a REG_SZ value stays one"

  wine reg add "$key" /v Path /t REG_EXPAND_SZ /d "${dir,,}\\;C:\\Tools" /f > /dev/null
  install CurrentUser /PATH
  check_path "$key" "REG_EXPAND_SZ:${dir,,}\\;C:\\Tools" "after an install on a PATH that has the folder"
  uninstall CurrentUser "$dir"
  check_path "$key" "REG_EXPAND_SZ:${dir,,}\\;C:\\Tools" "after the uninstall"
  echo "an entry the user had made stays"

  wine reg add "$key" /v Path /t REG_BINARY /d 43003a00 /f > /dev/null
  install CurrentUser /PATH
  check_path "$key" 'OTHER:hex:43,00,3a,00' "after an install on a binary value"
  [[ -z $(value 'HKCU\Software\Tamberlo' AddedToPath) ]] || fail "the installer says it added to a binary PATH"
  uninstall CurrentUser "$dir"
  check_path "$key" 'OTHER:hex:43,00,3a,00' "after the uninstall"
  echo "a binary value is left alone"
}

# The zip beside the installer, unpacked under a folder name in Chinese:
# the same files, and the programs find what speaks beside themselves.
check_zip() {
  echo "== the zip"
  local zip=${setup%-setup.exe}.zip
  [[ -f $zip ]] || fail "no $zip beside the installer"
  local unpacked=$work/$'\xe8\xa7\xa3\xe5\x8e\x8b' # "unpacked"
  mkdir -p "$unpacked"
  unzip -q "$zip" -d "$unpacked"
  local top=("$unpacked"/*)
  local file
  for file in tamberlo.exe tamberlo-studio.exe tamberlo-cli.exe cmake/TamberloConfig.cmake \
    cmake/TamberloConfigVersion.cmake \
    "${speech_files[@]}"; do
    [[ -f ${top[0]}/$file ]] || fail "$file is not in the zip"
  done
  speaks "${top[0]}"
  echo "unzipped, tamberlo-cli.exe speaks placeholders in English, Chinese and Flite's English"
}

check_current_user
check_all_users
check_other_folder
check_own_values
check_licence_page
check_zip
echo "installer check passed"

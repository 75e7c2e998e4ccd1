#!/usr/bin/env bash
# Checks the Debian package: its control fields and contents, lintian,
# the desktop entry and AppStream metainfo, and the package installed into
# a throw-away root, where the installed tamberlo-cli runs and packs.
#   bash tools/check-package.sh build/ci/tamberlo_VERSION_amd64.deb
# (the tree's release.env, beside the package, gives the version).
set -euo pipefail
deb=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package check failed: $*" >&2; exit 1; }
source "$(dirname "${BASH_SOURCE[0]}")/release.sh"
expected_version=$(release_value "$(dirname "$deb")" version_text) || fail "check a package in the tree that built it"
expected_version_line=$(release_value "$(dirname "$deb")" version_line) || fail "check a package in the tree that built it"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == tamberlo ]] || fail "package name $(field Package)"
[[ $(basename "$deb") == "tamberlo_$(field Version)_amd64.deb" ]] || fail "file name $(basename "$deb")"
[[ $(field Architecture) == amd64 ]] || fail "architecture $(field Architecture)"
# Dependencies come from the binaries' links and the libraries they open
# when first needed, so each library they use is named.
for library in libqt6widgets6 libqt6multimedia6 libsndfile1 libsoxr0 libebur128-1 libespeak-ng1 libflite1 \
  libpulse0 libkissfft-float131 zlib1g libc6; do
  field Depends | grep -q "$library" || fail "Depends lacks $library: $(field Depends)"
done
echo "control: $(field Package) $(field Version), depends on $(field Depends)"

echo "lintian:"
lintian_status=0
lintian --fail-on error --display-info "$deb" > "$work/lintian.txt" 2>&1 || lintian_status=$?
grep -v 'running with root privileges' "$work/lintian.txt" || true
((lintian_status == 0)) || fail "lintian found errors"

# Installed into a root of its own, without touching the system's.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg --root="$root" --force-depends --force-not-root --log="$work/dpkg-actions.log" -i "$deb" > "$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log"; fail "dpkg could not install it"; }
grep -q '^Package: tamberlo$' "$root/var/lib/dpkg/status" || fail "dpkg does not list it as installed"

cli=$root/usr/bin/tamberlo-cli
[[ -x $root/usr/bin/tamberlo ]] || fail "no window program"
[[ -x $root/usr/bin/tamberlo-studio ]] || fail "no studio program"
version=$("$cli" --version)
[[ $version == "$expected_version_line" ]] || fail "tamberlo-cli --version says '$version', not $expected_version_line"
echo "installed tamberlo-cli --version: $version"

# A pack with the installed program: 1.wav with samples 100 and 200, gain 2.
mkdir "$work/recordings"
printf 'RIFF\046\000\000\000WAVEfmt \020\000\000\000\001\000\001\000\100\037\000\000\100\037\000\000\001\000\010\000data\002\000\000\000\144\310' \
  > "$work/recordings/1.wav"
(cd "$work" && "$cli" pack recordings -o bank.tb --language english -q)
archive_size=$(stat -c %s "$work/bank.tb")
[[ $archive_size == 2066 ]] || fail "archive of $archive_size bytes, not 2066"
# Byte 0 the language, entry 1 at offset 2064 (10 08 00 00) of length 2, then 100 -> 72 and 200 -> 255.
[[ $(od -An -tx1 -j0 -N1 "$work/bank.tb" | tr -d ' ') == 01 ]] || fail "language byte"
[[ $(od -An -tx1 -j24 -N8 "$work/bank.tb" | tr -d ' ') == 10080000020000ff ]] || fail "index entry 1"
[[ $(od -An -tx1 -j2064 -N2 "$work/bank.tb" | tr -d ' ') == 48ff ]] || fail "samples"
echo "installed tamberlo-cli packed a 2066-byte archive with the expected bytes"

# The CMake package a firmware's build finds, naming the installed program.
mkdir "$work/firmware"
printf '%s\n' 'cmake_minimum_required(VERSION 3.20)' 'project(firmware LANGUAGES NONE)' \
  'find_package(Tamberlo REQUIRED)' 'get_target_property(program Tamberlo::tamberlo-cli IMPORTED_LOCATION)' \
  'message(STATUS "program: ${program}")' > "$work/firmware/CMakeLists.txt"
cmake -S "$work/firmware" -B "$work/firmware/build" -DCMAKE_PREFIX_PATH="$root/usr" > "$work/firmware.log" 2>&1 ||
  { cat "$work/firmware.log"; fail "find_package(Tamberlo) with the installed package"; }
grep -qF -- "-- program: $root/usr/bin/tamberlo-cli" "$work/firmware.log" ||
  { cat "$work/firmware.log"; fail "the CMake package names another program"; }
echo "find_package(Tamberlo) finds the installed package and its tamberlo-cli"

# Where the desktop looks: each program's entry, and its icon in the hicolor theme.
for id in io.github.tamberlo.Tamberlo io.github.tamberlo.TamberloStudio; do
  desktop=$root/usr/share/applications/$id.desktop
  [[ -f $desktop ]] || fail "no desktop entry $id"
  desktop-file-validate "$desktop" || fail "desktop entry $id"
  grep -q '^Categories=AudioVideo;Audio;' "$desktop" || fail "$id is not under Sound & Video"
  icon=$(sed -n 's/^Icon=//p' "$desktop")
  exec_name=$(sed -n 's/^Exec=//p' "$desktop" | cut -d' ' -f1)
  [[ -x $root/usr/bin/$exec_name ]] || fail "Exec=$exec_name is not installed"
  for found in scalable/apps/$icon.svg 48x48/apps/$icon.png 256x256/apps/$icon.png; do
    [[ -s $root/usr/share/icons/hicolor/$found ]] || fail "icon $found missing"
  done
  # A PNG's width and height are the big-endian words at bytes 16 and 20.
  [[ $(od -An -tx1 -j16 -N8 "$root/usr/share/icons/hicolor/48x48/apps/$icon.png" | tr -d ' ') == 0000003000000030 ]] ||
    fail "the 48 px icon of $id is not 48 x 48"
done
[[ -s $root/usr/share/man/man1/tamberlo-studio.1.gz ]] || fail "no manual page of tamberlo-studio"
studio_version=$(QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work "$root/usr/bin/tamberlo-studio" --version)
[[ $studio_version == *"$expected_version" ]] || fail "tamberlo-studio --version says '$studio_version'"
echo "installed tamberlo-studio --version: $studio_version"
appstreamcli validate --no-net "$root/usr/share/metainfo/io.github.tamberlo.Tamberlo.metainfo.xml" ||
  fail "AppStream metainfo"
echo "desktop entries, icons (scalable, 48, 256) and metainfo are where the desktop looks"

# The manual page and the completion name every option --help names.
manual=$(zcat "$root/usr/share/man/man1/tamberlo-cli.1.gz" | sed 's/\\-/-/g')
completion=$(cat "$root/usr/share/bash-completion/completions/tamberlo-cli")
subcommands=$("$cli" --list-subcommands)
[[ -n $subcommands ]] || fail "$cli --list-subcommands lists none"
for sub in $subcommands; do
  for option in $("$cli" "$sub" --help | grep -o -- '--[a-z]\+' | sort -u); do
    grep -q -- "$option" <<< "$manual" || fail "the manual page lacks $sub $option"
    [[ $option == --help ]] || grep -q -- "$option" <<< "$completion" || fail "the completion lacks $sub $option"
  done
done
for doc in README.md copyright changelog.gz; do
  [[ -s $root/usr/share/doc/tamberlo/$doc ]] || fail "no /usr/share/doc/tamberlo/$doc"
done
# The manual page reads within 80 columns and has a manual page's sections.
rendered=$(MANWIDTH=80 man -l "$root/usr/share/man/man1/tamberlo-cli.1.gz" 2>/dev/null)
wide=$(awk 'length > 80' <<< "$rendered" | wc -l)
((wide == 0)) || fail "the manual page has $wide lines wider than 80 columns"
for section in SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES; do
  grep -q "^$section" <<< "$rendered" || fail "the manual page has no $section section"
done
echo "manual page and completion cover every option; README, copyright and changelog are installed"
echo "package check passed"

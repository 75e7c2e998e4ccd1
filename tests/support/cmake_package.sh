#!/usr/bin/env bash
# The CMake package as a firmware's build uses it: the build tree installed
# into a folder of the test's own, a small project configured and built
# with it by Ninja, its program run, then rebuilt after one recording
# changed: the bank is made again, and nothing that includes the header,
# which did not change.
#   cmake_package.sh CMAKE NINJA BUILD_TREE PROJECT_SOURCE
set -euo pipefail
cmake=$1 ninja=$2 tree=$3 project=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# What the builds keep for the next run stays in the test's folder.
export XDG_CACHE_HOME=$work/cache
fail() { echo "cmake package test failed: $*" >&2; exit 1; }

"$cmake" --install "$tree" --prefix "$work/prefix" > "$work/install.log" || { cat "$work/install.log"; fail "install"; }
cp -r "$project" "$work/source"
# 8-bit mono WAVs at 8000 Hz with hand-written headers: 4 and 2 samples.
wav() { # FILE SAMPLES-AS-OCTAL-ESCAPES COUNT
  printf "RIFF\\$(printf '%03o' $((36 + $3)))\\000\\000\\000WAVEfmt \\020\\000\\000\\000\\001\\000\\001\\000\\100\\037\\000\\000\\100\\037\\000\\000\\001\\000\\010\\000data\\$(printf '%03o' "$3")\\000\\000\\000$2" > "$1"
}
mkdir "$work/source/en"
wav "$work/source/en/hello world.wav" '\200\220\160\200' 4
wav "$work/source/en/bye.wav" '\200\240' 2
printf 'number,name,english,english_text\n3,HELLO,en/hello world.wav,Hello\n7,BYE,en/bye.wav,Goodbye\n' \
  > "$work/source/prompts.csv"

build=$work/build
"$cmake" -S "$work/source" -B "$build" -G Ninja -DCMAKE_MAKE_PROGRAM="$ninja" -DCMAKE_PREFIX_PATH="$work/prefix" \
  > "$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "configure"; }
"$ninja" -C "$build" > "$work/build.log" 2>&1 || { cat "$work/build.log"; fail "build"; }
"$build/firmware" || fail "the firmware program found the bank wrong (exit $?)"
[[ $(od -An -tx1 -j2064 -N4 "$build/english_bank.tb" | tr -d ' ') == 80907080 ]] || fail "HELLO's samples"
"$ninja" -C "$build" -n > "$work/again.log"
grep -q 'no work to do' "$work/again.log" || { cat "$work/again.log"; fail "a second build did work"; }

touch "$work/source/en/hello world.wav"
"$ninja" -C "$build" > "$work/rebuild.log" 2>&1 || { cat "$work/rebuild.log"; fail "rebuild"; }
grep -q 'Building the english voice bank' "$work/rebuild.log" || { cat "$work/rebuild.log"; fail "the bank was not made again"; }
if grep -q 'main\.c' "$work/rebuild.log"; then cat "$work/rebuild.log"; fail "main.c was compiled again"; fi
"$build/firmware" || fail "the rebuilt firmware program found the bank wrong"
"$ninja" -C "$build" -n > "$work/again.log"
grep -q 'no work to do' "$work/again.log" || { cat "$work/again.log"; fail "the build after the rebuild did work"; }
echo "the installed CMake package built the bank, and rebuilt it after a recording changed"

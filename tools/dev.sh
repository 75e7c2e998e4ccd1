#!/usr/bin/env bash
# Installs what is missing from Debian's packages, builds, and then either
# starts the program or runs every test.
#
#   bash tools/dev.sh run    build and open the window
#   bash tools/dev.sh studio [LIST.csv] [--language LANGUAGE]
#                            build and open the studio (the list given, else the last)
#   bash tools/dev.sh test   build and run the whole test suite
#   bash tools/dev.sh deps [PACKAGE...]
#                            only install what the build needs, and PACKAGEs
set -euo pipefail

cd "$(dirname "$0")/.."

packages_for_build=(
  g++ cmake ninja-build pkgconf
  libgtest-dev libgmock-dev
  qt6-base-dev qt6-multimedia-dev qt6-qpa-plugins fonts-dejavu-core
  libcli11-dev nlohmann-json3-dev libbenchmark-dev
  libsndfile1-dev libsoxr-dev libebur128-dev libkissfft-dev libcsv-dev libespeak-ng-dev espeak-ng-data flite1-dev libpulse-dev zlib1g-dev libxxhash-dev libutf8proc-dev
  librsvg2-bin dpkg-dev
)
# A CJK font, for the folder picker's title and names in Chinese.
packages_for_run=(
  fonts-wqy-microhei
)
packages_for_tests=(
  ccache clang libfuzzer-14-dev libclang-rt-14-dev
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest wine wine64 icoutils xvfb xauth make patch xz-utils nsis unzip
  lintian desktop-file-utils appstream
  pulseaudio pulseaudio-utils
  chromium
  dosfstools
  locales
)
# Node.js and npm, which install the browser test's puppeteer-core: from
# Debian's packages unless the machine has them already from elsewhere.
node_packages() {
  command -v node > /dev/null || echo nodejs
  command -v npm > /dev/null || echo npm
}

install_missing() {
  local missing=()
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
  if ((${#missing[@]} == 0)); then
    return
  fi
  echo "Installing: ${missing[*]}"
  local sudo=()
  if ((EUID != 0)); then
    sudo=(sudo)
  fi
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build() {
  local preset=$1
  cmake --preset "$preset"
  cmake --build --preset "$preset"
}

# A value the build wrote of a tree's release: its version, its packages.
source "$(dirname "${BASH_SOURCE[0]}")/release.sh"

# Compiled objects are kept outside the clone, as the Windows libraries
# are, so that a fresh clone builds from the cache. Paths are taken
# relative to the clone, so that clones in other folders share it.
use_compiler_cache() {
  command -v ccache >/dev/null || return 0
  export CCACHE_DIR=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/tamberlo/ccache}
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-4G}
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
}

# The Windows libraries, built once per machine from Debian's source
# packages; the windows preset takes their prefix from the environment.
windows_libraries() {
  TAMBERLO_WINDOWS_LIBRARIES=$(bash tools/windows-libraries.sh)
  export TAMBERLO_WINDOWS_LIBRARIES
}

# Runs a command as one step of the test command and notes its seconds; a
# step with a title starts a new stage in the printed figures.
step_titles=()
step_seconds=()
step() {
  local title=$1
  shift
  if [[ -n $title ]]; then
    echo "== $title"
    step_titles+=("$title")
    step_seconds+=(0)
  fi
  local began=$SECONDS
  "$@"
  local last=$((${#step_seconds[@]} - 1))
  step_seconds[last]=$((step_seconds[last] + SECONDS - began))
}

# Runs ctest; when a test fails, repeats each failing GoogleTest case's own
# output (from its RUN line to its FAILED line) at the end, where a log cut
# to its last lines still shows why.
ctest_showing_failures() {
  local log
  log=$(mktemp)
  if ctest "$@" --output-log "$log"; then
    rm -f "$log"
    return 0
  fi
  echo "== why the failing tests failed"
  awk '/^\[ RUN      \]/ { case_output = "" }
       { case_output = case_output $0 "\n" }
       /^\[  FAILED  \] .*\([0-9]+ ms\)$/ { printf "%s", case_output }' "$log" | tail -n 200
  rm -f "$log"
  return 1
}

report_steps() {
  echo "== seconds per stage"
  local total=0 i
  for i in "${!step_titles[@]}"; do
    printf '%6d  %s\n' "${step_seconds[i]}" "${step_titles[i]}"
    total=$((total + step_seconds[i]))
  done
  printf '%6d  all tests passed\n' "$total"
}

case "${1:-}" in
  deps)
    shift
    install_missing "${packages_for_build[@]}" "$@"
    ;;
  run)
    install_missing "${packages_for_build[@]}" "${packages_for_run[@]}"
    use_compiler_cache
    cmake --preset default
    # The command line too, where the README says it is after this command.
    cmake --build --preset default --target tamberlo tamberlo-cli
    exec build/default/app/tamberlo
    ;;
  studio)
    shift
    install_missing "${packages_for_build[@]}" "${packages_for_run[@]}"
    use_compiler_cache
    cmake --preset default
    cmake --build --preset default --target tamberlo-studio
    exec build/default/studio/tamberlo-studio "$@"
    ;;
  test)
    mapfile -t node_tools < <(node_packages)
    install_missing "${packages_for_build[@]}" "${packages_for_tests[@]}" "${node_tools[@]}"
    use_compiler_cache
    # The tests keep to folders of their own, so they run side by side.
    export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}
    step "build and test" build ci
    step "" ctest_showing_failures --preset ci
    step "Debian package from the same tree: build, lintian, install into a throw-away root" \
      cmake --build --preset ci --target package
    step "" bash tools/check-package.sh "$(release_value build/ci package)"
    step "build and test with AddressSanitizer and UndefinedBehaviorSanitizer (clang)" build asan
    step "" ctest_showing_failures --preset asan
    step "fuzz" bash tools/fuzz.sh "${FUZZ_SECONDS:-20}"
    step "cross-build for Windows, test under Wine (the window on a virtual screen), make the zip and the installer" \
      windows_libraries
    step "" build windows
    # One at a time under Wine: started side by side, Wine programs have
    # failed where alone they pass (two virtual X servers on one display,
    # a speech helper's internal error).
    step "" ctest_showing_failures --preset windows --parallel 1
    step "" cmake --build --preset windows --target package
    step "" bash tools/check-installer.sh "$(release_value build/windows installer)"
    report_steps
    ;;
  *)
    echo "usage: bash tools/dev.sh run|studio [LIST.csv]|test|deps [PACKAGE...]" >&2
    exit 2
    ;;
esac

#!/usr/bin/env bash
# Installs what is missing from Debian's packages, builds, and then either
# starts the program or runs every test.
#
#   bash tools/dev.sh run    build and open the window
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
  libsndfile1-dev libsoxr-dev libebur128-dev libcsv-dev libespeak-ng-dev espeak-ng-data
  librsvg2-bin dpkg-dev
)
# A CJK font, for the folder picker's title and names in Chinese.
packages_for_run=(
  fonts-wqy-microhei
)
packages_for_tests=(
  clang libfuzzer-14-dev libclang-rt-14-dev
  g++-mingw-w64-x86-64-posix googletest wine wine64 icoutils xvfb xauth make patch xz-utils nsis unzip
  lintian desktop-file-utils appstream
)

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

case "${1:-}" in
  deps)
    shift
    install_missing "${packages_for_build[@]}" "$@"
    ;;
  run)
    install_missing "${packages_for_build[@]}" "${packages_for_run[@]}"
    build default
    exec build/default/app/tamberlo
    ;;
  test)
    install_missing "${packages_for_build[@]}" "${packages_for_tests[@]}"
    started=$SECONDS
    echo "== build and test"
    build ci
    ctest --preset ci
    echo "== build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
    build asan
    ctest --preset asan
    echo "== fuzz"
    bash tools/fuzz.sh "${FUZZ_SECONDS:-20}"
    echo "== Debian package: build, lintian, install into a throw-away root"
    build release
    cmake --build --preset release --target package
    bash tools/check-package.sh "build/release/tamberlo_$(sed -n 's/^project(Tamberlo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)_amd64.deb"
    echo "== cross-build for Windows, test under Wine (the window on a virtual screen), make the zip and the installer"
    build windows
    ctest --preset windows
    cmake --build --preset windows --target package
    bash tools/check-installer.sh "build/windows/tamberlo-$(sed -n 's/^project(Tamberlo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)-win64-setup.exe"
    echo "== all tests passed in $((SECONDS - started)) s"
    ;;
  *)
    echo "usage: bash tools/dev.sh run|test|deps [PACKAGE...]" >&2
    exit 2
    ;;
esac

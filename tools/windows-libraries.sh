#!/usr/bin/env bash
# Cross-builds the libraries the Windows build links (sound files, resampling,
# loudness, spectra, CSV, the speech engine) with MinGW-w64, from Debian's own source packages, as static
# libraries into a prefix outside the clone, and prints that prefix.
#
#   bash tools/windows-libraries.sh
#
# The sources come from Debian's archive through a private apt configuration
# made from this machine's own Debian sources entry (nothing of the machine's
# apt configuration changes): the pinned versions below, checked against the
# archive's signed index by apt and against their .dsc here, with Debian's
# patches applied. The prefix is named after a hash of this script and the
# compiler, so a machine builds it once and every later clone reuses it.
set -euo pipefail

# package version parts: "orig" the upstream tarball, "debian" Debian's
# packaging with its patches, "debian?" that packaging when the archive
# serves it. libebur128's Debian tarball is not served by every mirror; its
# packaging carries no patches, so the upstream tarball is all it needs.
# sonic's packaging is not served here either: of sonic the speech engine
# only runs code at speeds above 350 words a minute, which no placeholder
# uses. Nor is Flite's: its upstream tarball is built as it is.
pinned=(
  "libogg 1.3.5-3 orig debian"
  "libvorbis 1.3.7-1 orig debian"
  "flac 1.4.2+ds-2 orig debian"
  "opus 1.3.1-3 orig debian"
  "libsndfile 1.2.0-1+deb12u1 orig debian"
  "libsoxr 0.1.3-4 orig debian"
  "libebur128 1.2.6-1 orig"
  "kissfft 131.1.0-4.1~deb12u1 orig debian"
  "libcsv 3.0.3+dfsg-6 orig debian"
  "sonic 0.2.0-12 orig debian?"
  "espeak-ng 1.51+dfsg-10+deb12u2 orig debian"
  "flite 2.2-5 orig debian?"
)

here=$(cd "$(dirname "$0")/.." && pwd)
# Upstream tarballs the archive may not serve: the same release's source,
# kept in ../shared/sources beside the clone (or TAMBERLO_SHARED_SOURCES),
# taken when Debian's is not fetched, and checked against this SHA-256.
shared_sources=${TAMBERLO_SHARED_SOURCES:-$here/../shared/sources}
declare -A shared_orig=(
  [espeak-ng]="espeak-ng-1.51.tar.gz 64713b0ca208f450bedcbab46714c1149b449c35cef38991c0a45b1e1c40bd4e"
)

host=x86_64-w64-mingw32
cc=$host-gcc-posix
cxx=$host-g++-posix
toolchain=$here/cmake/mingw-w64-x86_64.cmake

compiler_version=$("$cc" --version | head -1)
key=$({ cat "$0" "$toolchain"; echo "$compiler_version"; } | sha256sum | cut -c1-16)
cache=${TAMBERLO_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tamberlo}
prefix=$cache/mingw-w64-$key
# Each use marks the prefix as in use (see the clean-up below).
if [[ -f $prefix/.complete ]]; then
  touch "$prefix/.complete" 2> /dev/null || true
  echo "$prefix"
  exit 0
fi

mkdir -p "$cache"
exec 9> "$cache/.lock"
flock 9
if [[ -f $prefix/.complete ]]; then
  echo "$prefix"
  exit 0
fi
log() { echo "windows-libraries: $*" >&2; }
log "building the Windows libraries into $prefix (once per machine)"
# Builds that did not finish are of no use (this one holds the lock, so none
# is under way). Finished ones of another key stay while they are in use: a
# clone of another branch, or of an older commit, uses its own, and taking
# it away would only make that clone build it again, and take this one
# away in turn. One unused for a week is taken away.
for old in "$cache"/mingw-w64-* "$cache"/work.*; do
  [[ -e $old && $old != "$prefix" ]] || continue
  if [[ ! -f $old/.complete || -n $(find "$old/.complete" -mtime +7 2> /dev/null) ]]; then
    rm -rf "$old"
  fi
done
started=$SECONDS
work=$(mktemp -d "$cache/work.XXXXXX")
trap 'rm -rf "$work"' EXIT
rm -rf "$prefix"
mkdir -p "$prefix"

# A private apt configuration: this machine's Debian entries as deb-src.
apt_dir=$work/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources"
found_debian=0
for sources in /etc/apt/sources.list.d/*.sources; do
  [[ -f $sources ]] || continue
  if grep -q 'debian' "$sources"; then
    sed 's/^Types:.*/Types: deb-src/' "$sources" > "$apt_dir/sources/$(basename "$sources")"
    found_debian=1
  fi
done
if [[ -f /etc/apt/sources.list ]] && grep -q '^deb .*debian' /etc/apt/sources.list; then
  grep '^deb .*debian' /etc/apt/sources.list | sed 's/^deb /deb-src /' > "$apt_dir/sources/debian.list"
  found_debian=1
fi
((found_debian)) || { log "no Debian entry in /etc/apt to take the source packages from"; exit 1; }
apt_options=(
  -o "Dir::Etc::sourcelist=-" -o "Dir::Etc::sourceparts=$apt_dir/sources"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
  -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root"
)
apt-get "${apt_options[@]}" -qq update >&2

sources=$work/sources
mkdir -p "$sources"
declare -A taken_from=()
for line in "${pinned[@]}"; do
  read -r package version parts <<< "$line"
  log "fetching $package $version"
  # A file of the package that a mirror does not serve fails the command;
  # what is needed is checked below.
  (cd "$sources" && apt-get "${apt_options[@]}" -qq source --download-only "$package=$version" >&2) || true
  upstream=${version%-*}
  upstream=${upstream#*:}
  dsc=$sources/${package}_${version}.dsc
  [[ -f $dsc ]] || { log "$package $version: no .dsc fetched"; exit 1; }
  # Every part needed must be there and match the .dsc's SHA-256.
  for part in $parts; do
    case $part in
      orig) pattern="${package}_${upstream}.orig.tar." ;;
      debian | "debian?") pattern="${package}_${version}.debian.tar." ;;
    esac
    entry=$(sed -n '/^Checksums-Sha256:/,/^[A-Z]/p' "$dsc" | grep " $pattern" | head -1)
    [[ -n $entry ]] || { log "$package: the .dsc lists no ${part%\?} tarball"; exit 1; }
    read -r sum _ name <<< "$entry"
    if [[ ! -f $sources/$name && $part == orig && -n ${shared_orig[$package]:-} ]]; then
      read -r shared sum <<< "${shared_orig[$package]}"
      [[ -f $shared_sources/$shared ]] ||
        { log "$package: $name is not served and $shared_sources/$shared is missing"; exit 1; }
      echo "$sum  $shared_sources/$shared" | sha256sum --quiet -c - > /dev/null 2>&1 ||
        { log "$package: $name is not served and $shared_sources/$shared does not match its SHA-256 $sum"; exit 1; }
      log "$package: $name is not served; taking $shared_sources/$shared"
      taken_from[$package]="upstream tarball $shared, SHA-256 $sum, for $name"
      name=${package}_${upstream}.orig.tar.${shared##*.tar.}
      cp "$shared_sources/$shared" "$sources/$name"
    fi
    if [[ ! -f $sources/$name && $part == "debian?" ]]; then
      log "$package: $name is not served; built without Debian's packaging"
      taken_from[$package]="Debian's packaging not served"
      continue
    fi
    [[ -f $sources/$name ]] || { log "$package: $name was not fetched"; exit 1; }
    echo "$sum  $sources/$name" | sha256sum --quiet -c - || { log "$package: $name does not match its checksum"; exit 1; }
  done
done

# Unpacks a package with Debian's patches applied, as Debian does; prints its
# folder. dpkg-source takes the .dsc when every file it lists was fetched;
# an upstream tarball from elsewhere gets Debian's packaging laid over it
# and its patches applied by dpkg-source in place; a package whose
# packaging is not served is its upstream tarball alone.
unpack() {
  local package=$1 version=$2 upstream=${2%-*}
  local dir=$work/build/$package
  local debian=("$sources/${package}_${version}".debian.tar.*)
  mkdir -p "$work/build"
  if [[ -f ${debian[0]} && -z ${taken_from[$package]:-} ]]; then
    dpkg-source --no-copy -x "$sources/${package}_${version}.dsc" "$dir" > "$work/build/$package.unpack.log" 2>&1 ||
      { cat "$work/build/$package.unpack.log" >&2; exit 1; }
  else
    mkdir -p "$dir"
    tar -xf "$sources/${package}_${upstream}".orig.tar.* -C "$dir" --strip-components=1
    if [[ -f ${debian[0]} ]]; then
      tar -xf "${debian[0]}" -C "$dir"
      (cd "$dir" && dpkg-source --before-build . > "$work/build/$package.unpack.log" 2>&1) ||
        { cat "$work/build/$package.unpack.log" >&2; exit 1; }
    fi
  fi
  echo "$dir"
}

jobs=$(nproc)
# The project's toolchain, with the prefix searched as well, and only the
# prefix's pkg-config files.
cat > "$work/toolchain.cmake" <<EOF
include($toolchain)
list(APPEND CMAKE_FIND_ROOT_PATH "$prefix")
EOF
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
export PKG_CONFIG_PATH=
# Built in a new folder each time, they would never be found in a compiler
# cache: looking costs time for nothing.
unset CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER
cmake_build() {
  local dir=$1
  shift
  cmake -S "$dir" -B "$dir/_build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=OFF "$@" > "$dir/_configure.log" 2>&1 ||
    { tail -30 "$dir/_configure.log" >&2; exit 1; }
  cmake --build "$dir/_build" -j "$jobs" > "$dir/_build.log" 2>&1 || { tail -30 "$dir/_build.log" >&2; exit 1; }
  cmake --install "$dir/_build" > /dev/null
}

version_of() {
  local line
  for line in "${pinned[@]}"; do
    read -r package version _ <<< "$line"
    [[ $package == "$1" ]] && echo "$version"
  done
}

# Both speech engines make noise with rand(), whose sequence differs between
# C libraries: the GNU C library's generator is compiled in its place, from
# the state srand(1) leaves, which nothing changes in a process that only
# speaks. One process speaks with one engine, so they may share its state.
cat > "$work/glibc_rand.c" <<'RAND'
static unsigned int ring[34]; /* r[i] = r[i-3] + r[i-31], kept at i % 34 */
static int at = -1;

int tamberlo_glibc_rand(void) {
  unsigned int next;
  int i;
  if (at < 0) {
    long long word = 1;
    ring[0] = 1;
    for (i = 1; i < 31; i++) {
      word = 16807 * word % 2147483647;
      ring[i] = (unsigned int)word;
    }
    for (i = 31; i < 34; i++) ring[i] = ring[i - 31];
    for (i = 34; i < 344; i++) ring[i % 34] = ring[(i + 3) % 34] + ring[(i + 31) % 34];
    at = 344 % 34;
  }
  next = ring[(at + 3) % 34] + ring[(at + 31) % 34];
  ring[at] = next;
  at = (at + 1) % 34;
  return (int)(next >> 1);
}
RAND

# windows.h is most of what each file of Flite and FLAC reads: its lean
# form compiles them in less time (Flite's in 40 % less), to the same objects.
lean_windows_h=-DWIN32_LEAN_AND_MEAN

build_libogg() {
  log "building libogg"
  cmake_build "$(unpack libogg "$(version_of libogg)")" -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF
}

build_libvorbis() {
  log "building libvorbis"
  cmake_build "$(unpack libvorbis "$(version_of libvorbis)")" -DBUILD_TESTING=OFF
}

build_flac() {
  log "building FLAC"
  cmake_build "$(unpack flac "$(version_of flac)")" -DCMAKE_C_FLAGS=$lean_windows_h -DBUILD_CXXLIBS=OFF \
    -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF \
    -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF
}

build_opus() {
  log "building Opus"
  # Its CMake build needs a file Debian's tarball lacks; its configure script is there.
  local opus_dir
  opus_dir=$(unpack opus "$(version_of opus)")
  # Fortified string functions would need MinGW's libssp in every program.
  (cd "$opus_dir" && ./configure --host=$host CC="$cc" CPPFLAGS=-D_FORTIFY_SOURCE=0 --prefix="$prefix" \
    --enable-static --disable-shared --disable-doc --disable-extra-programs --disable-stack-protector \
    > _configure.log 2>&1 && make -j "$jobs" > _build.log 2>&1 &&
    make install > /dev/null 2>&1) || { tail -30 "$opus_dir"/_*.log >&2; exit 1; }
}

build_libsndfile() {
  log "building libsndfile"
  # FLAC__NO_DLL: FLAC is linked in, not called in a DLL.
  cmake_build "$(unpack libsndfile "$(version_of libsndfile)")" -DCMAKE_C_FLAGS=-DFLAC__NO_DLL \
    -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
    -DBUILD_TESTING=OFF -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=OFF -DENABLE_CPACK=OFF -DENABLE_PACKAGE_CONFIG=ON \
    -DINSTALL_PKGCONFIG_MODULE=ON
}

build_libsoxr() {
  log "building libsoxr"
  cmake_build "$(unpack libsoxr "$(version_of libsoxr)")" -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DWITH_OPENMP=OFF \
    -DWITH_LSR_BINDINGS=OFF
  # Its CMake build writes no pkg-config file for Windows.
  cat > "$prefix/lib/pkgconfig/soxr.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: soxr
Description: High quality, one-dimensional sample-rate conversion library
Version: $(version_of libsoxr | cut -d- -f1)
Libs: -L\${libdir} -lsoxr
Libs.private: -lm
Cflags: -I\${includedir}
EOF
}

build_libebur128() {
  log "building libebur128"
  cmake_build "$(unpack libebur128 "$(version_of libebur128)")" -DENABLE_INTERNAL_QUEUE_H=ON -DBUILD_STATIC_LIBS=ON
}

# Single-precision transforms, as Debian's libkissfft-float. Its CMake
# build installs neither its headers nor a pkg-config file for a static
# Windows library: both are laid out as Debian's package lays them out.
build_kissfft() {
  local dir
  log "building kissfft"
  dir=$(unpack kissfft "$(version_of kissfft)")
  cmake_build "$dir" -DKISSFFT_DATATYPE=float -DKISSFFT_STATIC=ON -DKISSFFT_TEST=OFF -DKISSFFT_TOOLS=OFF \
    -DKISSFFT_OPENMP=OFF -DKISSFFT_PKGCONFIG=OFF
  mkdir -p "$prefix/include/kissfft"
  cp "$dir"/kiss_fft.h "$dir"/kiss_fftr.h "$prefix/include/kissfft/"
  cat > "$prefix/lib/pkgconfig/kissfft-float.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: kissfft
Description: A Fast Fourier Transform (FFT) library, single precision, linked statically
Version: $(version_of kissfft | cut -d- -f1)
Libs: -L\${libdir} -lkissfft-float
Cflags: -I\${includedir}/kissfft -Dkiss_fft_scalar=float
EOF
}

# A library of one C file: SOURCE.c archived as libSOURCE.a (libcsv.c as
# libcsv.a, sonic.c as libsonic.a), with its HEADER.h.
one_file_library() {
  local package=$1 source=$2 header=$3 dir
  dir=$(unpack "$package" "$(version_of "$package")")
  "$cc" -O2 -c "$dir/$source.c" -o "$dir/$source.o"
  "$host-ar" rcs "$prefix/lib/lib${source#lib}.a" "$dir/$source.o"
  cp "$dir/$header.h" "$prefix/include/"
}

build_libcsv() {
  log "building libcsv"
  one_file_library libcsv libcsv csv
}

build_sonic() {
  log "building sonic"
  one_file_library sonic sonic sonic
}

build_espeak_ng() {
  local espeak_dir espeak_sources espeak_flags source
  log "building eSpeak NG"
  # Its autotools build needs tools nothing else here needs: its library is
  # compiled with what Debian's configure gives it (debian/rules: all but
  # speechPlayer; sonic found; pcaudiolib left out, as the samples are taken
  # from a callback) and the flags of its Makefile.am. Debian's hardening
  # flags are left out: they would need MinGW's libssp in every program.
  espeak_dir=$(unpack espeak-ng "$(version_of espeak-ng)")
  cat > "$espeak_dir/src/config.h" <<'CONFIG'
#define PACKAGE_VERSION "1.51"
#define HAVE_FCNTL_H 1
#define HAVE_GETOPT_H 1
#define HAVE_LOCALE_H 1
#define HAVE_STDBOOL_H 1
#define HAVE_STDDEF_H 1
#define HAVE_SYS_TIME_H 1
#define HAVE_UNISTD_H 1
#define HAVE_WCHAR_H 1
#define HAVE_WCTYPE_H 1
#define HAVE_MKSTEMP 1
#define HAVE_SONIC_H 1
CONFIG
  espeak_sources=($(sed -n '/^src_libespeak_ng_la_SOURCES = /,/^$/p' "$espeak_dir/Makefile.am" | grep -o 'src/[^ \\]*\.c')
    src/libespeak-ng/klatt.c src/libespeak-ng/mbrowrap.c
    src/libespeak-ng/espeak_command.c src/libespeak-ng/event.c src/libespeak-ng/fifo.c)
  espeak_flags=(
    -std=c99 -O2 -fno-exceptions -D_BSD_SOURCE -D_DEFAULT_SOURCE -D_POSIX_C_SOURCE=200112L
    -DINCLUDE_KLATT -DINCLUDE_MBROLA -DUSE_ASYNC -DLIBESPEAK_NG_EXPORT -DPATH_ESPEAK_DATA='"espeak-ng-data"'
    -Isrc -Isrc/include -Isrc/include/compat -Isrc/ucd-tools/src/include -I"$prefix/include"
  )
  # The engine's noise (breathy and Klatt voices) comes from rand(): the
  # GNU C library's generator takes its place (see glibc_rand.c above).
  cp "$work/glibc_rand.c" "$espeak_dir/src/glibc_rand.c"
  espeak_sources+=(src/glibc_rand.c)
  espeak_flags+=(-Drand=tamberlo_glibc_rand)
  mkdir -p "$espeak_dir/_objects"
  for source in "${espeak_sources[@]}"; do
    (cd "$espeak_dir" && "$cc" "${espeak_flags[@]}" -c "$source" -o "_objects/${source//\//_}.o" >> _build.log 2>&1) ||
      { tail -30 "$espeak_dir/_build.log" >&2; exit 1; }
  done
  "$host-ar" rcs "$prefix/lib/libespeak-ng.a" "$espeak_dir"/_objects/*.o
  mkdir -p "$prefix/include/espeak-ng"
  cp "$espeak_dir"/src/include/espeak-ng/*.h "$prefix/include/espeak-ng/"
  # LIBESPEAK_NG_EXPORT: a static library's functions are declared as the
  # program's own, not imported from a DLL. Its threads are MinGW's
  # winpthreads, which the compiler links in by itself.
  cat > "$prefix/lib/pkgconfig/espeak-ng.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: espeak-ng
Description: eSpeak NG speech synthesizer, linked statically
Version: $(version_of espeak-ng | cut -d+ -f1)
Libs: -L\${libdir} -lespeak-ng
Libs.private: -lsonic
Cflags: -I\${includedir} -DLIBESPEAK_NG_EXPORT
EOF
}

build_flite() {
  local flite_dir flite_tools flite_parts
  log "building Flite"
  # Its configure names a compiler of its own (i386-mingw32-gcc) for any
  # Windows host, so make is given the tools; no audio output, as the samples
  # are taken as a wave. Its noise (the unvoiced sounds of the clustergen
  # voices) is compared with RAND_MAX: the GNU C library's generator comes
  # with the GNU C library's RAND_MAX. Only the libraries are built: its
  # programs are not cross-built.
  flite_dir=$(unpack flite "$(version_of flite)")
  cat > "$flite_dir/glibc_rand.h" <<'RAND'
#include <stdlib.h>
#undef RAND_MAX
#define RAND_MAX 2147483647
int tamberlo_glibc_rand(void);
#define rand tamberlo_glibc_rand
RAND
  flite_tools=(CC="$cc" AR="$host-ar" RANLIB="$host-ranlib" NM="$host-nm")
  (cd "$flite_dir" && ./configure --host=$host CC="$cc" CFLAGS="-O2 -Wall" \
    CPPFLAGS="-include $flite_dir/glibc_rand.h $lean_windows_h" --with-audio=none --disable-shared --prefix="$prefix" \
    > _configure.log 2>&1 && make -j "$jobs" "${flite_tools[@]}" -C include > _build.log 2>&1) ||
    { tail -30 "$flite_dir"/_*.log >&2; exit 1; }
  # Its core and each voice, lexicon and language are libraries of their own,
  # made one folder after another by its makefiles: made side by side instead.
  printf 'build_dirs:\n\t@echo $(addprefix lang/,$(BUILD_DIRS))\n' > "$flite_dir/build_dirs.mk"
  flite_parts=(src $(make -s --no-print-directory -C "$flite_dir/lang" -f Makefile -f ../build_dirs.mk build_dirs))
  printf '%s\n' "${flite_parts[@]}" |
    (cd "$flite_dir" && xargs -P "$jobs" -I{} make -j "$jobs" "${flite_tools[@]}" -C {} >> _build.log 2>&1) ||
    { tail -30 "$flite_dir"/_build.log >&2; exit 1; }
  cp "$flite_dir"/build/*/lib/*.a "$prefix/lib/"
  # cst_file.h defines these two for Windows as MSVC's __inline, which GCC
  # takes as C99 inline definitions, leaving the calls it does not inline
  # without the one external definition they need; Flite formats only text
  # with them.
  cat > "$flite_dir/c99_snprintf.c" <<'SNPRINTF'
#include <stdarg.h>
#include <stdio.h>

int c99_vsnprintf(char* str, size_t size, const char* format, va_list ap) {
  return vsnprintf(str, size, format, ap);
}

int c99_snprintf(char* str, size_t size, const char* format, ...) {
  va_list ap;
  int count;
  va_start(ap, format);
  count = vsnprintf(str, size, format, ap);
  va_end(ap);
  return count;
}
SNPRINTF
  "$cc" -O2 -c "$work/glibc_rand.c" -o "$flite_dir/glibc_rand.o"
  "$cc" -O2 -D__USE_MINGW_ANSI_STDIO=1 -c "$flite_dir/c99_snprintf.c" -o "$flite_dir/c99_snprintf.o"
  "$host-ar" rs "$prefix/lib/libflite.a" "$flite_dir/glibc_rand.o" "$flite_dir/c99_snprintf.o"
  mkdir -p "$prefix/include/flite"
  cp "$flite_dir"/include/*.h "$prefix/include/flite/"
}

# Chains of libraries that need the ones before them, built side by side:
# one library's configure script runs on one processor while another's
# files compile on the rest. libsndfile links the codecs of the first two.
mkdir -p "$prefix/lib/pkgconfig" "$prefix/include"
one_after_another() {
  local build
  for build in "$@"; do
    "$build"
  done
}
# Waits for the builds of these process ids; if any failed, for the rest
# too (nothing is left writing into the folders taken away on exit), and
# stops.
wait_for() {
  local pid failed=0
  for pid in "$@"; do
    wait "$pid" || failed=1
  done
  if ((failed)); then
    wait || true
    exit 1
  fi
}
one_after_another build_libogg build_libvorbis build_flac &
codecs=$!
build_opus &
opus=$!
build_flite &
flite=$!
one_after_another build_libsoxr build_libebur128 build_kissfft build_libcsv build_sonic build_espeak_ng &
speech=$!
wait_for "$codecs" "$opus"
build_libsndfile
wait_for "$flite" "$speech"

# The licences the Windows programs combine, and where each came from.
mkdir -p "$prefix/share/licences"
{
  echo "The Windows programs are linked statically with these libraries, built"
  echo "from Debian's source packages with Debian's patches:"
  echo
  for line in "${pinned[@]}"; do
    read -r package version parts <<< "$line"
    echo "  $package $version ($parts)${taken_from[$package]:+; ${taken_from[$package]}}"
  done
} > "$prefix/share/licences/SOURCES.txt"
for package in libogg libvorbis flac opus libsndfile libsoxr libebur128 kissfft libcsv sonic espeak-ng flite; do
  dir=$work/build/$package
  for name in COPYING COPYING.Xiph COPYING.LGPL LICENSE LICENCE COPYING.LESSER COPYING.APACHE COPYING.BSD2 \
    COPYING.UCD; do
    if [[ -f $dir/$name ]]; then
      cp "$dir/$name" "$prefix/share/licences/$package-$name.txt"
    fi
  done
  [[ -f $dir/debian/copyright ]] && cp "$dir/debian/copyright" "$prefix/share/licences/$package-debian-copyright.txt"
done

touch "$prefix/.complete"
log "done in $((SECONDS - started)) s"
echo "$prefix"

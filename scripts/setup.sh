#!/usr/bin/env bash
# Installs what the project needs from Debian's packages, by group:
#   native   what the native build configures and builds with (the demo needs no more)
#   tests    what the native tests and test stages add: display server, openssl, clang
#   windows  the mingw-w64 cross compilers and Wine, 32 and 64 bit (scripts/windows.sh)
# No group given: all three. Safe to run again: it asks apt only for what is missing, so a
# machine that has everything is done in a second.
set -euo pipefail

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

native=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libusb-1.0-0-dev umockdev libumockdev-dev
  nlohmann-json3-dev
  qt6-base-dev
)
tests=(
  git usbutils xvfb xauth
  # the update check's tests make their server certificate with the openssl tool
  openssl
  # the fuzz targets and the clang build with warnings as errors
  clang libclang-rt-14-dev
)
windows=(
  mingw-w64 g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix googletest
  wine wine64 wine32:i386 wine64-tools libwine-dev libwine-dev:i386
  gcc-multilib g++-multilib libusb-1.0-0-dev:i386 libumockdev0:i386 libglib2.0-dev:i386
)

[ $# -gt 0 ] || set -- native tests windows
packages=()
with_windows=0
for group in "$@"; do
  case "$group" in
    native) packages+=("${native[@]}") ;;
    tests) packages+=("${tests[@]}") ;;
    windows) packages+=("${windows[@]}"); with_windows=1 ;;
    *) echo "setup: unknown group '$group' (native, tests, windows)" >&2; exit 2 ;;
  esac
done

# The 32-bit packages of the Windows group need the i386 architecture.
if [ "$with_windows" -eq 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# umockdev's preload library for 32-bit programs: Debian's umockdev package cannot be installed
# for both architectures at once, so the i386 library is taken out of its package and put where
# the 32-bit loader finds it by its bare name (the test bed names it so in LD_PRELOAD).
preload32=/usr/local/lib/i386-linux-gnu/libumockdev-preload.so.0
if [ "$with_windows" -eq 1 ] && [ ! -e "$preload32" ]; then
  echo "setup: adding umockdev's 32-bit preload library"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  (cd "$work" && "${sudo_cmd[@]}" apt-get download -q umockdev:i386 2>/dev/null)
  dpkg-deb -x "$work"/umockdev_*_i386.deb "$work/x"
  "${sudo_cmd[@]}" mkdir -p "$(dirname "$preload32")"
  "${sudo_cmd[@]}" cp -a "$work"/x/usr/lib/i386-linux-gnu/libumockdev-preload.so.0* "$(dirname "$preload32")/"
  "${sudo_cmd[@]}" ldconfig
fi

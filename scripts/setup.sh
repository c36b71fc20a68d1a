#!/usr/bin/env bash
# Installs what the project needs from Debian's packages. Safe to run again: it asks apt only
# for what is missing, so a machine that has everything is done in a second.
set -euo pipefail

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

packages=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libusb-1.0-0-dev umockdev libumockdev-dev usbutils
  nlohmann-json3-dev
  qt6-base-dev xvfb xauth
  # the update check's tests make their server certificate with the openssl tool
  openssl
  clang libclang-rt-14-dev
  # Windows builds and their runs under Wine, 32 and 64 bit (scripts/windows.sh)
  mingw-w64 g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix googletest
  wine wine64 wine32:i386 wine64-tools libwine-dev libwine-dev:i386
  gcc-multilib g++-multilib libusb-1.0-0-dev:i386 libumockdev0:i386 libglib2.0-dev:i386
)

# The 32-bit packages above need the i386 architecture.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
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
if [ ! -e "$preload32" ]; then
  echo "setup: adding umockdev's 32-bit preload library"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  (cd "$work" && "${sudo_cmd[@]}" apt-get download -q umockdev:i386 2>/dev/null)
  dpkg-deb -x "$work"/umockdev_*_i386.deb "$work/x"
  "${sudo_cmd[@]}" mkdir -p "$(dirname "$preload32")"
  "${sudo_cmd[@]}" cp -a "$work"/x/usr/lib/i386-linux-gnu/libumockdev-preload.so.0* "$(dirname "$preload32")/"
  "${sudo_cmd[@]}" ldconfig
fi

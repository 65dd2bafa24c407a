#!/usr/bin/env bash
# install-deps.sh - installs every Debian package tavrel needs to build, run and test: the
# libraries; ffmpeg and ImageMagick, which the tests read captures and pictures with; GNU
# Unifont's unifont.hex, which the font test converts; an X server and tools for the window's
# smoke test; OpenGL's and EGL's headers and Mesa's software renderer, for the looks drawn on
# the GPU (or without one); the tools that make and check the Debian package.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

PACKAGES=(
    cmake g++ make pkg-config
    libsdl2-dev libxmp-dev libopenmpt-dev libpng-dev libcli11-dev
    libavcodec-dev libavformat-dev libavutil-dev libswresample-dev
    libegl-dev libgles-dev libgl1-mesa-dri
    libgtest-dev libgmock-dev libbenchmark-dev
    ffmpeg imagemagick
    unifont
    xvfb xauth x11-utils xdotool
    clang-14 libclang-rt-14-dev
    dpkg-dev lintian desktop-file-utils appstream man-db
)

missing=()
for package in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps: all packages are installed"
    exit 0
fi

command=(apt-get install -y --no-install-recommends "${missing[@]}")
if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
        echo "install-deps: installing ${missing[*]} with sudo" >&2
        sudo apt-get update -q
        sudo DEBIAN_FRONTEND=noninteractive "${command[@]}"
        exit 0
    fi
    echo "install-deps: these packages are missing; as root, run:" >&2
    echo "  apt-get update && ${command[*]}" >&2
    exit 1
fi
apt-get update -q
DEBIAN_FRONTEND=noninteractive "${command[@]}"

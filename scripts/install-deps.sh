#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Kestrova needs. Safe to re-run.
set -euo pipefail

packages=(
    # toolchain
    g++ cmake ninja-build ccache make pkg-config git
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev clang-tidy
    # core
    libfmt-dev gettext
    # core: xdg-open hands documents to the desktop's programs
    xdg-utils
    # tests: de_DE.UTF-8 shows number texts are locale-free and captions translate
    locales
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO=sudo
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The German locale of the number-text and caption tests.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO=sudo
    $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
echo "All build, test and run dependencies are installed."

#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Kestrova needs. Safe to re-run.
set -euo pipefail

packages=(
    # toolchain
    g++ cmake ninja-build ccache make pkg-config git
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev clang-tidy
    # make fuzz: clang-14 comes with clang-tidy; libFuzzer's runtime (libclang_rt.fuzzer) is only
    # recommended by it, and recommendations are not installed
    libclang-rt-14-dev
    # tests: a load for the heard tests (ctest -L heard beside stress-ng)
    stress-ng
    # core
    libfmt-dev gettext
    # core: XML documents, regular expressions, protected passwords
    libpcre2-dev libpugixml-dev libsodium-dev
    # core tests: peers that read and write our JSON, INI files and number texts
    jq crudini python3 locales
    # core tests: xmllint checks the list files we write
    libxml2-utils
    # core: xdg-open hands documents to the desktop's programs
    xdg-utils
    # core: file manager downloads, serial ports
    libcurl4-openssl-dev libboost-dev
    # core tests: serial pty pair, FTP server, throw-away TLS certificates
    socat python3-pyftpdlib openssl
    # sound: decoding (FFmpeg), raw tags (TagLib), system CA file for https streams
    libavformat-dev libavcodec-dev libswresample-dev libavutil-dev libtag1-dev ca-certificates
    # sound: recording from the sound server's inputs (PulseAudio client library)
    libpulse-dev
    # sound tests: a private sound server with null sinks, and its tools to feed them
    pulseaudio
    pulseaudio-utils
    # sound: tempo and pitch (SoundTouch)
    libsoundtouch-dev
    # sound: resampling of mixer inputs at another rate
    libsoxr-dev
    # sound: the encoders' WAV writer
    libsndfile1-dev
    # sound: the built-in stream server (HTTP listeners)
    libcpp-httplib-dev
    # sound tests: fixtures made at test time, the TLS peer's certificate, the HTTP peers
    ffmpeg sox lame vorbis-tools flac openssl python3
    # playlist tests: other programs read the CUE sheets we write
    shntool cuetools
    # file-type handler tests: tag writers and readers that make and check the fixtures
    id3v2 python3-mutagen eyed3 loudgain
    # playlist storage tests: ffmpeg writes foreign M3U lists, mpg123 plays ours, xmllint and
    # python3 read our HTML pages
    ffmpeg sox lame mpg123 libxml2-utils python3
    # GUI: Qt 6 Widgets; translation catalogues; crash reports (stack traces with debug info)
    qt6-base-dev gettext libbackward-cpp-dev libdw-dev
    # GUI tests: a real X server for the clipboard, read back by another program; xwininfo lists
    # the program's mapped windows on it
    xvfb xauth xclip x11-utils
    # GUI: the main window on a Wayland session
    qt6-wayland
    # GUI: one running copy per installation, asked over the session bus (Qt D-Bus); the tests'
    # private bus; the pictures compiled in (zlib)
    dbus-daemon dbus-bin zlib1g-dev
    # GUI: fonts the skins name (Tahoma, Arial) fall back to these through fontconfig
    fonts-dejavu-core fonts-liberation
    # script compiler tests: Free Pascal checks that the corpus scripts are Pascal as it reads it;
    # the front end's benchmark sets its parse beside Lua's load
    fp-compiler fp-units-rtl liblua5.4-dev
    # script compiler: routines a script declares external are called through libffi
    libffi-dev
    # music database: SQLite files; the tests' second process reads and writes them
    libsqlite3-dev sqlite3
    # music database on a server: libpq; the tests' private PostgreSQL server (with pg_trgm)
    libpq-dev postgresql
    # audio: DSP plug-ins are LV2 plug-ins hosted through lilv; its tests run real installed
    # plug-ins (the LV2 examples and the SWH set) as peers
    liblilv-dev lv2-examples swh-lv2
    # audio: shared and exclusive outputs and inputs over ALSA; its tests reach the private sound
    # server through ALSA's pulse PCM (libasound2-plugins) and list PCMs with aplay (alsa-utils)
    libasound2-dev libasound2-plugins alsa-utils
    # audio: channel groups over JACK ports; its tests run a private jackd on the dummy driver and
    # use its tools (jack_lsp, jack_wait, jack_connect). The installation's question about
    # real-time scheduling takes its default (no) without asking.
    libjack-jackd2-dev jackd2
    # audio tests: the cast connections stream to a private Icecast server on 127.0.0.1 (its
    # Shoutcast-compatible socket serves the Shoutcast source); the package starts no server itself
    icecast2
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
# The core tests prove number texts locale-free and captions translated under a German locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO=sudo
    $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
echo "All build, test and run dependencies are installed."

#!/usr/bin/env bash
# build.sh [BUILD_DIR [-DOPTION=VALUE...] [TARGET...]]: configures and builds (default
# folder: build; default: every target). Arguments starting with -D go to the
# configuration (and stay in the folder's cache). JOBS sets the number of parallel
# jobs (default: all cores).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
shift || true
jobs=${JOBS:-$(nproc)}
# Compiler caching keyed on paths relative to the checkout, so that a fresh clone in
# another folder reuses what an earlier build compiled.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=true
options=()
targets=()
for t in "$@"; do
  case $t in
    -D*) options+=("$t") ;;
    *) targets+=(--target "$t") ;;
  esac
done
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
cmake --build "$build" -j "$jobs" "${targets[@]}"

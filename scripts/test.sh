#!/usr/bin/env bash
# Installs what is missing, starts PostgreSQL, builds and runs every test.
# The library's test programs (those of base/, platform/ and lib/ that need no
# database) are built once, with AddressSanitizer and UndefinedBehaviorSanitizer,
# in their own folder (SAN_BUILD_DIR, default build-san) and run there; the plain
# build (BUILD_DIR, default build) builds the rest of the project and runs its tests.
# Arguments go to both ctest runs.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$root/build}
san=${SAN_BUILD_DIR:-$root/build-san}
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$san" -DDOSSIVA_SANITIZE=ON -DDOSSIVA_TEST_PROGRAMS=library \
  -DDOSSIVA_BUILD_BENCH=OFF -DDOSSIVA_BUILD_CONFIGURATOR=OFF
bash "$root/scripts/build.sh" "$build" -DDOSSIVA_SANITIZE=OFF -DDOSSIVA_TEST_PROGRAMS=rest
bash "$root/scripts/db-password.sh" "$build/bin"
bash "$root/scripts/make-cert.sh" "$build/bin"
# Any sanitizer finding fails its test. Leaks are checked too; the library
# keeps the libraries it loads until the program ends in this build, so what
# is reported is ours (leaks inside outside libraries, each named with its
# reason in testing/lsan-suppressions.txt, aside).
export ASAN_OPTIONS=${ASAN_OPTIONS:-check_initialization_order=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/testing/lsan-suppressions.txt:print_suppressions=0}
status=0
(cd "$san" && ctest -j "$(nproc)" --output-on-failure --timeout 900 "$@") || status=$?
(cd "$build" && ctest -j "$(nproc)" --output-on-failure --timeout 900 "$@") || status=$?
exit "$status"

#!/usr/bin/env bash
# Installs what is missing, starts PostgreSQL, builds and runs every test.
# Every test program is built once, with AddressSanitizer and
# UndefinedBehaviorSanitizer, in SAN_BUILD_DIR (default build-san) and runs there;
# those of threads, timers, message loops, sockets and the web listener are also built with
# ThreadSanitizer in TSAN_BUILD_DIR (default build-tsan) and run there. The plain
# build (build/, scripts/build.sh) is what run-server.sh and the benchmarks use.
# Arguments go to both ctest runs.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
san=${SAN_BUILD_DIR:-$root/build-san}
tsan=${TSAN_BUILD_DIR:-$root/build-tsan}
bash "$root/scripts/setup.sh"
# The sanitized builds use clang (SAN_COMPILER=gcc for g++): it compiles this
# code about a third faster than g++ at -O0 with the sanitizers.
compiler=()
if [[ ${SAN_COMPILER:-clang} == clang ]]; then
  compiler=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
fi
bash "$root/scripts/build.sh" "$san" "${compiler[@]}" -DDOSSIVA_SANITIZE=address -DDOSSIVA_TEST_PROGRAMS=all \
  -DDOSSIVA_BUILD_BENCH=OFF
bash "$root/scripts/build.sh" "$tsan" "${compiler[@]}" -DDOSSIVA_SANITIZE=thread -DDOSSIVA_TEST_PROGRAMS=threads \
  -DDOSSIVA_BUILD_BENCH=OFF -DDOSSIVA_BUILD_CONFIGURATOR=OFF
bash "$root/scripts/db-password.sh" "$san/bin"
bash "$root/scripts/make-cert.sh" "$san/bin"
# Any sanitizer finding fails its test. Leaks are checked too; the library
# keeps the libraries it loads until the program ends in this build, so what
# is reported is ours (leaks inside outside libraries, each named with its
# reason in testing/lsan-suppressions.txt, aside). A data race or other
# ThreadSanitizer report ends its program with a failure (outside libraries'
# reports, each with its reason, in testing/tsan-suppressions.txt).
export ASAN_OPTIONS=${ASAN_OPTIONS:-check_initialization_order=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/testing/lsan-suppressions.txt:print_suppressions=0}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:exitcode=66:second_deadlock_stack=1:suppressions=$root/testing/tsan-suppressions.txt:print_suppressions=0}
status=0
(cd "$san" && ctest -j "$(nproc)" --output-on-failure --timeout 900 "$@") || status=$?
(cd "$tsan" && ctest -j "$(nproc)" --output-on-failure --timeout 900 "$@") || status=$?
exit "$status"

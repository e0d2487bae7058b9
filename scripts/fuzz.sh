#!/usr/bin/env bash
# fuzz.sh [SECONDS [TARGET...]]: builds the library's libFuzzer targets with clang
# (installed if missing) in a build folder of their own (FUZZ_BUILD_DIR, default
# build-fuzz), the whole build instrumented once (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer), and runs each target (default: every one) for
# SECONDS (default 60) over its corpus, lib/<area>/fuzz/corpus/<target>/.
# FUZZ_JOBS targets run at once (default 1, under nice); JOBS sets the build's
# parallel jobs (default: all cores). What a run adds to the corpus stays in the
# build folder (<build>/corpus/<target>/) for the next run; a crash, time-out or
# out-of-memory input is copied to lib/<area>/fuzz/pending/<target>/ and reported,
# and the script then ends with a failure. Once the fault is mended, move the
# input into the target's corpus folder, where the test run's replay test
# (LibFuzzReplay.<target>) keeps it as a regression file.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-60}
shift || true
jobs=${JOBS:-$(nproc)}
parallel=${FUZZ_JOBS:-1}

if ! command -v clang++ >/dev/null || ! command -v clang >/dev/null; then
  echo "Installing clang"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends clang
fi

export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=true
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DSENTROVA_FUZZ=ON \
  -DDOSSIVA_BUILD_TESTS=OFF -DDOSSIVA_BUILD_BENCH=OFF -DDOSSIVA_BUILD_CONFIGURATOR=OFF >/dev/null

# "<name> <corpus folder>" lines, written by the configuration.
declare -A corpus_of
while read -r name corpus; do corpus_of[$name]=$corpus; done < "$build/fuzz_targets.txt"
targets=("$@")
if ((${#targets[@]} == 0)); then
  mapfile -t targets < <(cut -d' ' -f1 "$build/fuzz_targets.txt")
fi
for t in "${targets[@]}"; do
  [[ -n "${corpus_of[$t]:-}" ]] || { echo "no fuzz target $t (see $build/fuzz_targets.txt)" >&2; exit 2; }
done
build_targets=()
for t in "${targets[@]}"; do build_targets+=(--target "$t"); done
cmake --build "$build" -j "$jobs" "${build_targets[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
logs=$build/fuzz-logs
mkdir -p "$logs"

# Runs one target; its log ends with libFuzzer's final statistics.
run_one() {
  local t=$1 corpus=${corpus_of[$1]}
  local work=$build/corpus/$t artifacts=$build/artifacts/$t
  rm -rf "$artifacts"
  mkdir -p "$work" "$artifacts" "$corpus"
  (cd "$build/bin" && nice -n 10 "./$t" "$work" "$corpus" -max_total_time="$seconds" -timeout=25 \
     -rss_limit_mb=2560 -print_final_stats=1 -artifact_prefix="$artifacts/") >"$logs/$t.log" 2>&1 || true
}

running=0
for t in "${targets[@]}"; do
  run_one "$t" &
  running=$((running + 1))
  if ((running >= parallel)); then wait -n || true; running=$((running - 1)); fi
done
wait

found=0
printf '%-36s %8s %12s %8s %8s  %s\n' target seconds executions cov ft result
for t in "${targets[@]}"; do
  log=$logs/$t.log
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  last=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  result=clean
  shopt -s nullglob
  inputs=("$build/artifacts/$t"/*)
  shopt -u nullglob
  if ((${#inputs[@]})); then
    pending=$(dirname "${corpus_of[$t]}")/../pending/$t
    mkdir -p "$pending"
    for input in "${inputs[@]}"; do cp "$input" "$pending/"; done
    result="FOUND ${#inputs[@]}: $(realpath "$pending") (log: $log)"
    found=1
  elif ! grep -q '^Done [0-9]* runs' "$log"; then
    result="did not finish (log: $log)"
    found=1
  fi
  printf '%-36s %8s %12s %8s %8s  %s\n' "$t" "$seconds" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$result"
done
exit $found

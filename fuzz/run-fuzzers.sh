#!/usr/bin/env bash
# Runs the fuzz targets for a bounded time each:
#   bash fuzz/run-fuzzers.sh BUILD_DIR [SECONDS] [TARGET...]
# BUILD_DIR holds the built targets (cmake --build BUILD_DIR --target pixmora_fuzz). Each target's
# corpus grows in BUILD_DIR/fuzz-corpus/<target>, seeded from fuzz/corpus/<target>; whatever it
# finds lands in BUILD_DIR/fuzz-artifacts/<target>/. PIXMORA_FUZZ_JOBS targets run at a time
# (default 2). Every run refuses an input that takes over a second or allocates over 256 MiB.
# With PIXMORA_FUZZ_KEEP_GOING=1 a target goes on past its findings (libFuzzer's fork mode,
# crashes, timeouts and out-of-memory inputs each kept as an artifact), so that hours of fuzzing
# are hours. Exit status 1 when any target found something.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: run-fuzzers.sh BUILD_DIR [SECONDS] [TARGET...]}
seconds=${2:-60}
shift $(($# < 2 ? $# : 2))
targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=(scanner info load hexreader native)
fi
jobs=${PIXMORA_FUZZ_JOBS:-2}
keep_going=()
if [[ ${PIXMORA_FUZZ_KEEP_GOING:-0} == 1 ]]; then
  keep_going=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
fi

run_target() {
  local target=$1
  local corpus=$build/fuzz-corpus/$target artifacts=$build/fuzz-artifacts/$target
  mkdir -p "$corpus" "$artifacts"
  local before
  before=$(find "$artifacts" -type f | wc -l)
  # In fork mode the run ends well whatever it found: the artifacts say.
  if "$build/bin/fuzz_$target" -max_total_time="$seconds" -timeout=1 -malloc_limit_mb=256 \
      -rss_limit_mb=2048 -max_len=8192 -dict=fuzz/eps.dict -print_final_stats=1 \
      ${keep_going[@]+"${keep_going[@]}"} -artifact_prefix="$artifacts/" "$corpus" \
      "fuzz/corpus/$target" >"$build/fuzz-$target.log" 2>&1 &&
      (($(find "$artifacts" -type f | wc -l) == before)); then
    echo "fuzz $target: $(grep -o 'cov: [0-9]*' "$build/fuzz-$target.log" | tail -1)," \
      "$( (grep -o 'number_of_executed_units: [0-9]*' "$build/fuzz-$target.log" ||
          grep -o '^#[0-9]*' "$build/fuzz-$target.log") | tail -1 | grep -o '[0-9]*$')" \
      "executions in ${seconds} s"
  else
    echo "fuzz $target: FOUND SOMETHING, see $build/fuzz-$target.log and $artifacts/" >&2
    tail -n 30 "$build/fuzz-$target.log" >&2
    return 1
  fi
}

status=0
pids=()
for target in "${targets[@]}"; do
  run_target "$target" &
  pids+=($!)
  if ((${#pids[@]} >= jobs)); then
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do
  wait "$pid" || status=1
done
exit $status

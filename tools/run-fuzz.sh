#!/usr/bin/env bash
# Builds the native fuzz targets (tests/fuzz, clang with libFuzzer and the address and
# undefined-behaviour sanitizers) and runs each one for a set time:
#
#     run-fuzz.sh <build-dir> [--check] [target ...]
#
# Default: FUZZ_SECONDS (60) per target; what it learns is kept in <build-dir>/fuzz/work/<target>
# so the next run starts from there. --check (make test): FUZZ_SECONDS (2) per target from the
# checked-in corpus alone (tests/fuzz/corpus/<target>), which is replayed whole first, so an input
# that once crashed a target and was added there fails the run as long as the fault is back.
# --merge: adds to the checked-in corpus the inputs of <build-dir>/fuzz/work that reach code it
# does not yet reach (libFuzzer's -merge=1), so make test covers what the long runs found.
# A crash or a broken property leaves its input in <build-dir>/fuzz/artifacts/<target>/; add it
# to the corpus with a name that says what it holds once the fault is mended.
set -uo pipefail
build=$(mkdir -p "${1:?build dir}" && cd "$1" && pwd)
shift
root=$(cd "$(dirname "$0")/.." && pwd)
check=0
merge=0
if [ "${1:-}" = "--check" ]; then
  check=1
  shift
elif [ "${1:-}" = "--merge" ]; then
  merge=1
  shift
fi
seconds=${FUZZ_SECONDS:-$([ $check = 1 ] && echo 2 || echo 60)}
out="$build/fuzz"
targets=("$@")
[ ${#targets[@]} -gt 0 ] || read -r -a targets < <(make -s -f "$root/tests/fuzz/Makefile" list)

echo "fuzz: building ${targets[*]}"
if ! make -s -f "$root/tests/fuzz/Makefile" OUT="$out" TARGETS="${targets[*]}" -j"${JOBS:-2}" >"$out.build.log" 2>&1; then
  cat "$out.build.log"
  echo "fuzz: the build failed"
  exit 1
fi

if [ $merge = 1 ]; then
  for target in "${targets[@]}"; do
    mkdir -p "$root/tests/fuzz/corpus/$target" "$out/work/$target"
    before=$(find "$root/tests/fuzz/corpus/$target" -type f | wc -l)
    "$out/bin/$target" -merge=1 "$root/tests/fuzz/corpus/$target" "$out/work/$target" >"$out/$target.merge.log" 2>&1 ||
      { tail -20 "$out/$target.merge.log"; exit 1; }
    after=$(find "$root/tests/fuzz/corpus/$target" -type f | wc -l)
    echo "fuzz $target: corpus $before -> $after inputs"
  done
  exit 0
fi

failed=()
for target in "${targets[@]}"; do
  corpus="$root/tests/fuzz/corpus/$target"
  artifacts="$out/artifacts/$target"
  mkdir -p "$corpus" "$artifacts"
  if [ $check = 1 ]; then
    work="$out/check/$target"
    rm -rf "$work"
  else
    work="$out/work/$target"
  fi
  mkdir -p "$work"
  args=(-max_total_time="$seconds" -timeout=10 -print_final_stats=1 -artifact_prefix="$artifacts/")
  [ -f "$root/tests/fuzz/$target.dict" ] && args+=(-dict="$root/tests/fuzz/$target.dict")
  log="$out/$target.log"
  # New inputs go to the first folder, so the checked-in corpus is only ever read.
  "$out/bin/$target" "${args[@]}" "$work" "$corpus" >"$log" 2>&1
  rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  units=$(find "$work" -type f | wc -l)
  if [ $rc -eq 0 ]; then
    echo "fuzz $target: ${runs:-?} executions in ${seconds} s, $units new inputs kept, no finding"
  else
    echo "fuzz $target: FINDING after ${runs:-?} executions (exit $rc); input kept in $artifacts/"
    grep -v '^#[0-9]\|^INFO:\|^\s*"' "$log" | tail -40
    failed+=("$target")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in ${failed[*]} (logs in $out)"
  exit 1
fi
echo "fuzz: ${#targets[@]} targets ran without a finding"

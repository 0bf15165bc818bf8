#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz (clang, incrementally) and runs each for a bounded time
# on a fresh copy of its seed corpus.
#   tools/fuzz.sh [SECONDS-PER-TARGET]     (default 25)
# Exit status: 0 when no target found anything; 1 when one crashed, leaked, ran out of memory or
# time on an input (the reproducer's path is printed; run the target on it to see it again);
# 2 on a wrong command line; a build failure's own status otherwise.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

seconds=${1:-25}
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: tools/fuzz.sh [seconds-per-target]" >&2
  exit 2
fi

build=$PWD/build-fuzz
[ -f "$build/CMakeCache.txt" ] ||
  CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DULVENNA_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null

# target, seed corpus folder under fuzz/corpus, largest input, extra libFuzzer flags
targets=(
  "FormText_fuzz formtext 16384"
  "FormBuild_fuzz formbuild 16384"
  "WaveOpen_fuzz waveopen 4096 -close_fd_mask=2"  # the decoders chatter on stderr
)
names=()
for entry in "${targets[@]}"; do names+=("${entry%% *}"); done
cmake --build "$build" --target "${names[@]}"

runs="$build/fuzz-runs"
failed=0
for entry in "${targets[@]}"; do
  read -r name seeds max_len extra <<<"$entry"
  out="$runs/$name"
  rm -rf "$out/corpus" "$out/findings"
  mkdir -p "$out/corpus" "$out/findings"
  cp fuzz/corpus/"$seeds"/* "$out/corpus/"
  if [[ $seeds == form* ]]; then
    cp resources/*.dfm "$out/corpus/"  # the real form descriptions are seeds too
  fi
  echo "== $name: ${seconds} s"
  status=0
  # shellcheck disable=SC2086  # extra holds separate flags
  UBSAN_OPTIONS=print_stacktrace=1 "$build/fuzz/$name" -max_total_time="$seconds" -max_len="$max_len" \
    -rss_limit_mb=1024 -timeout=5 -print_final_stats=1 \
    -artifact_prefix="$out/findings/" $extra "$out/corpus" >"$out/log" 2>&1 || status=$?
  grep -E '^(#[0-9]+[[:space:]]+DONE|Done [0-9]+ runs)' "$out/log" || true
  found=$(find "$out/findings" -type f | sort)
  if [ "$status" -ne 0 ] || [ -n "$found" ]; then
    failed=1
    echo "$name FOUND A FAULT (exit status $status); the end of $out/log:" >&2
    tail -n 40 "$out/log" >&2
    if [ -n "$found" ]; then
      echo "Reproducer(s):" >&2
      for file in $found; do echo "  $file    (run: $build/fuzz/$name $file)" >&2; done
    fi
  else
    echo "$name: no finding; log in $out/log"
  fi
done
exit "$failed"

#!/usr/bin/env bash
# Builds the settings JSON fuzz target with clang (a configuration of its own) and fuzzes it for a
# bounded time. Any crash, sanitizer report or failed round-trip check fails the test.
set -euo pipefail
: "${QV_SOURCE_DIR:?}" "${QV_BUILD_DIR:?}"
seconds="${QV_FUZZ_SECONDS:-60}"
here="$QV_SOURCE_DIR/tests/fuzz"
build="$QV_BUILD_DIR/fuzz"

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  >"$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build"

# The working corpus grows in the build folder; the committed seeds stay untouched.
mkdir -p "$build/corpus"
"$build/settings_json_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=8192 -dict="$here/json.dict" -artifact_prefix="$build/" -print_final_stats=1 \
  "$build/corpus" "$here/seeds"

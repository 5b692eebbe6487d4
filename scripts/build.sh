#!/usr/bin/env bash
# Configures and builds in build/ (or $HORALOG_BUILD_DIR). With HORALOG_SANITIZE=1 the tree is
# configured for the sanitizer run of test.sh (no benchmarks: CTest does not run them).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${HORALOG_BUILD_DIR:-build}"
JOBS="${HORALOG_JOBS:-$(nproc)}"
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  EXTRA=()
  if [ "${HORALOG_SANITIZE:-0}" = 1 ]; then
    EXTRA=(-DHORALOG_SANITIZE=ON -DHORALOG_BUILD_BENCH=OFF)
  fi
  cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${EXTRA[@]}"
fi
cmake --build "$BUILD_DIR" -j "$JOBS"

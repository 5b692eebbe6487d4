#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole CTest suite; the exit code is the result.
#   ./test.sh [ctest arguments]              the build in build/
#   ./test.sh --sanitize [ctest arguments]   a second build in build-sanitize/ with
#       AddressSanitizer (leaks included) and UndefinedBehaviorSanitizer; a report ends the
#       program that made it, so the test that ran it fails
set -euo pipefail
cd "$(dirname "$0")"
ROOT="$(pwd)"
if [ "${1:-}" = "--sanitize" ]; then
  shift
  export HORALOG_SANITIZE=1
  export HORALOG_BUILD_DIR="${HORALOG_SANITIZE_BUILD_DIR:-build-sanitize}"
  # Every program the tests start (Horalog, HLService, the test programs) reads these.
  export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1"
  export LSAN_OPTIONS="suppressions=$ROOT/tests/support/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi
BUILD_DIR="${HORALOG_BUILD_DIR:-build}"
./scripts/setup.sh
./scripts/build.sh
# The sanitizer build uses the Firebase emulator installed for the other build when there is one.
if [ "${HORALOG_SANITIZE:-0}" = 1 ] && [ ! -e "$BUILD_DIR/npm" ] && [ -x build/npm/node_modules/.bin/firebase ]; then
  ln -s "$ROOT/build/npm" "$BUILD_DIR/npm"
fi
# The cloud client's tests need the Auth emulator; without it they fail (they do not skip).
./scripts/emulators.sh "$BUILD_DIR" || echo "test.sh: the Firebase emulator could not be installed" >&2
export QT_QPA_PLATFORM=offscreen
cd "$BUILD_DIR"
ctest --output-on-failure -j "${HORALOG_JOBS:-$(nproc)}" "$@"

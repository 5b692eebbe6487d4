#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole CTest suite; the exit code is the result.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
./scripts/build.sh
# The cloud client's tests need the Auth emulator; without it they fail (they do not skip).
./scripts/emulators.sh "${HORALOG_BUILD_DIR:-build}" || echo "test.sh: the Firebase emulator could not be installed" >&2
export QT_QPA_PLATFORM=offscreen
cd "${HORALOG_BUILD_DIR:-build}"
ctest --output-on-failure -j "${HORALOG_JOBS:-$(nproc)}" "$@"

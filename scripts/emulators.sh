#!/usr/bin/env bash
# Installs the Firebase emulator suite (npm package firebase-tools) into <build dir>/npm when it
# is missing. The cloud client's tests run the Auth emulator from there (offline, project
# "demo-horalog"). Usage: scripts/emulators.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-${HORALOG_BUILD_DIR:-build}}"
PREFIX="$BUILD_DIR/npm"
FIREBASE_TOOLS_VERSION="15.37.0"

if [ -x "$PREFIX/node_modules/.bin/firebase" ]; then
  exit 0
fi
if ! command -v npm >/dev/null 2>&1; then
  echo "emulators.sh: npm is missing; the cloud emulator tests will fail" >&2
  exit 1
fi
mkdir -p "$PREFIX"
echo "Installing firebase-tools $FIREBASE_TOOLS_VERSION into $PREFIX"
NO_UPDATE_NOTIFIER=1 npm install --prefix "$PREFIX" --no-audit --no-fund --loglevel=error \
  "firebase-tools@$FIREBASE_TOOLS_VERSION"
test -x "$PREFIX/node_modules/.bin/firebase"

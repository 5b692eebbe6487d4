#!/usr/bin/env bash
# Installs the Firebase emulator suite (npm package firebase-tools) into <build dir>/npm when it
# is missing, and the packages of the tests' cloud functions (tests/support/functions) into
# <build dir>/functions-project. The cloud client's tests run the Auth and Functions emulators
# from there (offline, project "demo-horalog"). Usage: scripts/emulators.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-${HORALOG_BUILD_DIR:-build}}"
PREFIX="$BUILD_DIR/npm"
FUNCTIONS="$BUILD_DIR/functions-project"
FIREBASE_TOOLS_VERSION="15.37.0"

if ! command -v npm >/dev/null 2>&1; then
  if [ -x "$PREFIX/node_modules/.bin/firebase" ] && [ -d "$FUNCTIONS/node_modules" ]; then
    exit 0
  fi
  echo "emulators.sh: npm is missing; the cloud emulator tests will fail" >&2
  exit 1
fi

if [ ! -x "$PREFIX/node_modules/.bin/firebase" ]; then
  mkdir -p "$PREFIX"
  echo "Installing firebase-tools $FIREBASE_TOOLS_VERSION into $PREFIX"
  NO_UPDATE_NOTIFIER=1 npm install --prefix "$PREFIX" --no-audit --no-fund --loglevel=error \
    "firebase-tools@$FIREBASE_TOOLS_VERSION"
  test -x "$PREFIX/node_modules/.bin/firebase"
fi

# The functions' packages, installed again when their list changed.
mkdir -p "$FUNCTIONS"
if [ ! -d "$FUNCTIONS/node_modules" ] || ! cmp -s tests/support/functions/package.json "$FUNCTIONS/package.json"; then
  cp tests/support/functions/package.json "$FUNCTIONS/package.json"
  echo "Installing the packages of the test functions into $FUNCTIONS"
  (cd "$FUNCTIONS" && NO_UPDATE_NOTIFIER=1 npm install --no-audit --no-fund --loglevel=error)
fi
cp tests/support/functions/index.js "$FUNCTIONS/index.js"

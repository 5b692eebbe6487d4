#!/usr/bin/env bash
# Starts or stops the Firebase Auth emulator for the cloud client's tests (a CTest fixture).
#   auth_emulator.sh start <work dir> <build dir>   picks free ports, starts the emulator, waits
#                                                   until it answers and writes <work dir>/port
#   auth_emulator.sh stop  <work dir> <build dir>   ends the emulator started here
# A start that cannot install or run the emulator fails, so the tests that need it fail too.
set -euo pipefail
ACTION="$1"
mkdir -p "$2"
WORK="$(cd "$2" && pwd)"
# shellcheck source=emulator_common.sh
source "$(dirname "$0")/emulator_common.sh"
BUILD="$(cd "$3" && pwd)"
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
FIREBASE="$BUILD/npm/node_modules/.bin/firebase"

case "$ACTION" in
start)
  mkdir -p "$WORK"
  stop_emulator
  if [ ! -x "$FIREBASE" ]; then
    "$ROOT/scripts/emulators.sh" "$BUILD" || true
  fi
  if [ ! -x "$FIREBASE" ]; then
    echo "auth_emulator.sh: firebase-tools is not installed in $BUILD/npm and could not be installed" >&2
    exit 1
  fi
  PORT="$(free_port)"
  HUB="$(free_port)"
  LOGGING="$(free_port)"
  cat > "$WORK/firebase.json" <<JSON
{
  "emulators": {
    "auth": { "host": "127.0.0.1", "port": $PORT },
    "hub": { "host": "127.0.0.1", "port": $HUB },
    "logging": { "host": "127.0.0.1", "port": $LOGGING },
    "ui": { "enabled": false }
  }
}
JSON
  start_firebase_emulators "$FIREBASE" auth
  # Any HTTP answer, also an error status, means it is up.
  PROBE='import sys, urllib.request, urllib.error
try:
    urllib.request.urlopen("http://127.0.0.1:%s/" % sys.argv[1], timeout=1)
except urllib.error.HTTPError:
    pass'
  wait_for_emulator auth_emulator.sh "$PORT" 600 "$PROBE"
  ;;
stop)
  stop_emulator
  ;;
*)
  echo "usage: $0 start|stop <work dir> <build dir>" >&2
  exit 2
  ;;
esac

#!/usr/bin/env bash
# Starts or stops the Firebase Functions emulator, with the Auth emulator beside it, for the
# tests of the cloud functions client (a CTest fixture).
#   functions_emulator.sh start <work dir> <build dir>   picks free ports, starts both emulators
#                                                        with the functions of tests/support/functions,
#                                                        waits until the functions answer and writes
#                                                        <work dir>/port and <work dir>/auth_port
#   functions_emulator.sh stop  <work dir> <build dir>   ends the emulators started here
# A start that cannot install or run the emulators fails, so the tests that need them fail too.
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
FUNCTIONS="$BUILD/functions-project"

case "$ACTION" in
start)
  mkdir -p "$WORK"
  stop_emulator
  rm -f "$WORK/auth_port"
  # Installs what is missing and brings the functions' source up to date.
  "$ROOT/scripts/emulators.sh" "$BUILD" || true
  if [ ! -x "$FIREBASE" ] || [ ! -d "$FUNCTIONS/node_modules" ]; then
    echo "functions_emulator.sh: firebase-tools or the functions' packages are missing in $BUILD and could not be installed" >&2
    exit 1
  fi
  # The functions' folder is named relative to firebase.json.
  SOURCE="$(python3 -c 'import os, sys; print(os.path.relpath(sys.argv[1], sys.argv[2]))' "$FUNCTIONS" "$WORK")"
  # Up once a callable function answers (the functions load after the emulator's port opens).
  PROBE='import sys, urllib.request
req = urllib.request.Request("http://127.0.0.1:%s/demo-horalog/us-central1/five" % sys.argv[1],
                             data=b"{\"data\":null}", headers={"Content-Type": "application/json"})
urllib.request.urlopen(req, timeout=2).read()'
  # A port picked here may be taken by another program before the emulators bind it (several
  # fixtures start at once): then the start is tried again with other ports.
  for attempt in 1 2 3; do
    PORT="$(free_port)"
    AUTH="$(free_port)"
    HUB="$(free_port)"
    LOGGING="$(free_port)"
    EVENTARC="$(free_port)"
    TASKS="$(free_port)"
    cat > "$WORK/firebase.json" <<JSON
{
  "functions": { "source": "$SOURCE" },
  "emulators": {
    "functions": { "host": "127.0.0.1", "port": $PORT },
    "auth": { "host": "127.0.0.1", "port": $AUTH },
    "hub": { "host": "127.0.0.1", "port": $HUB },
    "logging": { "host": "127.0.0.1", "port": $LOGGING },
    "eventarc": { "host": "127.0.0.1", "port": $EVENTARC },
    "tasks": { "host": "127.0.0.1", "port": $TASKS },
    "ui": { "enabled": false }
  }
}
JSON
    start_firebase_emulators "$FIREBASE" auth,functions
    if wait_for_emulator functions_emulator.sh "$PORT" 450 "$PROBE"; then
      break
    fi
    if [ "$attempt" = 3 ] || ! grep -qi "port taken\|is not open\|EADDRINUSE" "$WORK/emulator.log"; then
      exit 1
    fi
    echo "functions_emulator.sh: a port was taken, starting again with other ports" >&2
    stop_emulator
  done
  echo "$AUTH" > "$WORK/auth_port"
  ;;
stop)
  stop_emulator
  rm -f "$WORK/auth_port"
  ;;
*)
  echo "usage: $0 start|stop <work dir> <build dir>" >&2
  exit 2
  ;;
esac

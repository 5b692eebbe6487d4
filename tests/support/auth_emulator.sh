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
BUILD="$(cd "$3" && pwd)"
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
FIREBASE="$BUILD/npm/node_modules/.bin/firebase"

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

stop_emulator() {
  if [ -f "$WORK/pid" ]; then
    pid="$(cat "$WORK/pid")"
    # The emulator runs in a session of its own (setsid): end that process group.
    if kill -0 "$pid" 2>/dev/null; then
      kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || true
      for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.2
      done
      kill -KILL -- "-$pid" 2>/dev/null || true
    fi
    rm -f "$WORK/pid"
  fi
  rm -f "$WORK/port"
}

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
  mkdir -p "$WORK/tmp"
  (
    cd "$WORK"
    # A private temporary folder keeps the hub's locator file apart from other runs.
    TMPDIR="$WORK/tmp" NO_UPDATE_NOTIFIER=1 FIREBASE_CLI_DISABLE_UPDATE_CHECK=true \
      setsid "$FIREBASE" emulators:start --only auth --project demo-horalog \
      > "$WORK/emulator.log" 2>&1 < /dev/null &
    echo $! > "$WORK/pid"
  )
  pid="$(cat "$WORK/pid")"
  # Wait, with a deadline, until the emulator answers on its port.
  for _ in $(seq 1 600); do
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "auth_emulator.sh: the emulator ended early:" >&2
      cat "$WORK/emulator.log" >&2
      rm -f "$WORK/pid"
      exit 1
    fi
    if python3 - "$PORT" <<'PY' 2>/dev/null
import sys, urllib.request, urllib.error
try:
    urllib.request.urlopen("http://127.0.0.1:%s/" % sys.argv[1], timeout=1)
except urllib.error.HTTPError:
    pass
PY
    then
      echo "$PORT" > "$WORK/port"
      echo "Auth emulator on 127.0.0.1:$PORT (pid $pid)"
      exit 0
    fi
    sleep 0.2
  done
  echo "auth_emulator.sh: the emulator did not answer in time:" >&2
  cat "$WORK/emulator.log" >&2
  stop_emulator
  exit 1
  ;;
stop)
  stop_emulator
  ;;
*)
  echo "usage: $0 start|stop <work dir> <build dir>" >&2
  exit 2
  ;;
esac

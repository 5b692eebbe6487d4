#!/usr/bin/env bash
# Starts or stops Google's Firestore emulator for the cloud client's tests (a CTest fixture).
#   firestore_emulator.sh start <work dir>   picks a free port, starts the emulator, waits until
#                                            it answers and writes <work dir>/port
#   firestore_emulator.sh stop  <work dir>   ends the emulator started here
# The emulator comes with the Debian package google-cloud-cli-firestore-emulator and needs Java.
# A start that cannot find or run it fails, so the tests that need it fail too.
set -euo pipefail
ACTION="$1"
mkdir -p "$2"
WORK="$(cd "$2" && pwd)"

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

find_emulator() {
  local script=""
  if command -v dpkg >/dev/null 2>&1; then
    script="$(dpkg -L google-cloud-cli-firestore-emulator 2>/dev/null | grep 'cloud_firestore_emulator$' | head -n 1 || true)"
  fi
  if [ -z "$script" ] && [ -x /usr/lib/google-cloud-sdk/platform/cloud-firestore-emulator/cloud_firestore_emulator ]; then
    script=/usr/lib/google-cloud-sdk/platform/cloud-firestore-emulator/cloud_firestore_emulator
  fi
  echo "$script"
}

stop_emulator() {
  if [ -f "$WORK/pid" ]; then
    pid="$(cat "$WORK/pid")"
    # The emulator (a shell script running Java) has a session of its own: end that group.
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
  stop_emulator
  SCRIPT="$(find_emulator)"
  if [ -z "$SCRIPT" ] || [ ! -e "$SCRIPT" ]; then
    echo "firestore_emulator.sh: the Firestore emulator is not installed (Debian package google-cloud-cli-firestore-emulator)" >&2
    exit 1
  fi
  if ! command -v java >/dev/null 2>&1; then
    echo "firestore_emulator.sh: Java is missing; the Firestore emulator needs it" >&2
    exit 1
  fi
  PORT="$(free_port)"
  (
    cd "$WORK"
    setsid bash "$SCRIPT" start --host=127.0.0.1 --port="$PORT" > "$WORK/emulator.log" 2>&1 < /dev/null &
    echo $! > "$WORK/pid"
  )
  pid="$(cat "$WORK/pid")"
  # Wait, with a deadline, until the emulator answers "Ok" on its port.
  for _ in $(seq 1 900); do
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "firestore_emulator.sh: the emulator ended early:" >&2
      cat "$WORK/emulator.log" >&2
      rm -f "$WORK/pid"
      exit 1
    fi
    if python3 - "$PORT" <<'PY' 2>/dev/null
import sys, urllib.request
with urllib.request.urlopen("http://127.0.0.1:%s/" % sys.argv[1], timeout=1) as r:
    sys.exit(0 if r.status == 200 else 1)
PY
    then
      echo "$PORT" > "$WORK/port"
      echo "Firestore emulator on 127.0.0.1:$PORT (pid $pid)"
      exit 0
    fi
    sleep 0.2
  done
  echo "firestore_emulator.sh: the emulator did not answer in time:" >&2
  cat "$WORK/emulator.log" >&2
  stop_emulator
  exit 1
  ;;
stop)
  stop_emulator
  ;;
*)
  echo "usage: $0 start|stop <work dir>" >&2
  exit 2
  ;;
esac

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
# shellcheck source=emulator_common.sh
source "$(dirname "$0")/emulator_common.sh"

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
  # It answers "Ok" with status 200 once it is up.
  PROBE='import sys, urllib.request
with urllib.request.urlopen("http://127.0.0.1:%s/" % sys.argv[1], timeout=1) as r:
    sys.exit(0 if r.status == 200 else 1)'
  wait_for_emulator firestore_emulator.sh "$PORT" 900 "$PROBE"
  ;;
stop)
  stop_emulator
  ;;
*)
  echo "usage: $0 start|stop <work dir>" >&2
  exit 2
  ;;
esac

# Shared by the emulator fixtures (sourced, not run): WORK is the fixture's work folder.

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

# Ends the emulator started in WORK. It runs in a session of its own (setsid), so the whole
# process group goes, also the Java or Node processes below its start script.
stop_emulator() {
  if [ -f "$WORK/pid" ]; then
    pid="$(cat "$WORK/pid")"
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

# wait_for_emulator <name> <port> <tries> <python probe>: polls every 0.2 s, with a deadline,
# until the probe (run with the port as its argument) succeeds; then writes WORK/port. Fails
# with the emulator's log when it ends early or does not answer in time.
wait_for_emulator() {
  local name="$1" port="$2" tries="$3" probe="$4" pid
  pid="$(cat "$WORK/pid")"
  for _ in $(seq 1 "$tries"); do
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "$name: the emulator ended early:" >&2
      cat "$WORK/emulator.log" >&2
      rm -f "$WORK/pid"
      return 1
    fi
    if python3 -c "$probe" "$port" 2>/dev/null; then
      echo "$port" > "$WORK/port"
      echo "$name: emulator on 127.0.0.1:$port (pid $pid)"
      return 0
    fi
    sleep 0.2
  done
  echo "$name: the emulator did not answer in time:" >&2
  cat "$WORK/emulator.log" >&2
  stop_emulator
  return 1
}

# start_firebase_emulators <firebase> <emulators>: starts the Firebase emulators named (as for
# --only) with WORK/firebase.json for project "demo-horalog", in a session of its own, its output
# in WORK/emulator.log and its process id in WORK/pid.
start_firebase_emulators() {
  local firebase="$1" only="$2"
  mkdir -p "$WORK/tmp"
  (
    cd "$WORK"
    # A private temporary folder keeps the hub's locator file apart from other runs.
    TMPDIR="$WORK/tmp" NO_UPDATE_NOTIFIER=1 FIREBASE_CLI_DISABLE_UPDATE_CHECK=true \
      setsid "$firebase" emulators:start --only "$only" --project demo-horalog \
      > "$WORK/emulator.log" 2>&1 < /dev/null &
    echo $! > "$WORK/pid"
  )
}

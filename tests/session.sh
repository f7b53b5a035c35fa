#!/usr/bin/env bash
# Runs a command inside a private test session: its own X display (Xvfb,
# 1920x1080) and its own PulseAudio daemon with one null sink "Speakers (test)"
# as default output. Exports DISPLAY, PULSE_SERVER and a temporary HOME and
# XDG_RUNTIME_DIR; stops both servers by PID when the command ends, whatever
# its outcome, and exits with the command's status.
set -u

session=$(mktemp -d /tmp/tarno-session.XXXXXX)
xvfb_pid=
pulse_pid=

cleanup() {
  [[ -n "$pulse_pid" ]] && kill "$pulse_pid" 2>/dev/null
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$session"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$session/home/Documents" "$session/run" "$session/pulse/state"
chmod 700 "$session/run"
export HOME="$session/home" XDG_RUNTIME_DIR="$session/run"
export XDG_DOCUMENTS_DIR="$HOME/Documents"

# Display: Xvfb picks a free number and tells it on fd 3.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$session/display" 2>"$session/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s "$session/display" ]] && break
  sleep 0.05
done
if [[ ! -s "$session/display" ]]; then
  echo "session: Xvfb did not start:" >&2; cat "$session/xvfb.log" >&2; exit 1
fi
export DISPLAY=":$(head -n1 "$session/display")"

# Audio: a daemon of our own, reachable only through its socket.
pa="$session/pulse"
cat >"$pa/session.pa" <<PA
.fail
load-module module-native-protocol-unix auth-anonymous=1 socket=$pa/native
load-module module-null-sink sink_name=speakers rate=48000 sink_properties=device.description="Speakers\ (test)"
set-default-sink speakers
PA
# No session bus for the daemon (see PrivatePulse: an autolaunched bus on this
# display would make the test's own daemons refuse to start).
PULSE_RUNTIME_PATH="$pa" PULSE_STATE_PATH="$pa/state" HOME="$pa" DBUS_SESSION_BUS_ADDRESS="unix:path=$pa/no-bus" \
  pulseaudio -n -F "$pa/session.pa" --daemonize=yes --system=false --exit-idle-time=-1 \
  --use-pid-file=yes --log-target=file:"$pa/pa.log" 2>/dev/null
export PULSE_SERVER="unix:$pa/native"
for _ in $(seq 100); do
  pactl info >/dev/null 2>&1 && break
  sleep 0.05
done
pulse_pid=$(cat "$pa/pid" 2>/dev/null || true)
if ! pactl info >/dev/null 2>&1; then
  echo "session: PulseAudio did not start:" >&2; cat "$pa/pa.log" >&2; exit 1
fi

"$@"

#!/usr/bin/env bash
# Runs a command inside a private test session: its own X display (Xvfb,
# 1920x1080) and its own sound server with one null sink "Speakers (test)" as
# default output. Exports DISPLAY, PULSE_SERVER and a temporary HOME and
# XDG_RUNTIME_DIR; stops every server by PID when the command ends, whatever
# its outcome, and exits with the command's status.
#
# TARNO_SOUND_SERVER chooses the sound server: "pulseaudio" (the default) or
# "pipewire" (PipeWire, WirePlumber and pipewire-pulse on a private dbus
# session bus, see support/private-pipewire). It stays exported, so tests
# that start servers of their own start the same kind.
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export TARNO_SOUND_SERVER=${TARNO_SOUND_SERVER:-pulseaudio}
case "$TARNO_SOUND_SERVER" in
  pulseaudio|pipewire) ;;
  *) echo "session: TARNO_SOUND_SERVER must be pulseaudio or pipewire, not '$TARNO_SOUND_SERVER'" >&2; exit 2 ;;
esac

session=$(mktemp -d /tmp/tarno-session.XXXXXX)
xvfb_pid=
pulse_pid=
pipewire_dir=

cleanup() {
  [[ -n "$pulse_pid" ]] && kill "$pulse_pid" 2>/dev/null
  [[ -n "$pipewire_dir" ]] && "$here/support/private-pipewire" stop "$pipewire_dir"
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
# No session bus for the tests (a private PipeWire brings one for its own
# daemons). Without an address libdbus autolaunches a bus on our display,
# which outlives the session where dbus-launch is installed, and where it is
# not, fails and leaks the attempt's buffer into every Qt test's leak check.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$session/run/no-bus"
# Nor the machine's system bus: its session manager may call the test run's
# session locked or not in front, which pauses every hotkey.
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$session/run/no-system-bus"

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

# Audio: a server of our own, reachable only through its socket.
pa="$session/pulse"
if [[ "$TARNO_SOUND_SERVER" == pipewire ]]; then
  pipewire_dir="$pa"
  "$here/support/private-pipewire" start "$pa" || exit 1
  export PULSE_SERVER="unix:$pa/native"
  pactl load-module module-null-sink sink_name=speakers rate=48000 \
    "sink_properties='device.description=\"Speakers (test)\"'" >/dev/null &&
    pactl set-default-sink speakers ||
    { echo "session: PipeWire refused the test sink" >&2; exit 1; }
else
cat >"$pa/session.pa" <<PA
.fail
load-module module-native-protocol-unix auth-anonymous=1 socket=$pa/native
load-module module-null-sink sink_name=speakers rate=48000 sink_properties=device.description="Speakers\ (test)"
set-default-sink speakers
PA
# The session's unreachable bus address (above) keeps it off any bus.
PULSE_RUNTIME_PATH="$pa" PULSE_STATE_PATH="$pa/state" HOME="$pa" \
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
fi

"$@"

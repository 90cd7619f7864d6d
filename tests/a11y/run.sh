#!/usr/bin/env bash
# The panel through the real accessibility stack: a virtual X server, a
# private session bus with the accessibility bus on it, the built panel with
# Qt's AT-SPI bridge switched on, against duradez-sim on loopback. check.py
# reads the panel as a screen reader does and works it: a light by its
# action, another by Tab and Space typed with xdotool; each must reach the
# simulator as a WriteRandom.
#
#   tests/a11y/run.sh DURADEZ DURADEZ_SIM
#
# Exits 77 (skipped), saying why, when a part of the stack is missing here or
# the accessibility bus does not come up; fails instead where
# DURADEZ_REQUIRE_PARTS is set (scripts/test sets it, as for the other tests:
# tests/support/MissingPart.h).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
panel=$1 sim=$2

missing_part() {
  if [ -n "${DURADEZ_REQUIRE_PARTS:-}" ] && [ "$DURADEZ_REQUIRE_PARTS" != 0 ]; then
    echo "FAILED: $1 is not installed, and DURADEZ_REQUIRE_PARTS requires it"
    exit 1
  fi
  echo "SKIPPED: $1 is not installed"
  exit 77
}
for tool in Xvfb dbus-run-session dbus-send xdotool; do
  command -v "$tool" >/dev/null || missing_part "$tool"
done
launcher=
for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
  [ -x "$candidate" ] && launcher=$candidate && break
done
[ -n "$launcher" ] || missing_part "at-spi-bus-launcher (at-spi2-core)"
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || missing_part "pyatspi (python3-pyatspi)"

work=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; wait "${pids[i]}" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

"$sim" --address 127.0.0.1 --port 0 --frozen --write-settings "$work/sim.reg" --log "$work/sim.log" >"$work/sim.out" 2>&1 &
pids+=($!)
for _ in $(seq 300); do [ -s "$work/sim.reg" ] && break; sleep 0.1; done
[ -s "$work/sim.reg" ] || { echo "the simulator did not start"; cat "$work/sim.out"; exit 1; }
{ cat "$work/sim.reg"; echo '"EthernetAdapterID"="lo"'; } >"$work/user.reg"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")

cat >"$work/session.sh" <<'INNER'
#!/usr/bin/env bash
# Inside the private session bus: the accessibility bus, the panel, the check.
"$LAUNCHER" --launch-immediately >"$WORK/atspi.log" 2>&1 &
bus=$!
# The launcher takes the name org.a11y.Bus once it has started the bus, then
# answers GetAddress with the bus's address. The name is asked of the bus
# daemon first: a call to a name nobody owns yet would have the daemon start a
# second launcher from its service file. A launcher that ends first, or a bus
# not up within a minute (only a hang takes that long), cannot run here.
bus_up() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true' &&
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
      2>/dev/null | grep -q 'string "[^"]'
}
up=
for _ in $(seq 600); do
  bus_up && up=1 && break
  kill -0 $bus 2>/dev/null || break
  sleep 0.1
done
if [ -z "$up" ]; then
  if [ -n "${DURADEZ_REQUIRE_PARTS:-}" ] && [ "$DURADEZ_REQUIRE_PARTS" != 0 ]; then
    echo "FAILED: the accessibility bus did not come up, and DURADEZ_REQUIRE_PARTS requires it; the launcher's output:"
    cat "$WORK/atspi.log"
    exit 1
  fi
  echo "SKIPPED: the accessibility bus cannot run here:"
  cat "$WORK/atspi.log"
  exit 77
fi
QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 "$PANEL" >"$WORK/panel.log" 2>&1 &
panel=$!
/usr/bin/python3 "$HERE/check.py" "$WORK/sim.log"
status=$?
kill $panel $bus 2>/dev/null
wait $panel $bus 2>/dev/null
[ $status -eq 0 ] || { echo "--- panel log"; tail -n 30 "$WORK/panel.log"; }
exit $status
INNER
chmod +x "$work/session.sh"

export DURADEZ_REGISTRY=$work/user.reg XDG_CONFIG_HOME=$work LAUNCHER=$launcher PANEL=$panel WORK=$work HERE=$here
export LSAN_OPTIONS=${LSAN_OPTIONS:-}:detect_leaks=0
timeout 300 dbus-run-session -- "$work/session.sh"

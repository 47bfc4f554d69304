# Sourced by the scripts that run the game in a real window: start_display WIDTHxHEIGHT starts
# an Xvfb (it picks a free display number itself, so runs from several checkouts can overlap),
# a window manager (openbox makes full screen and sizes real) and a session bus of its own, as a
# desktop has; stop_display ends them. Without a session bus each program that shows a window
# would start a bus launcher of its own, a fork from a program with threads already running,
# which now and then never returns under the sanitizers.
start_display() {
    local fdfile
    fdfile=$(mktemp)
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
    display_pids=$!
    for _ in $(seq 50); do [ -s "$fdfile" ] && break; sleep 0.1; done
    export DISPLAY=:$(head -n 1 "$fdfile")
    rm -f "$fdfile"
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    openbox >/dev/null 2>&1 &
    display_pids="$display_pids $!"
    local bus
    bus=$(mktemp)
    dbus-daemon --session --fork --nopidfile --print-address=3 --print-pid=4 3>"$bus" 4>"$bus.pid"
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$bus")
    export DBUS_SESSION_BUS_ADDRESS
    display_pids="$display_pids $(head -n 1 "$bus.pid")"
    rm -f "$bus" "$bus.pid"
}

stop_display() {
    # shellcheck disable=SC2086
    kill $display_pids 2>/dev/null || true
}

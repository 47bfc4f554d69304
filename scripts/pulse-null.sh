# Sourced by test.sh: a user-mode PulseAudio with a null output sink and a virtual microphone.
start_null_pulse() {
    command -v pulseaudio >/dev/null || return 1
    # One sound server per test run, so that runs from several checkouts do not stop each other's.
    export XDG_RUNTIME_DIR=/tmp/kolvey-pa-$(id -u)-$$ KOLVEY_PA_HOME=/tmp/kolvey-pa-$(id -u)-$$/home
    mkdir -p -m 700 "$XDG_RUNTIME_DIR" "$KOLVEY_PA_HOME"
    HOME=$KOLVEY_PA_HOME pulseaudio --kill >/dev/null 2>&1 || true
    HOME=$KOLVEY_PA_HOME pulseaudio --daemonize=yes --exit-idle-time=-1 --disallow-exit -n \
        --load="module-native-protocol-unix auth-anonymous=1" \
        --load="module-null-sink sink_name=out rate=48000 channels=2" \
        --load="module-always-sink" >/dev/null 2>&1 || return 1
    HOME=$KOLVEY_PA_HOME pactl load-module module-null-sink sink_name=mic_feed rate=16000 channels=1 >/dev/null 2>&1 || true
    HOME=$KOLVEY_PA_HOME pactl load-module module-remap-source master=mic_feed.monitor source_name=virtual_mic >/dev/null 2>&1 || true
    export KOLVEY_NULL_SINK=1
}

stop_null_pulse() {
    [ -n "${KOLVEY_PA_HOME:-}" ] && HOME=$KOLVEY_PA_HOME pulseaudio --kill >/dev/null 2>&1 || true
    [ -n "${XDG_RUNTIME_DIR:-}" ] && [[ "$XDG_RUNTIME_DIR" == /tmp/kolvey-pa-* ]] && rm -rf "$XDG_RUNTIME_DIR" || true
}

#!/bin/sh
# xvfb.sh start|stop <dir>: one Xvfb for a test run; it picks a free display
# and writes its number to <dir>/display.
set -e
dir=$2
case $1 in
start)
    mkdir -p "$dir"
    rm -f "$dir/display" "$dir/pid"
    Xvfb -displayfd 3 -nolisten tcp -screen 0 800x600x24 3>"$dir/display" >"$dir/log" 2>&1 &
    echo $! >"$dir/pid"
    i=0
    while [ ! -s "$dir/display" ]; do
        i=$((i + 1))
        [ $i -lt 100 ] || { cat "$dir/log"; exit 1; }
        sleep 0.1
    done
    echo "Xvfb on :$(cat "$dir/display")"
    ;;
stop)
    [ -f "$dir/pid" ] && kill "$(cat "$dir/pid")" 2>/dev/null || true
    rm -f "$dir/display" "$dir/pid"
    ;;
esac

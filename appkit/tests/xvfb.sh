#!/bin/sh
# xvfb.sh start|stop <dir>: one Xvfb for a test run; it picks a free display
# and writes its number to <dir>/display.  A pasteboard server runs beside it
# for the run, and the distributed notification server: started on demand by
# a test instead, the pasteboard server would end with that test's process
# group while other tests still talk to it, and tests starting at once would
# each launch a notification server.  The three get none of the run's
# descriptors beyond the standard ones: one inherited from a lock that the
# run was started under (flock) would keep the lock held for as long as they
# live, also past a missed stop.  The server never resets: by default it
# resets whenever its last client leaves, and a test connecting meanwhile
# has its connection closed ("Unable to connect to X Server").
set -e
dir=$2
case $1 in
start)
    mkdir -p "$dir"
    rm -f "$dir/display" "$dir/pid" "$dir/gpbs.pid" "$dir/gdnc.pid"
    Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 800x600x24 3>"$dir/display" >"$dir/log" 2>&1 \
        4>&- 5>&- 6>&- 7>&- 8>&- 9>&- &
    echo $! >"$dir/pid"
    i=0
    while [ ! -s "$dir/display" ]; do
        i=$((i + 1))
        [ $i -lt 100 ] || { cat "$dir/log"; exit 1; }
        sleep 0.1
    done
    echo "Xvfb on :$(cat "$dir/display")"
    if command -v gpbs >/dev/null 2>&1; then
        DISPLAY=":$(cat "$dir/display")" setsid gpbs --no-fork >"$dir/gpbs.log" 2>&1 \
            3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&- &
        echo $! >"$dir/gpbs.pid"
        if command -v gdnc >/dev/null 2>&1; then
            setsid gdnc --no-fork >"$dir/gdnc.log" 2>&1 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&- &
            echo $! >"$dir/gdnc.pid"
        fi
        # Until its name is published (base64 of GNUstepGSPasteboardServer).
        name=/tmp/GNUstepSecure$(id -u)/NSMessagePort/names/R05Vc3RlcEdTUGFzdGVib2FyZFNlcnZlcg==
        i=0
        while [ ! -e "$name" ] && [ $i -lt 50 ]; do
            i=$((i + 1))
            sleep 0.1
        done
    fi
    ;;
stop)
    [ -f "$dir/gpbs.pid" ] && kill "$(cat "$dir/gpbs.pid")" 2>/dev/null || true
    [ -f "$dir/gdnc.pid" ] && kill "$(cat "$dir/gdnc.pid")" 2>/dev/null || true
    [ -f "$dir/pid" ] && kill "$(cat "$dir/pid")" 2>/dev/null || true
    rm -f "$dir/display" "$dir/pid" "$dir/gpbs.pid" "$dir/gdnc.pid"
    ;;
esac

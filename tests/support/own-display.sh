#!/bin/sh
# own-display.sh <command> [argument ...]: runs a graphical test with an X
# display, a pasteboard server and a notification server of its own, so
# that graphical tests run side by side and share none of them: a new Xvfb
# that picks a free display number, which DISPLAY names and
# $KEL_XVFB_DIR/display holds (KEL_XVFB_DIR becomes a folder of this run,
# inside the test's home); TEMP (GNUstep's temporary folder, where it keeps
# the names of its message ports), TMP and TMPDIR a private folder of this
# run, so that only the test's programs find these servers and the names
# the test publishes.  The servers end with the command, whose exit status
# is the script's.  Listing a GoogleTest program's tests needs no display.
case " $* " in
*" --gtest_list_tests "*) exec "$@" ;;
esac

dir=$(mktemp -d "${KEL_TEST_HOME:-${TMPDIR:-/tmp}}/display.XXXXXX") || exit 1
# Message ports are sockets under TEMP, and a socket's path has at most
# 107 bytes: beside the test homes when that is short enough.
tmp=
if [ -n "$KEL_TEST_HOME" ]; then
    tmp=$(mktemp -d "$(dirname "$KEL_TEST_HOME")/gui.XXXXXX") || exit 1
    if [ ${#tmp} -gt 64 ]; then
        rmdir "$tmp"
        tmp=
    fi
fi
[ -n "$tmp" ] || tmp=$(mktemp -d /tmp/kel-gui.XXXXXX) || exit 1

server=
servers=
stop() {
    for pid in $servers $server; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    rm -rf "$dir" "$tmp"
}
trap 'stop; exit 130' INT
trap 'stop; exit 143' TERM
fail() {
    echo "own-display.sh: $1" >&2
    for log in "$dir"/*.log; do
        echo "--- $(basename "$log"):" >&2
        cat "$log" >&2
    done
    ls -la "$tmp/NSMessagePort/names" >&2 2>/dev/null
    stop
    exit 1
}

# Without -noreset the server resets whenever its last client leaves, and
# drops a client that connects meanwhile (a test's next child process).
# No descriptor beyond the standard ones: one inherited from a lock that the
# test was started under would stay held for as long as a server lives.
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 800x600x24 3>"$dir/display" >"$dir/xvfb.log" \
    2>&1 4>&- 5>&- 6>&- 7>&- 8>&- 9>&- &
server=$!
i=0
while [ ! -s "$dir/display" ]; do
    kill -0 "$server" 2>/dev/null || fail "Xvfb did not start"
    # 20 s: a loaded machine.
    [ $i -lt 400 ] || fail "Xvfb did not start"
    i=$((i + 1))
    sleep 0.05
done
DISPLAY=":$(cat "$dir/display")"
KEL_XVFB_DIR=$dir
TEMP=$tmp
TMP=$tmp
TMPDIR=$tmp
export DISPLAY KEL_XVFB_DIR TEMP TMP TMPDIR

# Started by a test on demand instead, a server would outlive it, or end
# with its display while another program still talks to it.  They are the
# platform's programs, not under test: without the sanitizers' preloads.
# Each has user defaults of its own: a lock of the test's defaults left by
# a process that ended holding it stalls whoever reads them until GNUstep
# breaks it, 20 s later.  One after the other, each once the last one's
# name is published.
names=$tmp/NSMessagePort/names
start() { # <server> <published name, base64>: starts it and waits for its name
    mkdir -p "$dir/$1/Defaults" "$dir/$1/Library"
    printf 'GNUSTEP_USER_DEFAULTS_DIR=%s\nGNUSTEP_USER_DIR_LIBRARY=%s\nGNUSTEP_USER_CONFIG_FILE=%s\n' \
        "$dir/$1/Defaults" "$dir/$1/Library" "$dir/$1/user.conf" >"$dir/$1/GNUstep.conf"
    GNUSTEP_CONFIG_FILE=$dir/$1/GNUstep.conf env -u LD_PRELOAD "$1" --no-fork >"$dir/$1.log" 2>&1 \
        3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&- &
    started=$!
    servers="$started $servers"
    i=0
    while [ ! -e "$names/$2" ]; do
        kill -0 "$started" 2>/dev/null || fail "$1 did not start"
        [ $i -lt 400 ] || fail "$1 did not publish its name in 20 s"
        i=$((i + 1))
        sleep 0.05
    done
}
# The names are base64 of GDNCServer and GNUstepGSPasteboardServer.
start gdnc R0ROQ1NlcnZlcg==
start gpbs R05Vc3RlcEdTUGFzdGVib2FyZFNlcnZlcg==

"$@"
status=$?
stop
exit $status

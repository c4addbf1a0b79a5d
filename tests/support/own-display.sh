#!/bin/sh
# own-display.sh <command> [argument ...]: runs a graphical test on an X
# display of its own, so that graphical tests run side by side: a new Xvfb
# that picks a free display number, which DISPLAY names and
# $KEL_XVFB_DIR/display holds (KEL_XVFB_DIR becomes a folder of this run,
# inside the test's home).  The server ends with the command, whose exit
# status is the script's.  Listing a GoogleTest program's tests needs no
# display.
case " $* " in
*" --gtest_list_tests "*) exec "$@" ;;
esac

dir=$(mktemp -d "${KEL_TEST_HOME:-${TMPDIR:-/tmp}}/display.XXXXXX") || exit 1
# Without -noreset the server resets whenever its last client leaves, and
# drops a client that connects meanwhile (a test's next child process).
# No descriptor beyond the standard ones: one inherited from a lock that the
# test was started under would stay held for as long as the server lives.
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 800x600x24 3>"$dir/display" >"$dir/log" 2>&1 \
    4>&- 5>&- 6>&- 7>&- 8>&- 9>&- &
server=$!
stop() {
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    rm -rf "$dir"
}
trap 'stop; exit 130' INT
trap 'stop; exit 143' TERM

i=0
while [ ! -s "$dir/display" ]; do
    if ! kill -0 "$server" 2>/dev/null || [ $i -ge 200 ]; then
        echo "own-display.sh: Xvfb did not start:" >&2
        cat "$dir/log" >&2
        stop
        exit 1
    fi
    i=$((i + 1))
    sleep 0.05
done
DISPLAY=":$(cat "$dir/display")"
KEL_XVFB_DIR=$dir
export DISPLAY KEL_XVFB_DIR

"$@"
status=$?
stop
exit $status

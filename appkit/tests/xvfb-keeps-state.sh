#!/bin/sh
# xvfb-keeps-state.sh [<dir>]: the Xvfb whose number <dir>/display holds
# (without <dir>, the test's own display in $KEL_XVFB_DIR) keeps what a
# client left on it after that client, its last one, is gone.  A server
# that resets then drops the root window's properties, and closes the
# connections of the test's programs that start meanwhile.
set -e
DISPLAY=":$(cat "${1:-$KEL_XVFB_DIR}/display")"
export DISPLAY
value="kept-$$"
xprop -root -f KEL_XVFB_PROBE 8s -set KEL_XVFB_PROBE "$value"
# Time for a reset to begin once the client above has left.
sleep 0.2
seen=$(xprop -root KEL_XVFB_PROBE)
echo "$seen"
[ "$seen" = "KEL_XVFB_PROBE(STRING) = \"$value\"" ]

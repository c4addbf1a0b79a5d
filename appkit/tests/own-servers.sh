#!/bin/sh
# own-servers.sh <own-display.sh> <pasteboard probe>: two graphical tests
# at the same time each talk to a pasteboard server of their own, and the
# one that ends first takes nothing of the other's with it.
set -e
display=$1
probe=$2
work=$KEL_TEST_HOME/own-servers
rm -rf "$work"
mkdir -p "$work"

# The first test puts its text, waits until the second has put its own and
# ended, and reads the pasteboard again.
sh "$display" sh -c '
    "$1" put first || exit 1
    : >"$2/first-put"
    i=0
    while [ ! -e "$2/second-done" ]; do
        [ $i -lt 1200 ] || exit 1
        i=$((i + 1))
        sleep 0.05
    done
    "$1" get' own-servers "$probe" "$work" >"$work/first.out" 2>"$work/first.err" &
first=$!
i=0
while [ ! -e "$work/first-put" ]; do
    kill -0 $first 2>/dev/null || break
    [ $i -lt 1200 ] || break
    i=$((i + 1))
    sleep 0.05
done
status=0
sh "$display" sh -c '"$1" put second && "$1" get' own-servers "$probe" >"$work/second.out" \
    2>"$work/second.err" || status=1
: >"$work/second-done"
wait $first || status=1
echo "first test reads: $(cat "$work/first.out")"
echo "second test reads: $(cat "$work/second.out")"
[ $status -eq 0 ] || { cat "$work/first.err" "$work/second.err"; exit 1; }
[ "$(cat "$work/first.out")" = first ] && [ "$(cat "$work/second.out")" = second ]

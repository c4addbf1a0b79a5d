#!/bin/sh
# gui-probe.sh <program> [arguments...]: runs a graphical program on the
# test run's Xvfb with the probe bundle loaded last among the user bundles
# ($KEL_USER_BUNDLES, separated by spaces), under timeout, after making the
# fixture files in "$KEL_TEST_HOME/files".
set -e
DISPLAY=":$(cat "$KEL_XVFB_DIR/display")"
export DISPLAY
if [ -n "$KEL_SKIP_AS_ROOT" ] && [ "$(id -u)" = 0 ]; then
    echo "SKIP: $KEL_SKIP_AS_ROOT"
    exit 0
fi
files=$KEL_TEST_HOME/files
rm -rf "$files"
mkdir -p "$files/folder.tcl"
printf 'string cat answer [expr {6 * 7}]\n' >"$files/hello.tcl"
cp "$files/hello.tcl" "$files/with space é.tcl"
printf 'x\n' >"$files/notes.xyz"
printf 'set y 1\n' >"$files/secret.tcl"
chmod 000 "$files/secret.tcl"
bundles=
for b in $KEL_USER_BUNDLES; do bundles="$bundles\"$b\", "; done
program=$1
shift
exec timeout -k 5 60 "$program" "$@" -GSSuppressAppIcon YES \
    -GSAppKitUserBundles "($bundles\"$KEL_PROBE_BUNDLE\")"

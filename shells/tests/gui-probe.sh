#!/bin/sh
# gui-probe.sh <program> [arguments...]: runs a graphical program on the
# test's Xvfb ($KEL_XVFB_DIR/display) with the probe bundle loaded last among the user bundles
# ($KEL_USER_BUNDLES, separated by spaces), under timeout, after making the
# fixture files in "$KEL_TEST_HOME/files".  With $KEL_PROBE_BELLS, the
# listener $KEL_BELL_LISTENER counts the bells rung on the display ("BELLS: n").
# With $KEL_HIDE_FRAMEWORK (a name such as KelPerl), the program loads its
# core from a folder of the test's own that links every framework of the
# build ($KEL_FRAMEWORKS) but that one, so the frameworks it finds beside its
# core, and under that folder as its library root, lack it.  With $KEL_PROBE_FIRST_RUN, the program starts as on its
# first run: no stored defaults and no list of services (whose making runs
# the run loop while the program starts).
set -e
DISPLAY=":$(cat "$KEL_XVFB_DIR/display")"
export DISPLAY
if [ -n "$KEL_SKIP_AS_ROOT" ] && [ "$(id -u)" = 0 ]; then
    echo "SKIP: $KEL_SKIP_AS_ROOT"
    exit 0
fi
if [ -n "$KEL_PROBE_FIRST_RUN" ]; then
    rm -rf "$KEL_TEST_HOME/Defaults" "$KEL_TEST_HOME/Library/Services"
    mkdir -p "$KEL_TEST_HOME/Defaults"
fi
files=$KEL_TEST_HOME/files
rm -rf "$files"
mkdir -p "$files/folder.tcl"
printf 'string cat answer [expr {6 * 7}]\n' >"$files/hello.tcl"
cp "$files/hello.tcl" "$files/with space é.tcl"
printf 'print "answer", 6 * 7, "\\n";\n' >"$files/hello.pl"
printf 'x\n' >"$files/notes.xyz"
printf 'set y 1\n' >"$files/secret.tcl"
chmod 000 "$files/secret.tcl"
if [ -n "$KEL_HIDE_FRAMEWORK" ]; then
    root=$KEL_TEST_HOME/root
    rm -rf "$root"
    mkdir -p "$root/Frameworks"
    for framework in "$KEL_FRAMEWORKS"/*.framework; do
        [ "$(basename "$framework")" = "$KEL_HIDE_FRAMEWORK.framework" ] ||
            ln -s "$framework" "$root/Frameworks/"
    done
    libraries=$root/Frameworks/KelCore.framework/Versions/A
    libraries=$libraries:$root/Frameworks/KelAppKit.framework/Versions/A
    LD_LIBRARY_PATH=$libraries${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
    VARNEL_LIBRARY=$root
    export LD_LIBRARY_PATH VARNEL_LIBRARY
fi
bundles=
for b in $KEL_USER_BUNDLES; do bundles="$bundles\"$b\", "; done
program=$1
shift
if [ -z "$KEL_PROBE_BELLS" ]; then
    exec timeout -k 5 60 "$program" "$@" -GSSuppressAppIcon YES \
        -GSAppKitUserBundles "($bundles\"$KEL_PROBE_BUNDLE\")"
fi
# The bells the program rings, heard by a listener on the display: it ends
# once it heard $KEL_PROBE_BELLS of them (or after 30 s).
bells=$KEL_TEST_HOME/bells
: >"$bells"
"$KEL_BELL_LISTENER" 30 "$KEL_PROBE_BELLS" >"$bells" &
listener=$!
while ! grep -q LISTENING "$bells"; do
    kill -0 $listener 2>/dev/null || break
    sleep 0.1
done
status=0
timeout -k 5 60 "$program" "$@" -GSSuppressAppIcon YES \
    -GSAppKitUserBundles "($bundles\"$KEL_PROBE_BUNDLE\")" || status=$?
wait $listener || true
echo "BELLS: $(grep -c '^BELL$' "$bells")"
exit $status

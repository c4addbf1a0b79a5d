# Sourced by the build and test scripts: `phase <name> <command...>` runs
# the command and prints how long it took; with KEL_PHASE_TIMES naming a
# file (.ci/run sets it), the time is noted there too.
phase() {
    local name=$1 start=$SECONDS
    shift
    "$@"
    local took=$((SECONDS - start))
    printf '%s: %d min %d s\n' "$name" $((took / 60)) $((took % 60))
    if [ -n "${KEL_PHASE_TIMES:-}" ]; then
        printf '%s %d\n' "$name" "$took" >>"$KEL_PHASE_TIMES"
    fi
}

# Sourced by a tcltest file whose cases each run an application under real
# input from the X server, in a tclsh of its own ended by a timeout if it
# hangs: DISPLAY set to the run's own display, ::helpers (xevents.tcl and
# an editor) for the application's script to start with, and `app`.
set f [open [file join $env(KEL_XVFB_DIR) display]]
set env(DISPLAY) :[string trim [read $f]]
close $f

set f [open [file join [file dirname [file normalize [info script]]] xevents.tcl]]
set helpers [read $f]
close $f
append helpers {
    # An editor of its own interpreter (the script's own would show the
    # script's output in its window).
    proc editor {text} {
        set e [ZNEditWInteractor runForInterp: [[ZNKelTclInterp alloc] init]]
        [$e editView] setString: $text
        return $e
    }
}

# Runs `script` after the helpers as the script file `name` of a new tclsh
# (an interpreter made beside a script read from standard input would read
# it too), ended after `seconds`; its output and how it ended.
proc app {name script {seconds 60}} {
    set file [file join $::env(KEL_TEST_HOME) $name]
    set f [open $file w]
    puts $f "$::helpers\n$script"
    close $f
    set status 0
    if {[catch {exec -ignorestderr timeout -k 5 $seconds [info nameofexecutable] $file \
            -GSSuppressAppIcon YES 2>@1} out options]} {
        set status [lindex [dict get $options -errorcode] end]
    }
    return "$out\nstatus: $status"
}

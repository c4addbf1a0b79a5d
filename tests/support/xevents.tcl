# Sourced by an application that a graphical test drives with real input
# from the X server (xdotool): the centre of a view's rectangle on the X
# screen, xdotool started beside the application, and steps run one after
# the other on its run loop, each waiting (up to 6 s) until its condition
# holds.  The last step done, the application prints "steps: done" and ends.
package require KelTcl
# What the application printed shows even when it is ended for hanging.
fconfigure stdout -buffering line

proc centre {view rect} {
    lassign [$view convertRect: $rect toView: nil] origin size
    lassign [[$view window] frame] wo
    lassign [[[$view window] screen] frame] so ss
    set x [expr {int([lindex $wo 0] + [lindex $origin 0] + [lindex $size 0] / 2)}]
    set y [expr {int([lindex $ss 1] - ([lindex $wo 1] + [lindex $origin 1] + [lindex $size 1] / 2))}]
    return "$x $y"
}
proc xdo {args} { exec sh -c "(xdotool $args) >/dev/null 2>&1" & }
# A press held a moment: a text view's tracking can miss a release that
# comes with its press.
proc click {view rect} { xdo mousemove {*}[centre $view $rect] mousedown 1 sleep 0.1 mouseup 1 }
set ::steps {}
proc step {condition script} { lappend ::steps [list $condition $script] }
# Whether `ms` milliseconds passed since the last step ran: a person's pause.
set ::last [clock milliseconds]
proc since {ms} { expr {[clock milliseconds] - $::last >= $ms} }
proc nextStep {{tries 0}} {
    if {![llength $::steps]} { puts "steps: done"; flush stdout; exit 0 }
    lassign [lindex $::steps 0] condition script
    if {![uplevel #0 [list expr $condition]]} {
        if {$tries > 20} { puts "steps: timed out waiting for $condition"; exit 1 }
        ::appkit::after [list nextStep [incr tries]] 0.3
        return
    }
    set ::steps [lrange $::steps 1 end]
    set ::last [clock milliseconds]
    uplevel #0 $script
    ::appkit::after nextStep 0.3
}

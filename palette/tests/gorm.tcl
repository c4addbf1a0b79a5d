# Helpers for tests of the palette (palette.test and inspectors.test use
# them): Gorm under the test run's Xvfb with the palette and a Tcl script
# that Gorm's Tcl interpreter runs once the editor started.  The script
# notes what it finds (`check name value`); the notes are printed together
# at the end, apart from anything logged.
package require tcltest
namespace import ::tcltest::*

set f [open [file join $env(KEL_XVFB_DIR) display]]
set env(DISPLAY) :[string trim [read $f]]
close $f
set work $env(KEL_PALETTE_WORK)
file mkdir $work
set env(HOME) [file join $work home]
file mkdir $env(HOME)

set prelude {
    set ::notes {}
    proc check {name value} { lappend ::notes "$name=$value" }
    set app [NSApplication sharedApplication]
    proc palette {} {
        set manager [$::app palettesManager]
        set palettes [$manager valueForKey: palettes]
        for {set i 0} {$i < [$palettes count]} {incr i} {
            set p [$palettes objectAtIndex: $i]
            if {[[$p class] description] eq "KelPalette"} { return $p }
        }
        error "no KelPalette among the palettes"
    }
    # A new untitled document, the active one.
    proc newDocument {} {
        [NSDocumentController sharedDocumentController] newDocument: nil
        return [$::app activeDocument]
    }
    # Pretends the user is drawing a connection to `destination`.
    proc connecting {destination} {
        $::app setValue: $destination forKey: connectDestination
        $::app setValue: [NSNumber numberWithBool: 1] forKey: isConnecting
    }
    proc notConnecting {} {
        $::app setValue: [NSNumber numberWithBool: 0] forKey: isConnecting
        $::app setValue: nil forKey: connectDestination
    }
    # Makes an event current that holds the Alternate key (1) or no key (0),
    # as if the user pressed or released it.
    proc alternate {held} {
        set e [NSEvent otherEventWithType: 15 location: {0 0} modifierFlags: [expr {$held ? 0x80000 : 0}] \
            timestamp: 0 windowNumber: 0 context: nil subtype: 0 data1: 0 data2: 0]
        $::app postEvent: $e atStart: 1
        $::app nextEventMatchingMask: 0xffffffff untilDate: [NSDate distantPast] \
            inMode: NSDefaultRunLoopMode dequeue: 1
    }
}

# Runs Gorm with the palette (or the palette bundle given) and `script`
# (run half a second after the editor started); its output, standard error
# included.
proc gorm {name script {palette ""}} {
    if {$palette eq ""} { set palette $::env(KEL_PALETTE) }
    set file [file join $::work $name.tcl]
    set f [open $file w]
    puts $f $::prelude
    puts $f [list ::appkit::after "if {\[catch {$script} err\]} {check ERROR \$err}
        puts \[join \$::notes \\n\]; flush stdout; exit 0" 0.5]
    close $f
    catch {exec -ignorestderr timeout -k 5 240 $::env(KEL_GORM) -GSSuppressAppIcon YES \
        -UserPalettes "(\"$palette\")" -KelPaletteStartScript $file \
        -NSUseRunningCopy NO 2>@1} out
    return $out
}

# Helpers for tests of the palette (inspectors.test uses them): Gorm under the test run's Xvfb with
# the palette and a Tcl script that Gorm's Tcl interpreter runs once the
# editor started.  The script notes what it finds (`check name value`); the
# notes are printed together at the end, apart from anything logged.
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
}

# Runs Gorm with the palette and `script` (run half a second after the
# editor started); its output, standard error included.
proc gorm {name script} {
    set file [file join $::work $name.tcl]
    set f [open $file w]
    puts $f $::prelude
    puts $f [list ::appkit::after "if {\[catch {$script} err\]} {check ERROR \$err}
        puts \[join \$::notes \\n\]; flush stdout; exit 0" 0.5]
    close $f
    catch {exec -ignorestderr timeout -k 5 240 $::env(KEL_GORM) -GSSuppressAppIcon YES \
        -UserPalettes "(\"$::env(KEL_PALETTE)\")" -KelPaletteStartScript $file \
        -NSUseRunningCopy NO 2>@1} out
    return $out
}

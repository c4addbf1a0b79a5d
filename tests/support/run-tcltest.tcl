# Runs a tcltest file so that its exit status tells its verdict (tcltest's
# cleanupTests leaves it 0 whatever failed):
#
#   tclsh8.6 run-tcltest.tcl <file> ?argument ...?
#       The file, given the arguments as its argv (tcltest's options such as
#       -match and -verbose among them).  Exit status 1 when a case failed,
#       when the file ended in an error, or when the options left no case to
#       run and none was skipped for a constraint (a -match that names no case).
#
#   tclsh8.6 run-tcltest.tcl -alone <file> ?argument ...?
#       Every case of the file alone: each id run with -match in a process of
#       its own.  Exit status 1 unless each passes there (or is skipped for a
#       constraint), naming the cases that do not.

namespace eval ::runTcltest {
    variable self [file normalize [info script]]
    # The counts of the file's last cleanupTests, or none before it ran.
    variable counts {}
    variable constraintSkips {}
}

# Passes `arguments` to `file` as its command line.
proc ::runTcltest::setArguments {file arguments} {
    set ::argv0 $file
    set ::argv $arguments
    set ::argc [llength $arguments]
}

# Sources the file with the case command `test` replaced by one that lists
# the ids; the ids in the order of the file.  A file that exits on its own
# would end the listing with none of its cases run: that is an error.
proc ::runTcltest::caseIds {file arguments} {
    setArguments $file $arguments
    variable ids {}
    package require tcltest 2
    rename ::tcltest::test ::runTcltest::realTest
    proc ::tcltest::test {name args} { lappend ::runTcltest::ids $name; return }
    proc ::tcltest::cleanupTests args {}
    rename ::exit ::runTcltest::realExit
    proc ::exit args { error "the file calls exit: the runner gives the verdict" }
    try {
        uplevel #0 [list source $file]
    } finally {
        rename ::exit {}
        rename ::runTcltest::realExit ::exit
    }
    return $ids
}

# A -match pattern that matches `id` only.
proc ::runTcltest::exactly {id} {
    string map {\\ \\\\ * \\* ? \\? [ \\[ ] \\]} $id
}

proc ::runTcltest::runAlone {file arguments} {
    variable self
    if {[catch {caseIds $file $arguments} ids]} {
        puts stderr "cannot list the cases of $file: $ids"
        exit 1
    }
    if {[llength $ids] == 0} {
        puts stderr "$file has no cases"
        exit 1
    }
    set failed {}
    foreach id $ids {
        set command [list [info nameofexecutable] $self $file {*}$arguments -match [exactly $id]]
        set status [catch {exec {*}$command 2>@1} output options]
        set line [lindex [regexp -inline -line {Total\t.*$} $output] 0]
        if {$status || ![regexp {Passed\t1\t} $line] && ![regexp {Skipped for a constraint} $output]} {
            lappend failed $id
            puts "==== $id alone:\n$output\n"
        }
    }
    set n [llength $ids]
    if {[llength $failed]} {
        puts "[file tail $file]: [llength $failed] of $n cases fail alone: $failed"
        exit 1
    }
    puts "[file tail $file]: each of $n cases passes alone"
    exit 0
}

proc ::runTcltest::run {file arguments} {
    setArguments $file $arguments
    package require tcltest 2
    # Called by cleanupTests before it resets the counts.
    proc ::tcltest::cleanupTestsHook {} {
        variable ::tcltest::numTests
        variable ::tcltest::skippedBecause
        set ::runTcltest::counts [array get numTests]
        set ::runTcltest::constraintSkips {}
        foreach {constraint n} [array get skippedBecause] {
            if {$constraint ni {userSpecifiedNonMatch userSpecifiedSkip}} {
                lappend ::runTcltest::constraintSkips $constraint
            }
        }
    }
    uplevel #0 [list source $file]
    variable counts
    if {![llength $counts]} {
        ::tcltest::cleanupTests
    }
    array set n $counts
    if {$n(Failed) > 0} {
        exit 1
    }
    variable constraintSkips
    if {$n(Passed) == 0} {
        if {[llength $constraintSkips]} {
            puts "Skipped for a constraint: [lsort $constraintSkips]"
            exit 0
        }
        puts stderr "[file tail $file]: no case ran"
        exit 1
    }
    exit 0
}

if {[lindex $argv 0] eq "-alone"} {
    ::runTcltest::runAlone [lindex $argv 1] [lrange $argv 2 end]
} elseif {[llength $argv]} {
    ::runTcltest::run [lindex $argv 0] [lrange $argv 1 end]
} else {
    puts stderr "usage: tclsh8.6 [info script] ?-alone? file ?argument ...?"
    exit 2
}

# Run by keltclsh: Perl text evaluated through the core by the language's
# name; a Perl die arrives as a Tcl error carrying Perl's message.
set pl [ZNInterp getDefaultInterpForLanguageName: Perl]
set v [$pl evalString: {join '-', map { $_ * $_ } 1 .. 3}]
if {[$v representation] ne {'1-4-9'}} { puts "value: [$v representation]"; exit 1 }
if {![catch {$pl evalString: {die "bad input\n"}} err] || ![string match "*bad input*" $err]} {
    puts "error: $err"
    exit 1
}
puts ok
exit 0

# Run by keltclsh: Python text evaluated through the core by the language's
# name; a Python error arrives as a Tcl error carrying Python's report.
set py [ZNInterp getDefaultInterpForLanguageName: Py]
set v [$py evalString: "'-'.join(\['a', 'b'\])"]
if {[$v representation] ne {'a-b'}} { puts "value: [$v representation]"; exit 1 }
if {![catch {$py evalString: "1/0"} err] || ![string match *ZeroDivisionError* $err]} {
    puts "error: $err"
    exit 1
}
puts ok
exit 0

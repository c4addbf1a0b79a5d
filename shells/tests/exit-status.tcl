# Run by keltclsh: the bridge is installed, the interpreter is the default
# one, and the script's exit status is the process's.
if {![llength [info commands ::keltcl::config]]} { puts "no bridge"; exit 1 }
if {$argv ne {one two}} { puts "argv: $argv"; exit 1 }
set n [NSNumber numberWithInt: 41]
puts "sum=[expr {[$n intValue] + 1}]"
puts "interp=[string match *ZNKelTclInterp* $interp]"
exit 3

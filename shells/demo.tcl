# A short tour of the Tcl bridge: objects, messages, strings, arrays,
# dictionaries and a readable error.
set s [@ "hello world"]
puts "string: [$s uppercaseString] has [$s length] characters"
set n [NSNumber numberWithDouble: 2.5]
puts "number: [$n doubleValue]"
set a [@arr {one two three}]
puts "array count: [$a count]"
@foreach x $a { puts "  item: $x" }
set d [@dict {name Kel version 5.1}]
puts "dict: [$d objectForKey: name]"
puts "object: [[NSObject new] description]"
if {[catch {$s noSuchMessage} err]} { puts "error: $err" }

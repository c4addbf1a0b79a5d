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

# A class written in Tcl, whose method Objective-C calls back: the array
# sorts itself with the Tcl comparison.
class Word NSObject {NSString *text;} {
    + (id)withText:(NSString *)t { set w [[$self alloc] init]; ivarset $w text $t; return $w }
    - (NSString *)text { return $text }
    - (long)compareLength:(id)other {
        set a [$text length]; set b [[$other text] length]
        expr {$a < $b ? -1 : ($a > $b ? 1 : 0)}
    }
}
set words [NSMutableArray array]
foreach t {banana fig apple kiwi} { $words addObject: [Word withText: $t] }
set sorted [$words sortedArrayUsingSelector: compareLength:]
puts -nonewline "sorted by length:"
@foreach w $sorted { puts -nonewline " [$w text]" }
puts ""

# A line of Python, evaluated through the core by the language's name.
set py [ZNInterp getDefaultInterpForLanguageName: Py]
puts "python: [[$py evalString: {', '.join(str(i * i) for i in range(5))}] representation]"
set pl [ZNInterp getDefaultInterpForLanguageName: Perl]
puts "perl: [[$pl evalString: {join ', ', map { $_ * $_ } 0 .. 4}] representation]"

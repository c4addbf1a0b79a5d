# Run by keltclsh: Python's Info describes a method and instance variables
# that a script (here Tcl) defined.
package require KelTcl
namespace import ::keltcl::*

class KPIShape NSObject {int sides; id label;} {
    - (int)scaled:(int)factor by:(double)extra { expr {$factor * 2} }
}
set py [ZNInterp getDefaultInterpForLanguageName: Py]
$py evalString: {import KelPy}
$py evalString: {cls = KelPy.class_get('KPIShape')}
set v [$py evalString: {repr([
    KelPy.Info.argnames(cls, 'scaled:by:'), KelPy.Info.argtypes(cls, 'scaled:by:'),
    KelPy.Info.body(cls, 'scaled:by:'), KelPy.Info.language(cls, 'scaled:by:'),
    KelPy.Info.ivartype(cls, 'sides'), KelPy.Info.ivartype(cls, 'label'),
    KelPy.Info.methods(cls, name=1), KelPy.Info.ivars(cls, name=1)])}]
set expected {[('self', '_cmd', 'factor', 'extra'), ('int', 'id', 'SEL', 'int', 'double'),\
 ' expr {$factor * 2}', 'KelTcl', 'int sides', 'id label', ('scaled:by:',), ('sides', 'label')]}
# The representation of a Python str is its repr, in double quotes here.
set got [$v representation]
if {$got ne "\"$expected\""} {
    puts "got:      $got"
    puts "expected: $expected"
    exit 1
}
puts ok
exit 0

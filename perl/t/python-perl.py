"""Run by python3: Perl text evaluated through the core by the language's
name, in a host whose own thread keys are not Perl's; a Perl die arrives
as a Python error carrying Perl's message."""
import sys

import KelPy

perl = KelPy.lookup("ZNInterp").getDefaultInterpForLanguageName_("Perl")
value = perl.evalString_("join '+', 1 .. 4")
if value.representation() != "'1+2+3+4'":
    sys.exit("value: %s" % value.representation())
try:
    perl.evalString_("die qq{from perl\\n}")
    sys.exit("no error")
except KelPy.KelPyException as error:
    if "from perl" not in str(error):
        sys.exit("error: %s" % error)
print("ok")

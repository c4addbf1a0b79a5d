"""A short tour of the Python bridge: objects, messages, strings, an array,
a dictionary and a readable error.  Run with /usr/bin/python3 and
PYTHONPATH=build/Frameworks/KelPy.framework/Versions/Current."""
import KelPy

s = KelPy.obj("hello world")
print("string:", s.uppercaseString(), "has", s.length(), "characters")
n = KelPy.lookup("NSNumber").numberWithDouble_(2.5)
print("number:", n)
a = KelPy.obj(["one", "two", "three"])
print("array count:", a.count())
for i in range(a.count()):
    print("  item:", a.objectAtIndex_(i))
d = KelPy.obj({"name": "Kel", "version": "5.1"})
print("dict:", d.objectForKey_("name"))
print("object:", KelPy.lookup("NSObject").new().description())
try:
    s.noSuchMessage()
except (KelPy.KelPyError, KelPy.KelPyException) as error:
    print("error:", error)

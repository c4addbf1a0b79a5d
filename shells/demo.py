"""A short tour of the Python bridge: objects, messages, strings, an array,
a dictionary and a readable error.  Run with /usr/bin/python3 and
PYTHONPATH=build/Frameworks/KelPy.framework/Versions/Current."""
import KelPy

NSString = KelPy.lookup("NSString")
path = NSString.pathWithComponents_(KelPy.obj(["usr", "share", "kel"]))
print("string:", path, "- in Python:", path.upper(), "has", len(path), "characters")
n = KelPy.lookup("NSNumber").numberWithDouble_(2.5)
print("number:", n, "doubled:", n * 2)
a = KelPy.obj(["one", "two", "three"])
print("array count:", a.count())
for i in range(a.count()):
    print("  item:", a.objectAtIndex_(i))
print("joined:", a.componentsJoinedByString_(", "))
d = KelPy.lookup("NSMutableDictionary").dictionary()
d.setObject_forKey_("Kel", "name")
d.setObject_forKey_("5.1", "version")
print("dict:", d.objectForKey_("name"), "with", d.count(), "keys")
print("object:", KelPy.lookup("NSObject").new().description())
try:
    a.noSuchMessage()
except (KelPy.KelPyError, KelPy.KelPyException) as error:
    print("error:", error)

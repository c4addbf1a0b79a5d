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

# A Python class behind an Objective-C class: Objective-C's sort calls its
# comparison method, and an error raised in one of its methods reads as
# Python's own.  Its class objects come from KelPy.Class (subclass).
try:
    NSObjectClass = KelPy.Class.NSObject
except KelPy.KelPyError:
    NSObjectClass = None  # without the class helpers
if NSObjectClass is not None:
    class Card(metaclass=KelPy.BoundType):
        def __init__(self):
            self.rank = 0

        def compare_(self, other):
            "-(long)compare:(id)other;"
            a, b = self.rank, KelPy.py(other).rank
            return (a > b) - (a < b)

        def explode(self):
            raise ValueError("card %d cannot explode" % self.rank)

    NSObjectClass.subclass(Card)
    cards = KelPy.lookup("NSMutableArray").new()
    for rank in (7, 2, 9):
        card = Card()
        card.rank = rank
        cards.addObject_(card)
    ranks = cards.sortedArrayUsingSelector_("compare:")
    print("sorted by Objective-C:", [KelPy.py(ranks.objectAtIndex_(i)).rank
                                     for i in range(ranks.count())])
    try:
        KelPy.obj(cards.objectAtIndex_(0)).performSelector_("explode")
    except ValueError as error:
        print("error from a method:", error)

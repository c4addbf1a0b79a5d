"""Sends that keep the GIL (listed value methods of the platform's own code)
and method objects kept for the next o.name of a wrapper: what each could
break.  Each case runs in a child, as it changes classes of the platform or
would hang."""
import sys
import unittest

import kelpytest

# A listed method of the platform (-firstObject) whose class got script
# methods of Python: they run under the GIL the send kept, taken again
# re-entrantly, while another thread waits for the GIL and sends itself.
KEPT_CALLS_BACK = r"""
import threading, KelPy
NSMutableArray = KelPy.lookup('NSMutableArray')
a = NSMutableArray.new()
a.addObject_('x')
s = KelPy.lookup('NSString').stringWithUTF8String_.__RAW__('abc')
sent = threading.Event()
def sender():
    for i in range(200):
        s.length(); s.uppercaseString()
    sent.set()
def count(self):
    "-(unsigned long)count;"
    return 1
def objectAtIndex_(self, i):
    "-(id)objectAtIndex:(unsigned long)i;"
    if i == 7:
        raise ValueError('seven')
    t = threading.Thread(target=sender)
    t.start()
    done = sent.wait(20)
    t.join()
    return 'called back %s' % done
getattr(KelPy.Class, str(a.className())).category([count, objectAtIndex_])
print(a.firstObject())
# A look-up comparing a stored key of a Python class with its argument.
class KelPyKeptKey(metaclass=KelPy.BoundType):
    def hash(self):
        "-(unsigned long)hash;"
        return KelPy.lookup('NSString').stringWithUTF8String_.__RAW__('k').hash()
    def isEqual_(self, other):
        "-(BOOL)isEqual:(id)other;"
        return str(other) == 'k'
    def copyWithZone_(self, zone):
        "-(id)copyWithZone:(void *)zone;"
        return self
KelPy.Class.NSObject.subclass(KelPyKeptKey)
d = KelPy.lookup('NSMutableDictionary').new()
d.setObject_forKey_('found', KelPy.Class.KelPyKeptKey.new())
print(d.objectForKey_('k'), d.objectForKey_('j'))
try:
    a.objectAtIndex_(7)
except Exception as e:
    print('seven' in str(e))
print(a.firstObject())
"""

# Listed selectors defined by Python subclasses: the subclass's method runs,
# also after the first sends decided for the platform's method of the same
# name, and it may wait for another Python thread.
SUBCLASS = r"""
import threading, KelPy
class KelPyKeptList(metaclass=KelPy.BoundType):
    def count(self):
        "-(unsigned long)count;"
        t = threading.Thread(target=lambda: [s.length() for i in range(100)])
        t.start()
        t.join()
        return 2
    def objectAtIndex_(self, i):
        "-(id)objectAtIndex:(unsigned long)i;"
        return 'item %d' % i
KelPy.Class.NSArray.subclass(KelPyKeptList)
s = KelPy.lookup('NSString').stringWithUTF8String_.__RAW__('abc')
plain = KelPy.lookup('NSMutableArray').new()
plain.addObject_('p')
mine = KelPy.Class.KelPyKeptList.new()
seen = []
for a in [plain, mine, plain, mine]:
    seen.append((str(a.lastObject()), a.count()))
print(seen)
"""

# Wrappers freed with their objects and made again at the same addresses,
# of other classes, each sent several names: a kept o.name finds the
# wrapper's own object and name, never those of the one before.
REUSED = r"""
import KelPy
classes = [KelPy.Class.NSObject.subclass('KelPyKeptA'), KelPy.Class.NSObject.subclass('KelPyKeptB')]
names = ['kpWho%d' % k for k in range(24)]
for c, cls in enumerate(classes):
    methods = []
    for k, name in enumerate(names):
        def who(self, c=c, k=k):
            return '%d.%d' % (c, k)
        who.__name__ = name
        who.__doc__ = '-(id)%s;' % name
        methods.append(who)
    cls.category(methods)
wrong = []
for i in range(300):
    c = i % 2
    o = classes[c].new()
    for k in range(i % 24, 24):
        got = str(getattr(o, names[k])())
        if got != '%d.%d' % (c, k):
            wrong.append(got)
    o.release()
    del o
print(wrong[:3], len(wrong))
"""


class KeptLock(unittest.TestCase):
    def test_kept_send_calling_back_into_python(self):
        child = kelpytest.run_child(KEPT_CALLS_BACK, timeout=60)
        self.assertEqual(child.returncode, 0, child.stderr)
        self.assertEqual(child.stdout, "called back True\nfound nil\nTrue\ncalled back True\n")

    def test_listed_selector_of_a_python_subclass(self):
        child = kelpytest.run_child(SUBCLASS, timeout=60)
        self.assertEqual(child.returncode, 0, child.stderr)
        self.assertEqual(child.stdout, "[('p', 1), ('item 1', 2), ('p', 1), ('item 1', 2)]\n")


class KeptMethodObjects(unittest.TestCase):
    def test_wrapper_made_again_where_one_was_freed(self):
        child = kelpytest.run_child(REUSED, timeout=60)
        self.assertEqual(child.returncode, 0, child.stderr)
        self.assertEqual(child.stdout, "[] 0\n")

    def test_kept_message_to_an_object_freed_meanwhile(self):
        import KelPy
        address = kelpytest.new("NSObject")
        o = kelpytest.wrap(address)
        for i in range(2):
            self.assertIn("NSObject", o.description())
        kelpytest.release(address)
        kelpytest.release(address)
        for i in range(2):
            with self.assertRaisesRegex(KelPy.KelPyError, "illegal target: Dealloc'ed object"):
                o.description()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])

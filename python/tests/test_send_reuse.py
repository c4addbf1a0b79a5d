"""What a send from Python reuses from one send to the next: the NSStrings
of interned strs, the strs of immutable NSStrings, the core's method cache
and its pool rule; each case is something the reuse could get wrong."""
import os
import sys
import unittest

import KelPy
import kelpytest

NSString = KelPy.lookup("NSString")
NSMutableString = KelPy.lookup("NSMutableString")
NSMutableArray = KelPy.lookup("NSMutableArray")
NSMutableDictionary = KelPy.lookup("NSMutableDictionary")


def churn(count=2000):
    """Sends with many interned strs, which take the place of earlier ones."""
    for i in range(count):
        NSString.stringWithString_(sys.intern("churn-%d" % i))


# An argument string given to a send outlives whatever that send's method
# runs meanwhile; zombies make a freed string fail loudly.
KEEPER = r"""
import sys, KelPy, kelpytest
NSString = KelPy.lookup('NSString')
def churn():
    for i in range(2000):
        NSString.stringWithString_(sys.intern('churn-%d' % i))
keeper = KelPy.lookup('KelPySendKeeper')
text = sys.intern('kept-text')
print(keeper.copyOf_after_(text, churn), keeper.copyOf_after_(text, churn))
"""


class Strings(unittest.TestCase):
    def test_interned_and_other_strs_arrive_with_their_text(self):
        d = NSMutableDictionary.new()
        texts = ["k", sys.intern("key-one"), "two words", "caf\u00e9", "\U0001F600x", "",
                 "x" * 500, "".join(["dy", "namic"])]
        for i, text in enumerate(texts):
            d.setObject_forKey_(i, text)
        for round in range(3):
            for i, text in enumerate(texts):
                self.assertEqual(d.objectForKey_(text), i)
                self.assertEqual(NSString.stringWithString_(text), text)
            churn(200)

    def test_argument_outlives_the_sends_its_method_makes(self):
        env = dict(os.environ, NSZombieEnabled="YES")
        saved = os.environ.copy()
        os.environ.update(env)
        try:
            child = kelpytest.run_child(KEEPER)
        finally:
            os.environ.clear()
            os.environ.update(saved)
        self.assertEqual(child.returncode, 0, child.stderr)
        self.assertEqual(child.stdout, "kept-text kept-text\n")

    def test_mutable_string_result_shows_each_change(self):
        # No wrapper of the string lives between the reads: each converts it.
        a = NSMutableArray.new()
        a.addObject_(NSMutableString.stringWithString_.__RAW__("abc"))
        for suffix in "defg":
            before = a.objectAtIndex_(0)
            self.assertIsInstance(before, str)
            a.objectAtIndex_.__RAW__(0).appendString_(suffix)
            self.assertEqual(a.objectAtIndex_(0), before + suffix)

    def test_mutable_string_argument_is_read_at_each_send(self):
        m = NSMutableString.stringWithString_.__RAW__("k1")
        d = NSMutableDictionary.new()
        d.setObject_forKey_("one", "k1")
        d.setObject_forKey_("two", "k1z")
        self.assertEqual(d.objectForKey_(m), "one")
        m.appendString_("z")
        self.assertEqual(d.objectForKey_(m), "two")

    def test_same_string_object_gives_equal_strs(self):
        s = NSString.stringWithString_("same text")
        a = NSMutableArray.new()
        a.addObject_(s)
        first = a.objectAtIndex_(0)
        churn(300)
        self.assertEqual(a.objectAtIndex_(0), first)
        self.assertEqual(a.objectAtIndex_(0), "same text")


# Objects read out of an array, dropped, freed and made again, often at
# the same addresses: each read gives a live wrapper of the object there.
ADDRESSES = r"""
import KelPy, kelpytest
a = KelPy.lookup('NSMutableArray').new()
classes = [KelPy.lookup('NSObject'), KelPy.lookup('KelPySendCounted')]
wrong = 0
for i in range(3000):
    cls = classes[i % 2]
    made = cls.new()  # owned: the array holds it alone once released
    a.addObject_(made)
    made.release()
    del made
    for k in range(3):
        if not a.objectAtIndex_(0).isKindOfClass_(cls):
            wrong += 1
    a.removeAllObjects()
print(wrong, KelPy.lookup('KelPySendCounted').live())
"""


class Wrappers(unittest.TestCase):
    def test_results_of_one_object_retain_it_while_they_live(self):
        address = kelpytest.new("NSObject")
        a = NSMutableArray.new()
        a.addObject_(kelpytest.wrap(address))
        base = kelpytest.retain_count(address)
        for i in range(50):
            x = a.objectAtIndex_(0)
            self.assertEqual(kelpytest.retain_count(address), base + 1)
            kept = [x, a.objectAtIndex_(0)]
            self.assertIs(kept[0], kept[1])
            del x, kept
            self.assertEqual(kelpytest.retain_count(address), base)
        kelpytest.release(address)

    def test_dropped_result_does_not_keep_its_object(self):
        counted = KelPy.lookup("KelPySendCounted")
        before = counted.live()
        a = NSMutableArray.new()
        made = counted.new()  # owned: the array holds it alone once released
        a.addObject_(made)
        made.release()
        del made
        for i in range(5):
            a.objectAtIndex_(0)
        self.assertEqual(counted.live(), before + 1)
        a.removeAllObjects()
        self.assertEqual(counted.live(), before)

    def test_objects_made_again_where_others_were_freed(self):
        child = kelpytest.run_child(ADDRESSES)
        self.assertEqual(child.returncode, 0, child.stderr)
        self.assertEqual(child.stdout, "0 0\n")


# A message object made on one thread and called on another, which has
# not entered the bridge before: the call enters it, which gives the thread
# its lasting pool (a send to the pool class has no pool of its own).
OTHER_THREAD = r"""
import threading, KelPy
s = KelPy.lookup('NSString').stringWithUTF8String_.__RAW__('abc')
upper = s.uppercaseString
pool = KelPy.lookup('NSAutoreleasePool').currentPool
seen = []
def other():
    current = pool()  # first, before anything else enters the bridge
    seen.extend([KelPy.is_nil(current), upper()])
t = threading.Thread(target=other)
t.start()
t.join()
print(*seen)
"""


class MessageObjects(unittest.TestCase):
    def test_called_on_a_thread_other_than_its_own(self):
        child = kelpytest.run_child(OTHER_THREAD)
        self.assertEqual(child.returncode, 0, child.stderr)
        self.assertEqual(child.stdout, "False ABC\n")


class MethodCache(unittest.TestCase):
    def test_method_replaced_between_sends_from_one_call_site(self):
        C = KelPy.lookup("KelPySendChanging")
        o = C.new()
        seen = []
        for i in range(6):
            seen.append(o.value())
            if i == 2:
                C.swapValue()
        C.swapValue()
        self.assertEqual(seen, [1, 1, 1, 2, 2, 2])
        self.assertEqual(o.value(), 1)


# A method that starts autoreleasing after many quiet sends: the sends
# without a pool get theirs back, and the loop runs in bounded memory.
LATE = r"""
import KelPy, kelpytest
o = KelPy.lookup('KelPySendChanging').new()
counted = KelPy.lookup('KelPySendCounted')
for i in range(60000):
    o.countAfter_(3000)
print(counted.live() < 2000)
"""


class PoolRule(unittest.TestCase):
    def test_autoreleasing_method_found_late(self):
        child = kelpytest.run_child(LATE)
        self.assertEqual(child.returncode, 0, child.stderr)
        self.assertEqual(child.stdout, "True\n")


# What a send hands back through a pointer, what sends autorelease while a
# pool the script made is open or inside a Python method Objective-C
# called, live while the script can reach them, though each send's place in
# the thread's pool goes at its end.  A send between the store and the read
# ends any other hold.
TEXT = "0123456789abcdef"


def ns_string(text):
    """An NSString as an object wrapper, not a str."""
    return NSString.stringWithUTF8String_.__RAW__(text)


def kpBytesOf_(self, text):
    "-(id)kpBytesOf:(id)text;"
    b = ns_string(text).dataUsingEncoding_(4).bytes()
    NSString.string()
    return bytes(KelPy.C(KelPy.Type.char, b)[k] % 256 for k in range(16)).decode()


KelPy.Class.NSObject.category([kpBytesOf_])


def pooled(work):
    pool = KelPy.lookup("NSAutoreleasePool").new()
    try:
        return work()
    finally:
        pool.release()


def object_place():
    p = KelPy.CPointer("^@", None, 1)
    p.malloc()
    return p


def scanned():
    p = object_place()
    KelPy.lookup("NSScanner").scannerWithString_("key=value").scanUpToString_intoString_("=", p)
    NSString.string()
    return str(p[0])


def error_domain():
    e = object_place()
    manager = KelPy.lookup("NSFileManager").defaultManager()
    manager.attributesOfItemAtPath_error_("/nonexistent/kel", e)
    NSString.string()
    return str(e[0].domain())


def autoreleased_in_pool():
    counted = KelPy.lookup("KelPySendCounted")
    before = counted.live()
    pool = KelPy.lookup("NSAutoreleasePool").new()
    counted.alloc().init().autorelease()
    NSString.string()
    inside = counted.live() - before
    pool.release()
    return inside, counted.live() - before


def temporary_bytes():
    b = ns_string(TEXT).dataUsingEncoding_(4).bytes()
    NSString.string()
    return bytes(KelPy.C(KelPy.Type.char, b)[k] % 256 for k in range(16)).decode()


REACHABLE = [
    ("intoString_", scanned, "key"),
    ("intoString_ in the script's pool", lambda: pooled(scanned), "key"),
    ("NSError **", error_domain, "NSPOSIXErrorDomain"),
    ("NSError ** in the script's pool", lambda: pooled(error_domain), "NSPOSIXErrorDomain"),
    ("an autoreleased object in the script's pool until it goes", autoreleased_in_pool, (1, 0)),
    ("bytes of a temporary NSData while the script's pool is open",
     lambda: pooled(temporary_bytes), TEXT),
    ("bytes inside a Python method Objective-C called",
     lambda: str(KelPy.lookup("NSObject").new().performSelector_withObject_("kpBytesOf:", TEXT)),
     TEXT),
]


class Reachable(unittest.TestCase):
    def test_what_the_script_can_still_reach_lives_on(self):
        for name, work, expected in REACHABLE:
            with self.subTest(name):
                self.assertEqual(work(), expected)


if __name__ == "__main__":
    unittest.main()

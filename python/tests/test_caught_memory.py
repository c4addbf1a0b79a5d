"""Objective-C exceptions that Python's own protocols and the bridge's
calls outside sends catch: each raise leaves nothing in the thread's
lasting pool, which empties only when the thread ends."""
import ctypes
import unittest

import KelPy
import kelpytest

_lib = ctypes.CDLL(kelpytest.FIXTURES)
_lib.KelPyFixture_RaisedAlive.restype = ctypes.c_long
_lib.KelPyFixture_Raises.restype = ctypes.c_long


def raised_alive():
    """The objects that raises of the fixtures autoreleased and that are
    not released yet."""
    return _lib.KelPyFixture_RaisedAlive()


def raises():
    return _lib.KelPyFixture_Raises()


def rss():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * 4096


def make(class_name):
    return kelpytest.wrap(kelpytest.new(class_name))


# Strings and numbers stay wrappers, so that their slots run.
KelPy.Config.Py_Id2Py = 1
string = make("KelPyFixtureRaisingString")
number = make("KelPyFixtureRaisingNumber")
array = make("KelPyFixtureRaisingArray")
dictionary = make("KelPyFixtureRaisingDictionary")
plain = make("KelPyFixtureRaisingObject")
other = make("KelPyFixtureRaisingObject")
holder = make("KelPyFixtureHolder")
KelPy.Config.Py_Id2Py = 3
string_address = kelpytest.new("KelPyFixtureRaisingString")
kelpytest.keep(string_address)

OPERATIONS = [
    ("str of a string", lambda: str(string)),
    ("hash of a string", lambda: hash(string)),
    ("len of a string", lambda: len(string)),
    ("index of a string", lambda: string[0]),
    # Comparisons order objects that cannot compare by their addresses.
    ("string comparison", lambda: string < other),
    ("string concatenation", lambda: string + "x"),
    ("hash of a number", lambda: hash(number)),
    ("int of a number", lambda: int(number)),
    ("number comparison", lambda: number == 1),
    ("len of an array", lambda: len(array)),
    ("index of an array", lambda: array[0]),
    ("iteration of an array", lambda: list(array)),
    ("membership in an array", lambda: 1 in array),
    ("truth of an array", lambda: bool(array)),
    ("len of a dictionary", lambda: len(dictionary)),
    ("key of a dictionary", lambda: dictionary["k"]),
    ("keys of a dictionary", lambda: dictionary.keys()),
    ("hash of an object", lambda: hash(plain)),
    ("object equality", lambda: plain == other),
    ("object order", lambda: plain < other),
    ("instance variable by key", lambda: holder["held"]),
    ("instance variable by view", lambda: holder.__iv__.held),
    ("extra variable", lambda: holder.__xv__.extra),
    ("a string converted on lookup", lambda: kelpytest.wrap(string_address)),
    ("a class that cannot allocate", lambda: KelPy.lookup("KelPyFixtureRaisingAlloc")()),
]


def attempt(operation):
    try:
        operation()
    except Exception:  # the fixtures' raise, as whatever error the slot gives
        pass


class CaughtExceptions(unittest.TestCase):
    def test_each_raise_leaves_nothing_behind(self):
        # Each of them once left its exception, its reason and what the
        # raiser autoreleased in the lasting pool: about 1 KB a time.
        for name, operation in OPERATIONS:
            with self.subTest(name):
                before, raised = raised_alive(), raises()
                for _ in range(50):
                    attempt(operation)
                self.assertGreaterEqual(raises() - raised, 50)
                self.assertEqual(raised_alive(), before)

    def test_a_loop_of_failures_runs_in_bounded_memory(self):
        # Warmed up first, so that the allocator's own caches (and a
        # sanitizer's) are full before the measure.
        for i in range(4000):
            attempt(OPERATIONS[i % len(OPERATIONS)][1])
        before = rss()
        for i in range(40000):
            attempt(OPERATIONS[i % len(OPERATIONS)][1])
        self.assertLess(rss() - before, 2 * 1024 * 1024)


# Wrappers let go while others hold their objects, whose -release raises:
# each release under the wrapper's own guard, which lets go at once of what
# the raise autoreleased.  In a child: each raise is reported.
RELEASES = r"""
import ctypes, kelpytest
lib = ctypes.CDLL(kelpytest.FIXTURES)
lib.KelPyFixture_RaisedAlive.restype = ctypes.c_long
lib.KelPyFixture_Raises.restype = ctypes.c_long
address = kelpytest.new('KelPyFixtureRaisingReleaser')
kelpytest.wrap(address)
lib.KelPyFixture_ReleaseRaises(1)
alive, raised = lib.KelPyFixture_RaisedAlive(), lib.KelPyFixture_Raises()
for i in range(20):
    kelpytest.wrap(address)
lib.KelPyFixture_ReleaseRaises(0)
print('counts', lib.KelPyFixture_Raises() - raised, lib.KelPyFixture_RaisedAlive() - alive)
"""


class RaisingReleases(unittest.TestCase):
    def test_wrapper_let_go_of_an_object_held_by_others(self):
        child = kelpytest.run_child(RELEASES)
        self.assertEqual(child.returncode, 0, child.stderr)
        self.assertEqual(child.stdout.splitlines()[-1], "counts 20 0")


if __name__ == "__main__":
    unittest.main()
